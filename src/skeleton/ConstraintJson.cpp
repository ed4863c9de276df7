/*
 * Turns the constraint sections of a skeleton's JSON into ConstraintData objects, skin lists and
 * animation timelines, stopping at names it can't resolve. The functions share the SkeletonData
 * being filled: a constraint's index is its place in d.constraints, and timeline targets and
 * property ids are built on that index. This fixes the order of calls: bones and slots come first,
 * then readConstraints(), then skins and animations, which look constraints up by name. Bad names
 * and shapes go to fail(), and the code after such a call relies on it not returning.
 */
#include "skeleton/ConstraintJson.h"

#include "skeleton/ConstraintData.h"
#include "skeleton/JsonRead.h"
#include "skeleton/PathConstraint.h"

namespace skel::jsonread {

namespace {

// Timeline property ids per constraint: ik and transform use the first, physics one per
// property (the order of the Physics* timeline types, reset last).
constexpr int kIdsPerConstraint = 8;

// The first id after those of bones (7 each) and slots (3 each), plus 1. With 10 bones and 4 slots
// that is 70 + 12 + 1 = 83. One more bone or slot shifts every constraint id, so call it only when
// both lists are complete.
int propertyBase(const SkeletonData& d) { return static_cast<int>(d.bones.size() * 7 + d.slots.size() * 3 + 1); }

// Resolves the bone named under `key` to its index, so bones must be read before constraints. An
// empty name gets its own message, which tells a key left out from a misspelt bone.
int bone(const SkeletonData& d, const json& obj, const char* key, const std::string& where) {
  std::string name = str(obj, key);
  if (name.empty()) fail(where + " has no \"" + key + "\"");
  const BoneData* b = d.findBone(name);
  if (!b) fail(where + " names unknown bone \"" + name + "\"");
  return b->index;
}

// Resolves the names under "bones" to indexes, keeping the order of the file, since an IK chain is
// stored parent first. The list must hold at least one name and no more than `most`; a name given
// twice is kept twice.
std::vector<int> boneList(const SkeletonData& d, const json& obj, const std::string& where, size_t most) {
  const json* list = member(obj, "bones");
  if (!list || !list->is_array() || list->empty()) fail(where + " has no bones");
  if (list->size() > most) fail(where + " has more than " + std::to_string(most) + " bones");
  std::vector<int> out;
  for (const json& n : *list) {
    if (!n.is_string()) fail(where + " has a bone name that is not a string");
    const BoneData* b = d.findBone(n.get<std::string>());
    if (!b) fail(where + " names unknown bone \"" + n.get<std::string>() + "\"");
    out.push_back(b->index);
  }
  return out;
}

// Fills the fields that all kinds share; each reader calls it first, because the name it sets goes
// into the later error messages. Names need to be unique only within a kind, so an IK and a path
// constraint may share one.
void common(ConstraintData& c, const json& obj, const char* kind, SkeletonData& d) {
  if (!obj.is_object()) fail(std::string("an ") + kind + " constraint is not an object");
  c.name = str(obj, "name");
  if (c.name.empty()) fail(std::string("an ") + kind + " constraint has no name");
  if (d.findConstraint(c.kind, c.name)) fail(std::string(kind) + " constraint \"" + c.name + "\" appears twice");
  // The bounds are plus and minus 16777216. The value only ranks constraints for updating and has
  // no bearing on `index`.
  c.order = integer(obj, "order", 0, -(1 << 24), 1 << 24);
  c.skinRequired = obj.value("skin", false);
  // The object is not in the list yet, so the present size is the place it will take. The caller
  // must push it before the next call of common(), or two constraints would get the same index and
  // so the same property ids.
  c.index = static_cast<int>(d.constraints.size());
}

// A key left out gives `def`, but one that is present must be a JSON boolean: 1 or "true" fails
// and is not converted.
bool flag(const json& obj, const char* key, bool def) {
  const json* v = member(obj, key);
  if (!v) return def;
  if (!v->is_boolean()) fail(std::string("\"") + key + "\" is not true or false");
  return v->get<bool>();
}

void readIk(const json& list, SkeletonData& d, float scale) {
  for (const json& obj : list) {
    auto c = std::make_unique<IkConstraintData>();
    common(*c, obj, "IK", d);
    const std::string where = "IK constraint \"" + c->name + "\"";
    // One bone or a parent and child; a third name fails here.
    c->bones = boneList(d, obj, where, 2);
    c->target = bone(d, obj, "target", where);
    c->mix = num(obj, "mix", 1);
    // Softness is a length, so it takes the scale, as the softness timeline does; the mix is a
    // ratio and does not.
    c->softness = num(obj, "softness", 0) * scale;
    c->bendDirection = flag(obj, "bendPositive", true) ? 1 : -1;
    c->compress = flag(obj, "compress", false);
    c->stretch = flag(obj, "stretch", false);
    c->uniform = flag(obj, "uniform", false);
    d.constraints.push_back(std::move(c));
  }
}

void readTransform(const json& list, SkeletonData& d, float scale) {
  for (const json& obj : list) {
    auto c = std::make_unique<TransformConstraintData>();
    common(*c, obj, "transform", d);
    const std::string where = "transform constraint \"" + c->name + "\"";
    c->bones = boneList(d, obj, where, 1 << 16);
    c->target = bone(d, obj, "target", where);
    c->local = flag(obj, "local", false);
    c->relative = flag(obj, "relative", false);
    c->offsetRotation = num(obj, "rotation", 0);
    // Of the offsets only x and y are lengths. Rotation, scale and shear mean the same at any size
    // of the skeleton and stay unscaled.
    c->offsetX = num(obj, "x", 0) * scale;
    c->offsetY = num(obj, "y", 0) * scale;
    c->offsetScaleX = num(obj, "scaleX", 0);
    c->offsetScaleY = num(obj, "scaleY", 0);
    c->offsetShearY = num(obj, "shearY", 0);
    c->mixRotate = num(obj, "mixRotate", 1);
    c->mixX = num(obj, "mixX", 1);
    // The default is the mixX just read, so mixX has to come first: a file with "mixX" 0.5 and no
    // "mixY" gives 0.5 for both. The scale mixes work the same way.
    c->mixY = num(obj, "mixY", c->mixX);
    c->mixScaleX = num(obj, "mixScaleX", 1);
    c->mixScaleY = num(obj, "mixScaleY", c->mixScaleX);
    c->mixShearY = num(obj, "mixShearY", 1);
    d.constraints.push_back(std::move(c));
  }
}

void readPhysics(const json& list, SkeletonData& d, float scale) {
  for (const json& obj : list) {
    auto c = std::make_unique<PhysicsConstraintData>();
    common(*c, obj, "physics", d);
    const std::string where = "physics constraint \"" + c->name + "\"";
    c->bone = bone(d, obj, "bone", where);
    c->x = num(obj, "x", 0);
    c->y = num(obj, "y", 0);
    c->rotate = num(obj, "rotate", 0);
    c->scaleX = num(obj, "scaleX", 0);
    c->shearX = num(obj, "shearX", 0);
    // A speed in lengths per second, so the default is scaled too: with a scale of 0.5 it becomes
    // 2500.
    c->limit = num(obj, "limit", 5000) * scale;
    const json* fpsValue = member(obj, "fps");
    // A number is taken straight from the JSON as a double, as `step` is a double; any other case
    // goes through num(), which supplies the default of 60.
    double fps = fpsValue && fpsValue->is_number() ? fpsValue->get<double>() : num(obj, "fps", 60);
    // Written as a negation so that a NaN fails as well as zero and negative rates; the division
    // below needs a rate above 0. A rate of 50 gives a step of 0.02 seconds.
    if (!(fps > 0)) fail(where + " has \"fps\" that is not above 0");
    c->step = 1 / fps;
    c->inertia = num(obj, "inertia", 1);
    c->strength = num(obj, "strength", 100);
    c->damping = num(obj, "damping", 1);
    float mass = num(obj, "mass", 1);
    // Only the inverse is stored, and 0 has none. A mass of 2 is kept as 0.5.
    if (mass == 0) fail(where + " has a mass of 0");
    c->massInverse = 1 / mass;
    c->wind = num(obj, "wind", 0);
    c->gravity = num(obj, "gravity", 0);
    c->mix = num(obj, "mix", 1);
    c->inertiaGlobal = flag(obj, "inertiaGlobal", false);
    c->strengthGlobal = flag(obj, "strengthGlobal", false);
    c->dampingGlobal = flag(obj, "dampingGlobal", false);
    c->massGlobal = flag(obj, "massGlobal", false);
    c->windGlobal = flag(obj, "windGlobal", false);
    c->gravityGlobal = flag(obj, "gravityGlobal", false);
    c->mixGlobal = flag(obj, "mixGlobal", false);
    d.constraints.push_back(std::move(c));
  }
}

// ---- path constraints ----

template <class E>
E mode(const json& obj, const char* key, E def, std::initializer_list<std::pair<const char*, E>> names,
       const std::string& where) {
  // Maps the text under `key` to an enum value through the `names` table. An empty text gives
  // `def`; one that is in no entry fails, so a new mode must be added to the table at the call.
  std::string v = str(obj, key);
  if (v.empty()) return def;
  for (const auto& [n, e] : names)
    if (v == n) return e;
  fail(where + " has unknown " + key + " \"" + v + "\"");
}

void readPath(const json& list, SkeletonData& d, float scale) {
  for (const json& obj : list) {
    auto c = std::make_unique<PathConstraintData>();
    common(*c, obj, "path", d);
    const std::string where = "path constraint \"" + c->name + "\"";
    c->bones = boneList(d, obj, where, d.bones.size());
    std::string target = str(obj, "target");
    // Unlike the other kinds, a path constraint targets a slot, so `target` here is an index into
    // the slots and not the bones.
    const SlotData* slot = d.findSlot(target);
    if (!slot) fail(where + " names unknown target slot \"" + target + "\"");
    c->target = slot->index;
    c->positionMode = mode(obj, "positionMode", PositionMode::Percent,
                           {{"fixed", PositionMode::Fixed}, {"percent", PositionMode::Percent}}, where);
    c->spacingMode = mode(obj, "spacingMode", SpacingMode::Length,
                          {{"length", SpacingMode::Length}, {"fixed", SpacingMode::Fixed},
                           {"percent", SpacingMode::Percent}, {"proportional", SpacingMode::Proportional}}, where);
    c->rotateMode = mode(obj, "rotateMode", RotateMode::Tangent,
                         {{"tangent", RotateMode::Tangent}, {"chain", RotateMode::Chain},
                          {"chainScale", RotateMode::ChainScale}}, where);
    c->offsetRotation = num(obj, "rotation", 0);
    // The modes are read above because they decide the unit. With a scale of 0.5, a position of
    // 100 becomes 50 in Fixed mode, where it is a length, and stays 100 in Percent mode.
    c->position = num(obj, "position", 0) * (c->positionMode == PositionMode::Fixed ? scale : 1);
    const bool spacingIsLength = c->spacingMode == SpacingMode::Length || c->spacingMode == SpacingMode::Fixed;
    c->spacing = num(obj, "spacing", 0) * (spacingIsLength ? scale : 1);
    c->mixRotate = num(obj, "mixRotate", 1);
    c->mixX = num(obj, "mixX", 1);
    c->mixY = num(obj, "mixY", c->mixX);
    d.constraints.push_back(std::move(c));
  }
}

// An animation's "path" timelines: position, spacing and mix per constraint.
void readPathTimelines(const json& map, Animation& a, const SkeletonData& d, float scale, int base) {
  // Runs for one animation; having no "path" member is normal and adds nothing. Constraints are
  // found by kind as well as name, which is what makes the cast to PathConstraintData below valid.
  const json* path = member(map, "path");
  if (!path) return;
  const std::string where = "animation \"" + a.name + "\"";
  if (!path->is_object()) fail(where + " \"path\" is not an object");
  for (auto it = path->begin(); it != path->end(); ++it) {
    const ConstraintData* found = d.findConstraint(ConstraintKind::Path, it.key());
    if (!found) fail(where + " names unknown path constraint \"" + it.key() + "\"");
    const auto& c = static_cast<const PathConstraintData&>(*found);
    if (!it.value().is_object()) fail(where + " path \"" + it.key() + "\" is not an object");
    for (auto tl = it.value().begin(); tl != it.value().end(); ++tl) {
      const json& keys = tl.value();
      if (!keys.is_array()) fail(where + " keys are not a list");
      // No timeline is made without keys, since applying one reads its first frame without
      // checking that it exists.
      if (keys.empty()) continue;
      Timeline t;
      t.target = c.index;
      if (tl.key() == "position" || tl.key() == "spacing") {
        const bool position = tl.key() == "position";
        t.type = position ? TimelineType::PathConstraintPosition : TimelineType::PathConstraintSpacing;
        // Keys must be in the same unit as the constraint's own value, so the mode in the
        // constraint's data decides on scaling, by the same test as in readPath().
        const bool length = position ? c.positionMode == PositionMode::Fixed
                                     : c.spacingMode == SpacingMode::Length || c.spacingMode == SpacingMode::Fixed;
        const float s = length ? scale : 1;
        readCurves(keys, t, 1, &s, [&](const json& k, float* out) { out[0] = num(k, "value", 0) * s; });
        // Position, spacing and mix take the offsets 0, 1 and 2 within the constraint's block of
        // ids, so timelines of different properties never share one.
        t.propertyIds[0] = base + c.index * kIdsPerConstraint + (position ? 0 : 1);
      } else if (tl.key() == "mix") {
        t.type = TimelineType::PathConstraintMix;
        // The third value falls back on the second of the same key, not on the constraint's data,
        // so the values must be written in this order.
        readCurves(keys, t, 3, nullptr, [&](const json& k, float* out) {
          out[0] = num(k, "mixRotate", 1);
          out[1] = num(k, "mixX", 1);
          out[2] = num(k, "mixY", out[1]);
        });
        t.propertyIds[0] = base + c.index * kIdsPerConstraint + 2;
      } else {
        fail(where + " has unknown path timeline \"" + tl.key() + "\"");
      }
      finishTimeline(a, std::move(t));
    }
  }
}

// Gives null when the key is absent, so callers skip that section, while a value of another type
// is an error.
const json* list(const json& obj, const char* key) {
  const json* v = member(obj, key);
  if (v && !v->is_array()) fail(std::string("\"") + key + "\" is not a list");
  return v;
}

}  // namespace

// The kinds are read in a fixed sequence, so indexes run through all IK constraints, then
// transform, path and physics. With 2 IK and 1 path constraint, the path one has index 2. Bones
// and slots must already be in `d`.
void readConstraints(const json& root, SkeletonData& d, float scale, const SkipFn& skip) {
  if (const json* v = list(root, "ik")) readIk(*v, d, scale);
  if (const json* v = list(root, "transform")) readTransform(*v, d, scale);
  if (const json* v = list(root, "path")) readPath(*v, d, scale);
  if (const json* v = list(root, "physics")) readPhysics(*v, d, scale);
}

// The extra block of 8 belongs to the timelines that key all physics constraints at once. With 3
// constraints the count is 32: 24 ids of their own and 8 shared.
int constraintPropertyCount(const SkeletonData& d) {
  return static_cast<int>(d.constraints.size() + 1) * kIdsPerConstraint;
}

// Appends to the skin what it lists, and needs readConstraints() to have run. Lists that are
// absent add nothing.
void readSkinConstraints(const json& skin, Skin& s, const SkeletonData& d) {
  const std::string where = "skin \"" + s.name + "\"";
  if (const json* v = list(skin, "bones")) {
    for (const json& n : *v) {
      if (!n.is_string()) fail(where + " has a bone name that is not a string");
      const BoneData* b = d.findBone(n.get<std::string>());
      if (!b) fail(where + " names unknown bone \"" + n.get<std::string>() + "\"");
      s.bones.push_back(b->index);
    }
  }
  const struct {
    const char* key;
    ConstraintKind kind;
  } kinds[] = {{"ik", ConstraintKind::Ik},
               {"transform", ConstraintKind::Transform},
               {"path", ConstraintKind::Path},
               {"physics", ConstraintKind::Physics}};
  for (const auto& k : kinds) {
    const json* v = list(skin, k.key);
    if (!v) continue;
    for (const json& n : *v) {
      if (!n.is_string()) fail(where + " has a constraint name that is not a string");
      const ConstraintData* c = d.findConstraint(k.kind, n.get<std::string>());
      // The skin keeps a plain pointer to data that `d` holds, so the constraint data must outlive
      // the skin's use of it.
      if (c) s.constraints.push_back(c);
      else fail(where + " names unknown " + k.key + " constraint \"" + n.get<std::string>() + "\"");
    }
  }
}

namespace {

// The lookup goes by kind, so callers may cast the result to the data type of the kind they asked
// for.
const ConstraintData& findOrFail(const SkeletonData& d, ConstraintKind kind, const std::string& name,
                                 const std::string& where) {
  const ConstraintData* c = d.findConstraint(kind, name);
  if (!c) fail(where + " names unknown constraint \"" + name + "\"");
  return *c;
}

const json& keysOf(const json& v, const std::string& where) {
  if (!v.is_array()) fail(where + " keys are not a list");
  return v;
}

}  // namespace

// Adds the timelines of one animation. Ids and targets depend on the final number of bones, slots
// and constraints, so all of these must be read before the first animation.
void readConstraintTimelines(const json& map, Animation& a, const SkeletonData& d, float scale) {
  const std::string where = "animation \"" + a.name + "\"";
  const int base = propertyBase(d);
  readPathTimelines(map, a, d, scale, base);
  if (const json* ik = member(map, "ik")) {
    if (!ik->is_object()) fail(where + " \"ik\" is not an object");
    for (auto it = ik->begin(); it != ik->end(); ++it) {
      const auto& c = static_cast<const IkConstraintData&>(findOrFail(d, ConstraintKind::Ik, it.key(), where));
      const json& keys = keysOf(it.value(), where);
      if (keys.empty()) continue;
      Timeline t;
      t.type = TimelineType::IkConstraint;
      t.target = c.index;
      // Mix is a ratio and softness a length, so the curves need the same two factors as the key
      // values below.
      const float curveScale[2] = {1, scale};
      // mix, softness, bend direction, compress, stretch
      readCurves(keys, t, 5, curveScale, [&](const json& k, float* out) {
        out[0] = num(k, "mix", 1);
        out[1] = num(k, "softness", 0) * scale;
        // Flags are stored as floats beside the curved values. applyIk() reads them back by sign
        // and by comparison with 0, and takes them from a key without interpolating.
        out[2] = flag(k, "bendPositive", true) ? 1.f : -1.f;
        out[3] = flag(k, "compress", false) ? 1.f : 0.f;
        out[4] = flag(k, "stretch", false) ? 1.f : 0.f;
      }, 2);
      t.propertyIds[0] = base + c.index * kIdsPerConstraint;
      finishTimeline(a, std::move(t));
    }
  }
  if (const json* tr = member(map, "transform")) {
    if (!tr->is_object()) fail(where + " \"transform\" is not an object");
    for (auto it = tr->begin(); it != tr->end(); ++it) {
      const auto& c = findOrFail(d, ConstraintKind::Transform, it.key(), where);
      const json& keys = keysOf(it.value(), where);
      if (keys.empty()) continue;
      Timeline t;
      t.type = TimelineType::TransformConstraint;
      t.target = c.index;
      // The reference runtime keeps the first key's shear mix on every key (a curve still
      // runs from it to the next key's value); poses agree only if we read it the same way.
      float firstShearMix = 0;
      // Declared inside the loop, so each timeline starts again with its own first key.
      bool first = true;
      readCurves(
          keys, t, 6, nullptr,
          [&](const json& k, float* out) {
            out[0] = num(k, "mixRotate", 1);
            out[1] = num(k, "mixX", 1);
            out[2] = num(k, "mixY", out[1]);
            out[3] = num(k, "mixScaleX", 1);
            out[4] = num(k, "mixScaleY", out[3]);
            out[5] = num(k, "mixShearY", 1);
          },
          -1,
          [&](float* values) {
            // Relies on being called key by key in order. Shear mixes of 1, 0.5 and 0 are all
            // stored as 1.
            if (first) firstShearMix = values[5], first = false;
            values[5] = firstShearMix;
          });
      t.propertyIds[0] = base + c.index * kIdsPerConstraint;
      finishTimeline(a, std::move(t));
    }
  }
  if (const json* ph = member(map, "physics")) {
    if (!ph->is_object()) fail(where + " \"physics\" is not an object");
    // A row's position is also its offset in the constraint's block of ids, so reordering rows
    // changes ids, and the 8 rows fill the block of kIdsPerConstraint exactly.
    static const struct {
      const char* key;
      TimelineType type;
    } kinds[] = {{"inertia", TimelineType::PhysicsInertia}, {"strength", TimelineType::PhysicsStrength},
                 {"damping", TimelineType::PhysicsDamping}, {"mass", TimelineType::PhysicsMass},
                 {"wind", TimelineType::PhysicsWind},       {"gravity", TimelineType::PhysicsGravity},
                 {"mix", TimelineType::PhysicsMix},         {"reset", TimelineType::PhysicsReset}};
    // One past the last real index, which gives the shared timelines a block of ids that no
    // constraint owns.
    const int globalIndex = static_cast<int>(d.constraints.size());
    for (auto it = ph->begin(); it != ph->end(); ++it) {
      // An empty name keys every physics constraint at once.
      int index = -1;
      if (!it.key().empty()) index = findOrFail(d, ConstraintKind::Physics, it.key(), where).index;
      if (!it.value().is_object()) fail(where + " physics \"" + it.key() + "\" is not an object");
      for (auto tl = it.value().begin(); tl != it.value().end(); ++tl) {
        const json& keys = keysOf(tl.value(), where);
        if (keys.empty()) continue;
        int kind = -1;
        for (int k = 0; k < 8; ++k)
          if (tl.key() == kinds[k].key) kind = k;
        if (kind < 0) fail(where + " has unknown physics timeline \"" + tl.key() + "\"");
        Timeline t;
        t.type = kinds[kind].type;
        t.target = index;
        // A reset has only a time and nothing to interpolate, so its frames hold one number per
        // key and readCurves() is passed over.
        if (t.type == TimelineType::PhysicsReset) {
          t.begin(static_cast<int>(keys.size()), 0);
          for (size_t i = 0; i < keys.size(); ++i) {
            if (!keys[i].is_object()) fail("a key is not an object");
            t.frames[i] = num(keys[i], "time", 0);
          }
        } else {
          readCurves(keys, t, 1, nullptr, [&](const json& k, float* out) { out[0] = num(k, "value", 0); });
        }
        // The target stays -1 for a shared timeline, but its id uses globalIndex. With a base of
        // 83 and 3 constraints, a shared "wind" (row 4) gets 83 + 24 + 4 = 111; the same timeline
        // on constraint 2 gets 83 + 16 + 4 = 103.
        t.propertyIds[0] = base + (index < 0 ? globalIndex : index) * kIdsPerConstraint + kind;
        finishTimeline(a, std::move(t));
      }
    }
  }
}

}  // namespace skel::jsonread
