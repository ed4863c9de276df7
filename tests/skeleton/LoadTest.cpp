// Reading real exports, our own skeleton files, and broken files.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "Fixtures.h"
#include "skeleton/AnimationState.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonJson.h"

using namespace skeltest;

namespace {

// What one export must hold once loaded. namedSkins leaves out the default skin, which the loader
// keeps apart in defaultSkin, so an export with only that skin counts 0. The animations are
// compared as a list, so their order counts too.
struct Example {
  const char* name;
  size_t bones, slots, namedSkins;
  std::vector<std::string> animations;
};

// Looks at the world position and matrix of the bones only, so it is meaningful after
// updateWorldTransform; slot colours and mesh vertices are not examined.
bool finitePose(const skel::Skeleton& sk) {
  for (const auto& b : sk.bones)
    for (float v : {b.worldX, b.worldY, b.a, b.b, b.c, b.d})
      if (!std::isfinite(v)) return false;
  return true;
}

// Plays every animation of the data for two seconds at 60 steps a second, cross-fading
// from one to the next; false when a pose goes non-finite.
bool playsEveryAnimation(const std::shared_ptr<const skel::SkeletonData>& data) {
  skel::Skeleton sk(data);
  // Attachments may live only in a named skin, as the goblins' heads do, so one is put on before
  // the slots take their setup pose.
  if (!data->skins.empty()) sk.setSkin(data->skins[0].get());
  sk.setSlotsToSetupPose();
  auto mixes = std::make_shared<skel::AnimationStateData>(data);
  // At 60 steps a second 0.2 s is 12 steps, so an animation is blended with the one before it for
  // about a tenth of its 120 steps and then runs alone. The state and skeleton are shared by the
  // whole loop, otherwise there would be nothing to fade from.
  mixes->defaultMix = 0.2f;
  skel::AnimationState state(mixes);
  for (const auto& a : data->animations) {
    state.setAnimation(0, a.get(), true);
    for (int i = 0; i < 120; ++i) {
      // The order matters: update moves the time, apply poses the bones for that time, and
      // updateWorldTransform derives the values finitePose reads. Without the last call the check
      // would see stale matrices.
      state.update(1 / 60.f);
      state.apply(sk);
      sk.updateWorldTransform();
      if (!finitePose(sk)) return false;
    }
  }
  return true;
}

}  // namespace

TEST(Load, EveryExampleLoadsPosesAndAnimates) {
  SKIP_WITHOUT_EXAMPLES();
  const Example examples[] = {
      {"spinosaurus-ess", 6, 6, 0, {"animation"}},
      {"goblins-ess", 18, 22, 2, {"walk"}},
      {"spineboy-ess", 18, 20, 0, {"aim", "death", "hit", "idle", "jump", "run", "shoot", "walk"}},
      {"hero-ess", 18, 20, 0, {"attack", "crouch", "fall", "idle", "jump", "run", "walk"}},
      {"powerup-ess", 17, 13, 0, {"bounce"}},
      {"spineboy-pro", 67, 52, 0,
       {"aim", "death", "hoverboard", "idle", "idle-turn", "jump", "portal", "run", "run-to-idle", "shoot", "walk"}},
  };
  for (const Example& ex : examples) {
    SCOPED_TRACE(ex.name);
    std::vector<std::string> log;
    auto r = skel::readSkeletonFile(example(ex.name), 0.25f, [&](const std::string& l) { log.push_back(l); });
    ASSERT_TRUE(r) << r.error;
    // The six exports share one exporter version; replacing them with newer ones means changing
    // this string along with the counts in the table.
    EXPECT_EQ(r.data->version, "4.2.22");
    EXPECT_EQ(r.data->bones.size(), ex.bones);
    EXPECT_EQ(r.data->slots.size(), ex.slots);
    EXPECT_EQ(r.data->skins.size(), ex.namedSkins);
    ASSERT_NE(r.data->defaultSkin, nullptr);
    std::vector<std::string> names;
    for (const auto& a : r.data->animations) names.push_back(a->name);
    EXPECT_EQ(names, ex.animations);
    EXPECT_TRUE(playsEveryAnimation(r.data));
  }
}

TEST(Load, ExampleDetailsMatchTheExport) {
  SKIP_WITHOUT_EXAMPLES();
  auto hero = skel::readSkeletonFile(example("hero-ess"), 1);
  ASSERT_TRUE(hero) << hero.error;
  EXPECT_NEAR(hero.data->findAnimation("attack")->duration, 0.4f, 1e-6);
  int noRot = 0;
  // The comparison adds 0 or 1, so this counts the bones with that inherit mode.
  for (const auto& b : hero.data->bones) noRot += b.inherit == skel::Inherit::NoRotationOrReflection;
  EXPECT_EQ(noRot, 2);

  auto boy = skel::readSkeletonFile(example("spineboy-ess"), 0.5f);
  ASSERT_TRUE(boy) << boy.error;
  // A duration of zero is valid, and playsEveryAnimation also loops this animation. The value is
  // compared exactly because no arithmetic should have touched it.
  EXPECT_EQ(boy.data->findAnimation("aim")->duration, 0);
  // The bounding box, with its vertices scaled at load.
  skel::Skeleton sk(boy.data);
  const auto* bb = sk.boundingBox("head-bb", "head");
  ASSERT_NE(bb, nullptr);
  EXPECT_EQ(bb->vertexCount(), 6);
  // Vertices are stored flat as x, y pairs, so 6 of them fill indices 0 to 11: index 0 is the
  // first x and index 11 the last y. At scale 0.5 they become -9.57 and 38.475.
  EXPECT_NEAR(bb->vertices[0], -19.14f * 0.5f, 1e-5);
  EXPECT_NEAR(bb->vertices[11], 76.95f * 0.5f, 1e-5);
  EXPECT_EQ(sk.boundingBox("head", "head"), nullptr);  // a region, not a box

  auto dino = skel::readSkeletonFile(example("spinosaurus-ess"), 1);
  ASSERT_TRUE(dino) << dino.error;
  const auto* play = dino.data->findSlot("play");
  ASSERT_NE(play, nullptr);
  EXPECT_FALSE(dino.data->findSlot("background")->hasAttachment);
  // Colour channels are two hex digits mapped to 0..1: 0x9d is 157, and 157 / 255 is about 0.616.
  EXPECT_NEAR(play->color.b, 0x9d / 255.f, 1e-6);
}

TEST(Load, SkinsKeepDefaultApartAndSwitchAttachmentsByKey) {
  SKIP_WITHOUT_EXAMPLES();
  auto r = skel::readSkeletonFile(example("goblins-ess"), 1);
  ASSERT_TRUE(r) << r.error;
  skel::Skeleton sk(r.data);
  // The pointer is held across the skin changes below, which must alter the slot in place for
  // these checks to see them.
  skel::Slot* head = sk.findSlot("head");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->attachment, nullptr);  // its setup attachment lives in the named skins
  // An unknown skin name is refused with false rather than by clearing the skin or throwing.
  EXPECT_FALSE(sk.setSkin("nobody"));
  ASSERT_TRUE(sk.setSkin("goblin"));
  EXPECT_EQ(head->attachment->name, "goblin/head");
  ASSERT_TRUE(sk.setSkin("goblingirl"));  // the attachment of the old skin's key follows
  EXPECT_EQ(head->attachment->name, "goblingirl/head");
  // Shared items come from the default skin.
  const skel::Attachment* spear = sk.getAttachment("left-hand-item", "spear");
  // The girl's skin is on at this point and has no spear under this key, so the lookup falls
  // through to the default skin.
  ASSERT_NE(spear, nullptr);
  EXPECT_EQ(spear->name, "spear");
  EXPECT_TRUE(sk.setAttachment("left-hand-item", "spear"));
  EXPECT_EQ(sk.findSlot("left-hand-item")->attachment, spear);
  EXPECT_FALSE(sk.setAttachment("left-hand-item", "no-such-thing"));
  EXPECT_FALSE(sk.setAttachment("no-such-slot", "spear"));
}

TEST(Load, EveryFeatureOfTheExamplesLoads) {
  SKIP_WITHOUT_EXAMPLES();
  std::vector<std::string> log;
  // The callback receives a line for whatever the loader skips, which is how the loop at the end
  // can demand that nothing was.
  auto r = skel::readSkeletonFile(example("spineboy-pro"), 1, [&](const std::string& l) { log.push_back(l); });
  ASSERT_TRUE(r) << r.error;
  // Its 7 IK and 8 transform constraints load.
  int ik = 0, transform = 0;
  for (const auto& c : r.data->constraints) {
    ik += c->kind == skel::ConstraintKind::Ik;
    transform += c->kind == skel::ConstraintKind::Transform;
  }
  EXPECT_EQ(ik, 7);
  EXPECT_EQ(transform, 8);
  // Regions, meshes, clipping and events load.
  skel::Skeleton sk(r.data);
  EXPECT_NE(sk.findSlot("gun")->attachment, nullptr);
  ASSERT_NE(sk.findSlot("head")->attachment, nullptr);
  EXPECT_EQ(sk.findSlot("head")->attachment->type, skel::AttachmentType::Mesh);
  ASSERT_NE(sk.getAttachment("clipping", "clipping"), nullptr);
  EXPECT_EQ(sk.getAttachment("clipping", "clipping")->type, skel::AttachmentType::Clipping);
  ASSERT_NE(r.data->findEvent("footstep"), nullptr);

  // Nothing in any of the six is skipped.
  for (const char* name : {"spineboy-pro", "spineboy-ess", "goblins-ess", "hero-ess", "powerup-ess", "spinosaurus-ess"}) {
    SCOPED_TRACE(name);
    // The log is shared by all rounds, so it is emptied first; lines left from one file would
    // otherwise be blamed on the next.
    log.clear();
    ASSERT_TRUE(skel::readSkeletonFile(example(name), 1, [&](const std::string& l) { log.push_back(l); }));
    // log.front() is evaluated only when the expectation fails, that is when the log has a line,
    // so it never runs on an empty vector.
    EXPECT_TRUE(log.empty()) << log.front();
  }
}

TEST(Load, BrokenFilesGiveAnErrorNamingTheFileAndWhatIsWrong) {
  struct Case {
    // The text to load, and a fragment the error must contain. Matching a fragment leaves the rest
    // of the message free to be reworded.
    const char* json;
    const char* says;
  };
  const Case cases[] = {
      {"{\"bones\": [", "not valid JSON"},
      {"[1, 2]", "not an object"},
      {"{}", "no bones"},
      {R"({"bones": []})", "no bones"},
      {R"({"bones": [{"name": "root"}, {"name": "a", "parent": "ghost"}]})", "unknown parent \"ghost\""},
      {R"({"bones": [{"name": "root"}, {"name": "a"}]})", "no parent"},
      {R"({"bones": [{"x": 1}]})", "has no name"},
      {R"({"bones": [{"name": "root", "x": "far"}]})", "\"x\" is not a number"},
      {R"({"bones": [{"name": "root", "inherit": "sideways"}]})", "inherit mode \"sideways\""},
      {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "nope"}]})", "unknown bone \"nope\""},
      {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "color": "red"}]})", "colour"},
      {R"({"bones": [{"name": "root"}], "skins": [{"name": "default", "attachments": {"ghost": {}}}]})",
       "unknown slot \"ghost\""},
      {R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"ghost": {"rotate": [{"value": 1}]}}}}})",
       "animation \"a\" names unknown bone \"ghost\""},
      {R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"root": {"rotate": [{"value": 1, "curve": [1]}, {"time": 1}]}}}}})",
       "too few numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto r = skel::readSkeletonJson(c.json, "broken.json", 1);
    EXPECT_FALSE(r);
    // rfind with position 0 can match only at the very start, so this tests for a prefix: the name
    // passed to the reader has to open the message.
    EXPECT_EQ(r.error.rfind("broken.json: ", 0), 0u) << r.error;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
  }
  // The last argument is the name to show in errors in place of the path, so the message below
  // says front.json without its folder.
  auto missing = skel::readSkeletonFile("/nonexistent/front.json", 1, {}, "front.json");
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.error, "front.json: cannot be read");
}

TEST(Load, OurSkeletonFilesLoadPoseAndAnimate) {
  const std::string dir = BRAWLORIX_RESOURCES_DIR;
  // A view that is absent is passed over; the test counts as skipped only when none of the three
  // exists, and one file is enough to run it.
  int found = 0;
  for (const char* view : {"front", "side", "back"}) {
    std::string path = dir + "/" + view + ".json";
    if (!std::filesystem::exists(path)) continue;
    ++found;
    SCOPED_TRACE(view);
    std::vector<std::string> log;
    auto r = skel::readSkeletonFile(path, 0.25f, [&](const std::string& l) { log.push_back(l); });
    ASSERT_TRUE(r) << r.error;
    EXPECT_TRUE(log.empty()) << log.front();  // our own files use only what we draw
    EXPECT_FALSE(r.data->skins.empty());
    EXPECT_FALSE(r.data->animations.empty());
    EXPECT_TRUE(playsEveryAnimation(r.data));
  }
  if (found == 0) GTEST_SKIP() << "the generated skeleton files are not in " << dir << " yet";
}

namespace {

// The page's content has the skeletons without white space and with every whole number written
// whole ("52" for "52.0", but "-0.0" kept), as web/stage.py writes them: the same change here.
void wholeNumbers(nlohmann::json& j) {
  // Only floats are touched; numbers already written as integers stay as they are.
  if (j.is_number_float()) {
    const double v = j.get<double>();
    // The bound is 2 to the 53rd: below it a double holds every whole number exactly and the cast
    // to 64 bits cannot overflow. Minus zero is left alone because an integer has no sign for
    // zero, and readValues would then see different bits.
    if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0 && !(v == 0 && std::signbit(v)))
      j = static_cast<std::int64_t>(v);
  } else if (j.is_structured()) {
    // Iterating an object yields its values, so keys are never changed.
    for (auto& item : j) wholeNumbers(item);
  }
}

// Every value read, floats by their bits.
std::string readValues(const skel::SkeletonData& d) {
  // The text covers bones, slots, skins and animations. A field added to one of these is compared
  // only once it is written here as well.
  std::string out;
  auto put = [&](float f) {
    std::uint32_t bits;
    // Copying the bits keeps the comparison exact: it tells -0.0 from 0.0 and shows differences
    // that six printed decimals would hide. For example, 1.0f is written as 1065353216.
    std::memcpy(&bits, &f, 4);
    out += std::to_string(bits) + ' ';
  };
  auto colour = [&](const skel::Color& c) {
    for (float f : {c.r, c.g, c.b, c.a}) put(f);
  };
  for (float f : {d.x, d.y, d.width, d.height, d.referenceScale}) put(f);
  for (const auto& b : d.bones) {
    out += b.name + ' ' + std::to_string(b.parent) + ' ' + std::to_string(int(b.inherit)) + ' ';
    for (float f : {b.length, b.x, b.y, b.rotation, b.scaleX, b.scaleY, b.shearX, b.shearY}) put(f);
  }
  for (const auto& sl : d.slots) {
    out += sl.name + ' ' + sl.attachmentName + ' ';
    colour(sl.color);
  }
  // The default skin goes first and may be null, hence the check in the loop.
  std::vector<const skel::Skin*> skins{d.defaultSkin.get()};
  for (const auto& sk : d.skins) skins.push_back(sk.get());
  for (const skel::Skin* sk : skins) {
    if (!sk) continue;
    out += sk->name + '\n';
    for (int i = 0; i < sk->slotCount(); ++i)
      for (const auto& [key, a] : sk->slot(i)) {
        // The key and the attachment's own name are separate values and can differ, so both are
        // written.
        out += key + ' ' + a->name + ' ';
        // The cast picks the fields by the attachment's real type; one that is neither a region
        // nor made of vertices adds just its key and name.
        if (auto* r = dynamic_cast<const skel::RegionAttachment*>(a.get())) {
          out += r->path + ' ';
          for (float f : {r->x, r->y, r->rotation, r->scaleX, r->scaleY, r->width, r->height}) put(f);
          colour(r->color);
        }
        if (auto* v = dynamic_cast<const skel::VertexAttachment*>(a.get()))
          for (float f : v->vertices) put(f);
      }
  }
  for (const auto& an : d.animations) {
    out += an->name + '\n';
    put(an->duration);
    for (const auto& t : an->timelines) {
      out += std::to_string(int(t.type)) + ' ' + std::to_string(t.target) + ' ';
      for (float f : t.frames) put(f);
      for (float f : t.curves) put(f);
    }
  }
  return out;
}

}  // namespace

TEST(Load, OurSkeletonsWithWholeNumbersWrittenWholeReadTheSame) {
  const std::string dir = BRAWLORIX_RESOURCES_DIR;
  int found = 0;
  for (const char* view : {"front", "side", "back"}) {
    std::ifstream in(dir + "/" + view + ".json", std::ios::binary);
    if (!in) continue;
    ++found;
    SCOPED_TRACE(view);
    // The extra parentheses round the first argument are needed: without them the line would
    // declare a function instead of a string.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Objects of nlohmann::json keep their keys sorted, so the rewritten text may also order them
    // differently from the file. The comparison therefore relies on the reader giving the same
    // result for either order.
    auto j = nlohmann::json::parse(text);
    wholeNumbers(j);
    const std::string plain = j.dump();
    // The rewritten text must be under three quarters of the file, so 1000 bytes must shrink below
    // 750. Otherwise the two readings would compare nearly the same text and prove little.
    ASSERT_LT(plain.size(), text.size() * 3 / 4);  // the file had whole numbers and layout to lose
    auto a = skel::readSkeletonJson(text, view, 0.25f), b = skel::readSkeletonJson(plain, view, 0.25f);
    ASSERT_TRUE(a && b) << a.error << b.error;
    EXPECT_EQ(readValues(*a.data), readValues(*b.data));
  }
  if (found == 0) GTEST_SKIP() << "the generated skeleton files are not in " << dir << " yet";
}

namespace {

// Breaks one value somewhere below the top level: removes it, or gives it a wrong type or an
// extreme number.
void breakSomething(nlohmann::json& j, std::mt19937& rng, int depth = 0) {
  if (j.is_object() && !j.empty()) {
    auto it = j.begin();
    std::advance(it, rng() % j.size());
    // In the top two levels 9 forces a descent, so whole sections or named entries of an object
    // are not removed there. Deeper down, 4 of 10 draws break the chosen value and 6 go on below
    // it. Arrays have no such guard at any depth.
    switch (depth < 2 ? 9 : rng() % 10) {
      case 0: j.erase(it); return;
      case 1: it.value() = "x"; return;
      case 2: it.value() = -1; return;
      case 3: it.value() = nlohmann::json::array(); return;
      default: breakSomething(it.value(), rng, depth + 1); return;
    }
  }
  if (j.is_array() && !j.empty()) {
    size_t i = rng() % j.size();
    switch (rng() % 8) {
      case 0: j.erase(i); return;
      case 1: j[i] = 5; return;
      // Appends a copy of an entry, which can give two items with the same name or a key out of
      // time order.
      case 2: j.push_back(j[i]); return;
      default: breakSomething(j[i], rng, depth + 1); return;
    }
  }
  // Reached at a leaf. 1e30 still fits a float, but its square does not, so later products can
  // overflow to infinity. Booleans, nulls and empty containers stay unchanged, so a call may do no
  // damage at all.
  if (j.is_number()) j = rng() % 2 ? 1e30 : -1e9;
  else if (j.is_string()) j = rng() % 2 ? "" : "stepped";
}

}  // namespace

TEST(Load, DamagedExportsNeverCrashEitherLoadingOrPlaying) {
  // Our own fixtures (constraints of every kind, the inherit modes) and, when present, an
  // example export.
  std::vector<std::string> files;
  for (const char* f : {"ik", "transform", "physics", "bones"})
    files.push_back(std::string(SKELETON_DATA_DIR) + "/fixtures/" + f + ".json");
  if (haveExamples()) files.push_back(example("powerup-ess"));
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::ifstream in(file);
    const nlohmann::json base = nlohmann::json::parse(in);
    // A fixed seed, set anew for each file, makes every run damage it in the same way, whichever
    // files came before. The draws use plain remainders because the standard distributions may
    // differ between libraries. An added or removed draw in breakSomething changes all the damage
    // after it.
    std::mt19937 rng(11);
    int loaded = 0;
    for (int n = 0; n < 300; ++n) {
      nlohmann::json j = base;
      // The breaks pile up in one copy, so a later one can land inside something already broken;
      // base itself stays whole for the next round.
      for (int m = 0; m < 3; ++m) breakSomething(j, rng);
      auto r = skel::readSkeletonJson(j.dump(), "damaged.json", 0.5f);
      // Refusing the file is a good outcome as long as the error names it; only files that load go
      // on to be played.
      if (!r) {
        EXPECT_EQ(r.error.rfind("damaged.json: ", 0), 0u) << r.error;
        continue;
      }
      ++loaded;
      skel::Skeleton sk(r.data);
      if (!r.data->skins.empty()) sk.setSkin(r.data->skins[0].get());
      auto mixes = std::make_shared<skel::AnimationStateData>(r.data);
      // Two of the 0.05 s steps below, so the cross-fade runs on damaged data too.
      mixes->defaultMix = 0.1f;
      skel::AnimationState state(mixes);
      for (const auto& a : r.data->animations) {
        // Odd rounds loop the animation and even ones play it once, so both the wrap and the time
        // past the end are exercised over the 20 steps, which make one second.
        state.setAnimation(0, a.get(), n % 2);
        for (int i = 0; i < 20; ++i) {
          state.update(0.05f);
          state.apply(sk);
          // The skeleton is given the elapsed time as well, which playsEveryAnimation leaves out.
          // Poses are not checked for being finite here, since the extreme numbers may rightly
          // overflow; getting through the steps is the test.
          sk.update(0.05f);
          sk.updateWorldTransform();
        }
      }
    }
    // More than 30 of the 300 copies must load, or the playing half of the test would hardly run.
    EXPECT_GT(loaded, 30);  // the damage often lands where it is harmless or merely skipped
  }
}
