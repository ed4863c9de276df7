/*
 * Runs a list of JSON steps against one skeleton and its animation state, and turns the pose into
 * text whenever a step asks for it. runPoseScript loads the file and poses the skeleton once, then
 * lets each step change the state, the mixes or the skeleton; dumpPose only reads the result.
 * Event names gather in a local array that the state's callback fills and each dump empties. A bad
 * file, skin or step ends the run with `error` set, and the dumps made before it stay in the
 * result.
 */
#include "PoseScript.h"

#include "skeleton/AnimationState.h"
#include "skeleton/Constraints.h"
#include "skeleton/PathConstraint.h"

namespace skel {

using nlohmann::json;

// The bone values are read as the last updateWorldTransform left them, so the caller has to pose
// the skeleton first. The local alias hides the outer `json` with the ordered kind, which keeps
// keys in the order they are inserted.
nlohmann::ordered_json dumpPose(const Skeleton& skeleton) {
  using json = nlohmann::ordered_json;
  json bones = json::array();
  for (const Bone& b : skeleton.bones) {
    bones.push_back({{"name", b.name()},
                     {"worldX", static_cast<double>(b.worldX)},
                     {"worldY", static_cast<double>(b.worldY)},
                     {"a", static_cast<double>(b.a)},
                     {"b", static_cast<double>(b.b)},
                     {"c", static_cast<double>(b.c)},
                     {"d", static_cast<double>(b.d)}});
  }
  json slots = json::array();
  std::vector<float> world;
  for (const Slot* s : skeleton.drawOrder) {
    json slot = {{"name", s->name()},
                 {"attachment", s->attachment ? json(s->attachment->name) : json(nullptr)},
                 {"r", static_cast<double>(s->color.r)},
                 {"g", static_cast<double>(s->color.g)},
                 {"b", static_cast<double>(s->color.b)},
                 {"a", static_cast<double>(s->color.a)}};
    // Meshes: their world vertices, x, y pairs.
    if (s->attachment && s->attachment->type == AttachmentType::Mesh) {
      const auto& m = static_cast<const MeshAttachment&>(*s->attachment);
      // The length counts floats, not vertices: four vertices take 8. The buffer is shared by all
      // slots, so resizing it also cuts off what a larger mesh left behind, which the loop below
      // would otherwise print.
      world.resize(m.worldVerticesLength);
      m.computeWorldVertices(skeleton, *s, 0, m.worldVerticesLength, world.data(), 0, 2);
      json v = json::array();
      for (float f : world) v.push_back(static_cast<double>(f));
      slot["vertices"] = std::move(v);
    }
    slots.push_back(std::move(slot));
  }
  json constraints = json::array();
  // Widening keeps the float's exact value, so 0.1f is printed as 0.10000000149011612 and not as
  // 0.1.
  auto f = [](float v) { return static_cast<double>(v); };
  for (const auto& c : skeleton.constraints) {
    json o = {{"name", c->name()}};
    // The kind decides which class the constraint is cast to, so the two must agree. There is no
    // default: a new kind would be listed with its name alone until it gets a case here.
    switch (c->kind()) {
      case ConstraintKind::Ik: {
        const auto& k = static_cast<const IkConstraint&>(*c);
        o["kind"] = "ik";
        o["mix"] = f(k.mix);
        o["softness"] = f(k.softness);
        o["bendDirection"] = k.bendDirection;
        o["compress"] = k.compress;
        o["stretch"] = k.stretch;
        break;
      }
      case ConstraintKind::Transform: {
        const auto& t = static_cast<const TransformConstraint&>(*c);
        o["kind"] = "transform";
        o["mixRotate"] = f(t.mixRotate);
        o["mixX"] = f(t.mixX);
        o["mixY"] = f(t.mixY);
        o["mixScaleX"] = f(t.mixScaleX);
        o["mixScaleY"] = f(t.mixScaleY);
        o["mixShearY"] = f(t.mixShearY);
        break;
      }
      case ConstraintKind::Physics: {
        const auto& p = static_cast<const PhysicsConstraint&>(*c);
        o["kind"] = "physics";
        o["inertia"] = f(p.inertia);
        o["strength"] = f(p.strength);
        o["damping"] = f(p.damping);
        o["massInverse"] = f(p.massInverse);
        o["wind"] = f(p.wind);
        o["gravity"] = f(p.gravity);
        o["mix"] = f(p.mix);
        break;
      }
      case ConstraintKind::Path: {
        const auto& p = static_cast<const PathConstraint&>(*c);
        o["kind"] = "path";
        o["position"] = f(p.position);
        o["spacing"] = f(p.spacing);
        o["mixRotate"] = f(p.mixRotate);
        o["mixX"] = f(p.mixX);
        o["mixY"] = f(p.mixY);
        break;
      }
    }
    constraints.push_back(std::move(o));
  }
  return {{"bones", std::move(bones)}, {"slots", std::move(slots)}, {"constraints", std::move(constraints)}};
}

PoseRun runPoseScript(const std::string& file, float scale, const std::optional<std::string>& skin,
                      const json& script, const LogFn& log) {
  PoseRun run;
  LoadResult loaded = readSkeletonFile(file, scale, log);
  if (!loaded) {
    run.error = loaded.error;
    return run;
  }
  Skeleton skeleton(loaded.data);
  if (skin) {
    if (!skeleton.setSkin(*skin)) {
      run.error = file + ": no skin named \"" + *skin + "\"";
      return run;
    }
    skeleton.setSlotsToSetupPose();
  }
  // Gives the bones their world values before the first step, so a script may dump the setup pose
  // without any update.
  skeleton.updateWorldTransform();
  auto stateData = std::make_shared<AnimationStateData>(loaded.data);
  AnimationState state(stateData);
  // Events fired since the last dump: track and name, in firing order.
  nlohmann::ordered_json events = nlohmann::ordered_json::array();
  // Captures `events` by reference, so everything fired during apply lands in the array the next
  // dump takes. An event "hit" on track 1 becomes "1:hit".
  state.onEvent = [&](const TrackEntry& entry, const Event& e) {
    events.push_back(std::to_string(entry.trackIndex) + ":" + e.data->name);
  };

  if (!script.is_array()) {
    run.error = "the script is not a JSON array";
    return run;
  }
  int n = 0;
  for (const json& step : script) {
    ++n;
    const std::string at = "script step " + std::to_string(n) + ": ";
    // Exactly one member, because this json type sorts its keys: {"update":0.1,"dump":true} would
    // be read with "dump" first, and the written order would be lost.
    if (!step.is_object() || step.size() != 1) {
      run.error = at + "not an object with one member";
      return run;
    }
    const std::string& op = step.begin().key();
    const json& arg = step.begin().value();
    try {
      if (op == "setAnimation") {
        std::string name = arg.at("name").get<std::string>();
        int track = arg.value("track", 0);
        TrackEntry* entry = state.setAnimation(track, name, arg.value("loop", false), arg.value("delay", 0.0));
        if (!entry) {
          run.error = at + "no animation named \"" + name + "\" (or a bad track)";
          return run;
        }
        // The blend is touched only for additive entries, so otherwise the one chosen by
        // setAnimation stands. The next three fields are written every time, with their defaults
        // when the script leaves them out, while trackEnd again changes only on request.
        if (arg.value("additive", false)) entry->mixBlend = MixBlend::Add;
        entry->holdPrevious = arg.value("holdPrevious", false);
        entry->alpha = arg.value("alpha", 1.f);
        entry->eventThreshold = arg.value("eventThreshold", 0.f);
        if (arg.contains("trackEnd")) entry->trackEnd = arg.at("trackEnd").get<double>();
      } else if (op == "clearTrack") {
        state.clearTrack(arg.get<int>());
      } else if (op == "setMix") {
        std::string from = arg.at("from").get<std::string>(), to = arg.at("to").get<std::string>();
        if (!stateData->setMix(from, to, arg.at("duration").get<double>())) {
          run.error = at + "unknown animation in \"" + from + "\" -> \"" + to + "\"";
          return run;
        }
      } else if (op == "update" || op == "steps") {
        // "steps": {"dt": [...], "count": n}: n updates, cycling through the steps given.
        const json* cycle = op == "steps" ? &arg.at("dt") : &arg;
        const int count = op == "steps" ? arg.at("count").get<int>() : 1;
        const size_t period = cycle->is_array() ? cycle->size() : 1;
        // An empty list must stop here, since the loop takes k modulo its length. A count of 0 is
        // accepted and does nothing.
        if (period == 0 || count < 0) {
          run.error = at + "no steps";
          return run;
        }
        // With dt [0.016, 0.017] and count 3 the updates take 0.016, 0.017 and 0.016. The order
        // within one update matters: the animation sets the local pose first, and the skeleton's
        // clock moves before the world transform, whose physics steps to that clock.
        for (int k = 0; k < count; ++k) {
          const double dt = cycle->is_array() ? (*cycle)[k % period].get<double>() : cycle->get<double>();
          state.update(dt);
          state.apply(skeleton);
          skeleton.update(dt);
          skeleton.updateWorldTransform(Physics::Update);
        }
      } else if (op == "setSkin") {
        const std::string name = arg.get<std::string>();
        if (!skeleton.setSkin(name)) {
          run.error = at + "no skin named \"" + name + "\"";
          return run;
        }
        // No world transform runs in this step, so a dump straight after it shows the new
        // attachments on the bones as they were last posed.
        skeleton.setSlotsToSetupPose();
      } else if (op == "dump") {
        nlohmann::ordered_json d = dumpPose(skeleton);
        d["events"] = std::move(events);
        // A moved-from value can't be relied on to be an array. The fresh one lets the callback go
        // on appending, and makes a dump without events print [] and not null.
        events = nlohmann::ordered_json::array();
        run.dumps.push_back(d.dump());
      } else {
        run.error = at + "unknown step \"" + op + "\"";
        return run;
      }
    } catch (const json::exception& e) {
      run.error = at + "bad arguments (" + e.what() + ")";
      return run;
    }
  }
  return run;
}

}  // namespace skel
