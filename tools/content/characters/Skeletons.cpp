// The three skeleton files, in the Spine 4.2 JSON export format, authored at
// four times content size (the game reads them at scale 0.25).
//
// One bone hierarchy for a chunky brawler: root at the feet, legs, hip, torso
// (body centre 22 units above the feet), head, hair, cape and the arms. One slot
// per body-part word of the view plus "shadow". Named skins map each slot's
// word to the frame it shows; the default skin holds the shadow, the plain
// rectangle and the bounding boxes of head, body, arms and legs.
#include "Catalogue.h"

#include "common/Sheet.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace chars {

using json = nlohmann::ordered_json;

namespace {

constexpr double kAuthor = 4.0;  // file units per content unit

// Scales first and rounds second, so the two decimals are decimals of a file unit: 0.333 becomes
// 1.332 and is stored as 1.33. Only lengths and positions go through here; angles and scale
// factors have no unit to convert.
double q(double v) { return std::round(v * kAuthor * 100) / 100; }  // to file units, two decimals

// One row of the setup pose. x and y are offsets from the parent bone in content units, and a null
// parent marks the root.
struct Bone {
  const char* name;
  const char* parent;
  double x, y, length;
};

// Parents must stand before their children, because a Spine loader resolves each parent name
// against the bones already read. Offsets add up along the chain: the hip is 13 above the feet and
// the torso 18 long, so the body centre is 13 + 9 = 22 and the head bone sits at 31. The side view
// has a single arm bone, armR.
std::vector<Bone> bonesOf(View v) {
  if (v == View::Side)
    return {{"root", nullptr, 0, 0, 0},     {"legs", "root", 0, 0, 0},   {"hip", "root", 0, 13, 0},
            {"torso", "hip", 0, 0, 18},     {"cape", "torso", 2, 17, 20}, {"head", "torso", 0, 18, 18},
            {"hair", "head", 0, 17, 8},     {"armR", "torso", -1, 16, 12}};
  return {{"root", nullptr, 0, 0, 0},   {"legs", "root", 0, 0, 0},     {"hip", "root", 0, 13, 0},
          {"torso", "hip", 0, 0, 18},   {"cape", "torso", 0, 17, 20},   {"head", "torso", 0, 18, 18},
          {"hair", "head", 0, 17, 8},   {"armL", "torso", -11, 16, 14}, {"armR", "torso", 11, 16, 14}};
}

// The names returned here must match those in bonesOf, since slots refer to bones by name.
const char* boneOfPart(Part p) {
  switch (p) {
    case Part::Cape: return "cape";
    case Part::Legs: return "legs";
    case Part::Body: return "torso";
    case Part::LeftArm: return "armL";
    case Part::RightArm: return "armR";
    case Part::Head: return "head";
    case Part::Hair: return "hair";
  }
  return "root";
}

// skeletonFile dereferences the result without a test, so each word of slotOrder other than
// "shadow" has to belong to a part of that view.
std::optional<Part> partOfWord(View v, const std::string& word) {
  for (Part p : kParts)
    if (partWord(v, p) == word) return p;
  return std::nullopt;
}

// Points are content units relative to the bone of the slot that holds the box. vertexCount counts
// points, not numbers: seven points give fourteen entries in vertices.
json box(std::initializer_list<std::pair<double, double>> pts) {
  json verts = json::array();
  for (auto [x, y] : pts) {
    verts.push_back(q(x));
    verts.push_back(q(y));
  }
  return {{"type", "boundingbox"}, {"vertexCount", pts.size()}, {"vertices", verts}};
}

// A timeline of keys sampled from f(t) over [0, duration]: `steps` linear segments.
template <class F>
json sampled(double duration, int steps, F f) {
  json keys = json::array();
  // The end is included, so 8 steps over one second give 9 keys, 0.125 s apart. With a periodic f
  // the last key repeats the first, which lets the loop close without a jump.
  for (int k = 0; k <= steps; ++k) {
    double t = duration * k / steps;
    json key = f(t);
    // The first key leaves out its time, which the format reads as 0. Later keys are rebuilt
    // rather than extended because ordered_json keeps insertion order and time should come first.
    if (k > 0) {
      json withTime;
      withTime["time"] = std::round(t * 10000) / 10000;
      for (auto& [kk, vv] : key.items()) withTime[kk] = vv;
      key = withTime;
    }
    keys.push_back(key);
  }
  return keys;
}

json rot(double deg) { return {{"value", std::round(deg * 100) / 100}}; }
json tr(double x, double y) { return {{"x", q(x)}, {"y", q(y)}}; }
json sc(double x, double y) { return {{"x", std::round(x * 1000) / 1000}, {"y", std::round(y * 1000) / 1000}}; }

// Keyframes given as (time, value...) rows.
json keysRot(std::initializer_list<std::pair<double, double>> rows) {
  json keys = json::array();
  for (auto [t, v] : rows) {
    json k;
    if (t > 0) k["time"] = t;
    k["value"] = v;
    keys.push_back(k);
  }
  return keys;
}
struct XY {
  double t, x, y;
};
// With translate set, x and y are content units and are converted, so -5 becomes -20. Otherwise
// they are scale factors and stay as given, so 1.4 remains 1.4.
json keysXY(std::initializer_list<XY> rows, bool translate) {
  json keys = json::array();
  for (auto r : rows) {
    json k;
    if (r.t > 0) k["time"] = r.t;
    if (translate) {
      k["x"] = q(r.x);
      k["y"] = q(r.y);
    } else {
      k["x"] = r.x;
      k["y"] = r.y;
    }
    keys.push_back(k);
  }
  return keys;
}

constexpr double kPi = 3.14159265358979323846;

// Timelines are nested as animation, "bones", bone name, property. A bone named here has to exist
// in bonesOf for the front view.
json frontAnimations() {
  json a;
  // idle: a breathing guard, one second, looping
  {
    double d = 1.0;
    auto wave = [&](double t, double phase) { return std::sin(2 * kPi * (t / d) + phase); };
    json b;
    // A phase of pi/2 turns the sine into a cosine, so the hip starts at 0, sinks to -0.7 at half
    // a second and returns, without rising above its setup height.
    b["hip"]["translate"] = sampled(d, 8, [&](double t) { return tr(0, -0.35 + 0.35 * wave(t, kPi / 2)); });
    // Width and height move in opposite directions to suggest constant volume: 1.015 by 0.98 at
    // the start, 0.985 by 1.02 half a second later.
    b["torso"]["scale"] = sampled(d, 8, [&](double t) { return sc(1 + 0.015 * wave(t, kPi / 2), 1 - 0.02 * wave(t, kPi / 2)); });
    // The 0.6 radians of delay make the head peak about 0.095 s after the hip.
    b["head"]["translate"] = sampled(d, 8, [&](double t) { return tr(0, 0.3 * wave(t, kPi / 2 - 0.6)); });
    b["armL"]["rotate"] = sampled(d, 8, [&](double t) { return rot(3 * wave(t, 0)); });
    b["armR"]["rotate"] = sampled(d, 8, [&](double t) { return rot(-3 * wave(t, 0.8)); });
    b["armL"]["translate"] = sampled(d, 8, [&](double t) { return tr(0, 0.5 * wave(t, 0.4)); });
    b["armR"]["translate"] = sampled(d, 8, [&](double t) { return tr(0, 0.5 * wave(t, 1.2)); });
    a["idle"]["bones"] = b;
  }
  // punch: a quick jab with the right glove towards the viewer, a quarter second
  {
    json b;
    // Each punch timeline starts and ends on setup values, so the jab leaves no offset behind. The
    // glove is out by 0.06 s, holds until 0.13 s and then returns.
    b["armR"]["translate"] = keysXY({{0, 0, 0}, {0.06, -5, -4}, {0.13, -5, -4}, {0.25, 0, 0}}, true);
    b["armR"]["scale"] = keysXY({{0, 1, 1}, {0.06, 1.4, 1.4}, {0.13, 1.35, 1.35}, {0.25, 1, 1}}, false);
    b["armR"]["rotate"] = keysRot({{0, 0}, {0.06, 28}, {0.13, 26}, {0.25, 0}});
    b["armL"]["translate"] = keysXY({{0, 0, 0}, {0.06, 1, 2}, {0.25, 0, 0}}, true);
    b["torso"]["rotate"] = keysRot({{0, 0}, {0.06, 6}, {0.13, 5}, {0.25, 0}});
    b["head"]["translate"] = keysXY({{0, 0, 0}, {0.06, -1, -0.6}, {0.25, 0, 0}}, true);
    a["punch"]["bones"] = b;
  }
  // powerUp: crouch, then a big flex with arms up, one second
  {
    json b;
    b["hip"]["translate"] = keysXY({{0, 0, 0}, {0.2, 0, -2.5}, {0.45, 0, 1.5}, {0.8, 0, 1.5}, {1, 0, 0}}, true);
    b["torso"]["scale"] = keysXY({{0, 1, 1}, {0.2, 1.06, 0.94}, {0.45, 1.12, 1.1}, {0.8, 1.12, 1.1}, {1, 1, 1}}, false);
    // The two arms use opposite signs to mirror each other; change both together to keep the flex
    // symmetric.
    b["armL"]["rotate"] = keysRot({{0, 0}, {0.2, 10}, {0.45, -40}, {0.8, -40}, {1, 0}});
    b["armR"]["rotate"] = keysRot({{0, 0}, {0.2, -10}, {0.45, 40}, {0.8, 40}, {1, 0}});
    // There is no key at 0.2 s here, so the arms already grow during the crouch and are at about
    // 1.067 when it is deepest.
    b["armL"]["scale"] = keysXY({{0, 1, 1}, {0.45, 1.15, 1.15}, {0.8, 1.15, 1.15}, {1, 1, 1}}, false);
    b["armR"]["scale"] = keysXY({{0, 1, 1}, {0.45, 1.15, 1.15}, {0.8, 1.15, 1.15}, {1, 1, 1}}, false);
    b["head"]["translate"] = keysXY({{0, 0, 0}, {0.2, 0, -1}, {0.45, 0, 1.2}, {0.8, 0, 1.2}, {1, 0, 0}}, true);
    b["hair"]["scale"] = keysXY({{0, 1, 1}, {0.45, 1.25, 1.35}, {0.8, 1.2, 1.3}, {1, 1, 1}}, false);
    a["powerUp"]["bones"] = b;
  }
  return a;
}

json sideAnimations() {
  // side: a bouncing guard with small feints of the lead glove, looping
  double d = 0.8;
  auto wave = [&](double t, double phase) { return std::sin(2 * kPi * (t / d) + phase); };
  json b;
  // Two bounces per loop, since the angle runs through 4 pi. The eight segments leave four for
  // each bounce, giving 0, -0.5, -1, -0.5, 0; fewer steps would lose the shape.
  b["hip"]["translate"] = sampled(d, 8, [&](double t) { return tr(0, -0.5 + 0.5 * std::cos(4 * kPi * t / d)); });
  b["torso"]["rotate"] = sampled(d, 8, [&](double t) { return rot(3 + 2 * wave(t, 0)); });
  b["head"]["translate"] = sampled(d, 8, [&](double t) { return tr(-0.3 + 0.3 * wave(t, 0.5), 0); });
  // Clamping at zero moves the glove out in x only during the positive half of the wave, up to 0.8
  // units; in the other half it stays at its setup x while y keeps swinging.
  b["armR"]["translate"] = sampled(d, 8, [&](double t) { return tr(-0.8 * std::max(0.0, wave(t, 1.0)), 0.4 * wave(t, 1.0)); });
  b["armR"]["rotate"] = sampled(d, 8, [&](double t) { return rot(-4 * wave(t, 1.0)); });
  b["hair"]["rotate"] = sampled(d, 8, [&](double t) { return rot(-3 * wave(t, 0.3)); });
  b["cape"]["rotate"] = sampled(d, 8, [&](double t) { return rot(4 * wave(t, 0.2)); });
  json a;
  a["side"]["bones"] = b;
  return a;
}

json backAnimations() {
  // back: the guard seen from behind, looping
  double d = 1.0;
  auto wave = [&](double t, double phase) { return std::sin(2 * kPi * (t / d) + phase); };
  json b;
  b["hip"]["translate"] = sampled(d, 8, [&](double t) { return tr(0, -0.4 + 0.4 * std::cos(4 * kPi * t / d)); });
  b["torso"]["rotate"] = sampled(d, 8, [&](double t) { return rot(2 * wave(t, 0)); });
  b["head"]["translate"] = sampled(d, 8, [&](double t) { return tr(0.3 * wave(t, 0.4), 0); });
  b["armL"]["rotate"] = sampled(d, 8, [&](double t) { return rot(4 * wave(t, 0.6)); });
  // The extra pi flips the sign, so the arms rotate in opposite directions by the same amount.
  b["armR"]["rotate"] = sampled(d, 8, [&](double t) { return rot(4 * wave(t, 0.6 + kPi)); });
  b["cape"]["rotate"] = sampled(d, 8, [&](double t) { return rot(2 * wave(t, 0.2)); });
  json a;
  a["back"]["bones"] = b;
  return a;
}

// Builds the whole document for one view. Bones, slots, skins and animations refer to one another
// by name only, so a renamed bone or slot word must be changed in every section that uses it.
json skeletonFile(const Model& m, View v) {
  json doc;
  doc["skeleton"] = {{"hash", std::string("brawlorix-") + viewName(v)},
                     {"spine", "4.2.22"},
                     {"x", q(-18)},
                     {"y", q(-5)},
                     {"width", q(36)},
                     {"height", q(64)},
                     {"images", "./images/"},
                     {"audio", ""}};
  json bones = json::array();
  for (const auto& b : bonesOf(v)) {
    json j;
    j["name"] = b.name;
    // A missing parent, length or offset is left out, as the format's defaults are no parent and
    // 0.
    if (b.parent) j["parent"] = b.parent;
    if (b.length > 0) j["length"] = q(b.length);
    if (b.x != 0) j["x"] = q(b.x);
    if (b.y != 0) j["y"] = q(b.y);
    bones.push_back(j);
  }
  doc["bones"] = bones;

  json slots = json::array();
  // The order of this array is the setup draw order, back to front.
  for (const auto& word : slotOrder(v)) {
    json s;
    s["name"] = word;
    if (word == "shadow") {
      s["bone"] = "root";
      s["attachment"] = "shadow";
    } else {
      Part p = *partOfWord(v, word);
      s["bone"] = boneOfPart(p);
      // The setup attachment has the same name as the slot; the active skin decides which image
      // that name stands for.
      s["attachment"] = word;
      if (p == Part::Hair) s["blend"] = "additive";
    }
    slots.push_back(s);
  }
  doc["slots"] = slots;

  json skins = json::array();
  {
    json def;
    def["name"] = "default";
    json at;
    const FrameSpec& shadow = m.frame(v, "shadow");
    at["shadow"]["shadow"] = {{"y", q(0.5)}, {"width", q(shadow.width)}, {"height", q(shadow.height)}};
    // The rectangle shares the shadow's slot and is centred on the body at 22. As the slot's setup
    // attachment is "shadow", the rectangle shows only when it is selected by name.
    if (v == View::Front) {
      const FrameSpec& r = m.frame(v, "rectangle");
      at["shadow"]["rectangle"] = {{"y", q(22)}, {"width", q(r.width)}, {"height", q(r.height)}};
    }
    // Coordinates are local to the head bone, so this outline spans about 30 to 50.5 units above
    // the feet in the setup pose. The slot names written as literals below have to match the words
    // of slotOrder.
    at[*partWord(v, Part::Head)]["headBox"] =
        box({{-9, -1}, {9, -1}, {10.5, 8}, {8, 17}, {0, 19.5}, {-8, 17}, {-10.5, 8}});
    at["Body"]["bodyBox"] = box({{-12, 0}, {12, 0}, {12.5, 18}, {-12.5, 18}});
    at["Legs"]["legsBox"] = box({{-13, 0}, {13, 0}, {12, 13}, {-12, 13}});
    if (v == View::Side) {
      at["RightArm"]["rightArmBox"] = box({{-13, -10}, {-2, -10}, {3, 2}, {-13, 0}});
    } else {
      at["LeftArm"]["leftArmBox"] = box({{-6, -15}, {5, -15}, {4, 2}, {-4, 2}});
      at["RightArm"]["rightArmBox"] = box({{-5, -15}, {6, -15}, {4, 2}, {-4, 2}});
    }
    def["attachments"] = at;
    skins.push_back(def);
  }
  for (const auto& s : m.skins) {
    json skin;
    skin["name"] = s.name;
    json at = json::object();
    for (const auto& word : slotOrder(v)) {
      if (word == "shadow") continue;
      auto it = m.attachment.at(v).at(s.name).find(word);
      // A skin with no entry for a word gets no attachment in that slot.
      if (it == m.attachment.at(v).at(s.name).end()) continue;
      Part p = *partOfWord(v, word);
      // The frame may be drawn by another skin. Size and offset are both taken through the frame
      // and its owner, so skins sharing a frame place it identically.
      const FrameSpec& f = m.frame(v, it->second);
      // the frame's size was decided by the skin that draws it; its offset by this skin's build
      Placement off = partOffset(v, p, m.skin(f.owner).look);
      json a;
      // The key is the slot's word and the name is the frame to load, which is how one attachment
      // name shows a different image in each skin.
      a["name"] = f.name;
      if (off.x != 0) a["x"] = q(off.x);
      if (off.y != 0) a["y"] = q(off.y);
      a["width"] = q(f.width);
      a["height"] = q(f.height);
      at[word][word] = a;
    }
    skin["attachments"] = at;
    skins.push_back(skin);
  }
  doc["skins"] = skins;
  doc["animations"] = v == View::Front ? frontAnimations() : v == View::Side ? sideAnimations() : backAnimations();
  return doc;
}

}  // namespace

// Writes one file per view, leaving unchanged files untouched. A failure throws and stops the
// loop, so files of earlier views may already be updated.
void writeSkeletons(const Model& m, const std::string& resources) {
  for (View v : kViews)
    content::writeFileIfChanged(resources + "/" + viewName(v) + ".json", skeletonFile(m, v).dump(1) + "\n");
}

}  // namespace chars
