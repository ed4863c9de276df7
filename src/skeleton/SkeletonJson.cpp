/*
 * Turns skeleton JSON text into a SkeletonData, or into an error message when the content does not
 * fit. One reader fills a fresh data object in a fixed order, because later sections name earlier
 * ones by index and the timelines' property ids are offsets built from the counts read before.
 * Problems found deep inside the reading are thrown and caught at the entry function, which hands
 * out the data only after a complete read. Unknown slot and bone timelines are counted instead of
 * refused, and end up as log lines. Reading from a path loads the whole text first and then takes
 * the same route.
 */
#include "skeleton/SkeletonJson.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "skeleton/AttachmentJson.h"
#include "skeleton/ConstraintJson.h"
#include "skeleton/EventJson.h"
#include "skeleton/VertexTimelines.h"
#include "skeleton/JsonRead.h"

namespace skel {

using namespace jsonread;

namespace {

// Matches the name exactly, case included. It serves both a bone's setup mode and the keys of
// inherit timelines, with `where` opening the message. Nothing is returned after fail(), so fail()
// has to leave by throwing.
Inherit inheritMode(const std::string& name, const std::string& where) {
  if (name == "normal") return Inherit::Normal;
  if (name == "onlyTranslation") return Inherit::OnlyTranslation;
  if (name == "noRotationOrReflection") return Inherit::NoRotationOrReflection;
  if (name == "noScale") return Inherit::NoScale;
  if (name == "noScaleOrReflection") return Inherit::NoScaleOrReflection;
  fail(where + " has unknown inherit mode \"" + name + "\"");
}

// Serves one load: indices come from the current sizes of the vectors in the data, so it has to
// start with an empty SkeletonData. The names of bones and slots are resolved to indices as they
// are met, which is why the sections must be read in the order read() uses.
class Reader {
 public:
  Reader(SkeletonData& data, float scale) : d_(data), scale_(scale) {}

  void read(const json& root);
  // Features that were skipped, with how often, for one log line each.
  std::map<std::string, int> skipped;

 private:
  void readBones(const json& bones);
  void readSlots(const json& slots);
  void readSkin(const json& skin, const std::string& name, const json* attachments = nullptr);
  void readAnimation(const json& map, const std::string& name);
  void readCurveTimeline(const json& keys, Timeline& t, const char* const* fields, int valueCount,
                         float defaultValue, float scale, bool colour = false);
  float maxKeyTime(const json& v, int depth = 0) const;
  // Adds up under the message text, so the same kind of timeline met in ten animations gives one
  // entry with the count 10.
  void skip(const std::string& what, int count = 1) { skipped[what] += count; }
  int boneIndex(const std::string& name, const std::string& where) const;
  int slotIndex(const std::string& name, const std::string& where) const;

  SkeletonData& d_;
  int inheritBase_ = 0;  // property id of bone 0's inherit mode
  float scale_;
  // Has to stay declared after d_, scale_ and skipped: members are initialised in declaration
  // order, and this initialiser uses all three.
  AttachmentReader attachments_{d_, scale_, skipped};
};

int Reader::boneIndex(const std::string& name, const std::string& where) const {
  if (const BoneData* b = d_.findBone(name)) return b->index;
  fail(where + " names unknown bone \"" + name + "\"");
}

int Reader::slotIndex(const std::string& name, const std::string& where) const {
  if (const SlotData* s = d_.findSlot(name)) return s->index;
  fail(where + " names unknown slot \"" + name + "\"");
}

// The order of the steps matters. Slots look up bones, skins look up slots and are given the
// constraints read so far, and animations refer to all of them. The property ids also need each
// count to be final before the next range starts behind it.
void Reader::read(const json& root) {
  if (!root.is_object()) fail("the top level is not an object");
  if (const json* sk = member(root, "skeleton")) {
    if (!sk->is_object()) fail("\"skeleton\" is not an object");
    d_.version = str(*sk, "spine");
    d_.x = num(*sk, "x", 0) * scale_;
    d_.y = num(*sk, "y", 0) * scale_;
    d_.width = num(*sk, "width", 0) * scale_;
    d_.height = num(*sk, "height", 0) * scale_;
    // Scaled along with the lengths, its default included: with a scale of 0.5 and no entry in the
    // file it becomes 50.
    d_.referenceScale = num(*sk, "referenceScale", 100) * scale_;
  }
  const json* bones = member(root, "bones");
  if (!bones || !bones->is_array() || bones->empty()) fail("no bones");
  readBones(*bones);
  if (const json* slots = member(root, "slots")) readSlots(*slots);
  readConstraints(root, d_, scale_, [this](const std::string& what, int count) { skip(what, count); });
  // Bones (7 each), slots (3 each), the draw order, then the constraints' properties.
  d_.propertyCount = static_cast<int>(d_.bones.size() * 7 + d_.slots.size() * 3 + 1);
  d_.propertyCount += constraintPropertyCount(d_);
  attachments_.firstPropertyId = d_.propertyCount;
  if (const json* skins = member(root, "skins")) {
    if (skins->is_array()) {
      for (const json& s : *skins) {
        if (!s.is_object()) fail("a skin is not an object");
        std::string name = str(s, "name");
        if (name.empty()) fail("a skin has no name");
        readSkin(s, name);
      }
    } else if (skins->is_object()) {  // the older form: skins by name
      for (auto it = skins->begin(); it != skins->end(); ++it) {
        // In this form the value under the skin's name is already the map of slots, so it is
        // passed on separately. The empty object stands in for the skin's own entry, where no
        // bones or constraints are then found.
        static const json none = json::object();
        readSkin(none, it.key(), &it.value());
      }
    } else {
      fail("\"skins\" is neither an array nor an object");
    }
  }
  // Waits until all skins have been read, and comes before the attachments' property ids are
  // counted into the total.
  attachments_.resolveLinkedMeshes();
  d_.propertyCount += attachments_.propertyIds();
  // The ids for inherit modes are a range of their own behind the attachments' ids, not part of
  // the 7 per bone. It must be set before the first animation is read, since inherit timelines add
  // the bone index to it.
  inheritBase_ = d_.propertyCount;  // one per bone: its inherit mode
  d_.propertyCount += static_cast<int>(d_.bones.size());
  readEvents(root, d_);
  if (const json* anims = member(root, "animations")) {
    if (!anims->is_object()) fail("\"animations\" is not an object");
    for (auto it = anims->begin(); it != anims->end(); ++it) {
      if (!it.value().is_object()) fail("animation \"" + it.key() + "\" is not an object");
      readAnimation(it.value(), it.key());
    }
  }
  // Brings the flags of each animation to the final property count. Flags already set are kept and
  // added ones are false.
  for (auto& a : d_.animations) a->keyed.resize(d_.propertyCount, false);
}

// A bone is appended only once it is complete, and a parent is looked up among the bones already
// appended. So a parent has to stand before its children in the file, a bone cannot name itself,
// and a parent's index is smaller than its child's. The first bone finds no parent to name and
// must therefore be the root.
void Reader::readBones(const json& bones) {
  for (const json& b : bones) {
    if (!b.is_object()) fail("a bone is not an object");
    BoneData bd;
    bd.index = static_cast<int>(d_.bones.size());
    bd.name = str(b, "name");
    if (bd.name.empty()) fail("bone " + std::to_string(bd.index) + " has no name");
    if (d_.findBone(bd.name)) fail("bone \"" + bd.name + "\" appears twice");
    std::string parent = str(b, "parent");
    if (!parent.empty()) {
      const BoneData* p = d_.findBone(parent);
      if (!p) fail("bone \"" + bd.name + "\" names unknown parent \"" + parent + "\"");
      bd.parent = p->index;
    } else if (bd.index > 0) {
      fail("bone \"" + bd.name + "\" has no parent; only the first bone may be the root");
    }
    // Only lengths and positions take the scale factor; angles, shears and scale factors are kept
    // as the file gives them.
    bd.length = num(b, "length", 0) * scale_;
    bd.x = num(b, "x", 0) * scale_;
    bd.y = num(b, "y", 0) * scale_;
    bd.rotation = num(b, "rotation", 0);
    bd.scaleX = num(b, "scaleX", 1);
    bd.scaleY = num(b, "scaleY", 1);
    bd.shearX = num(b, "shearX", 0);
    bd.shearY = num(b, "shearY", 0);
    // The mode may stand under "inherit" or under "transform". "inherit" wins when both are there,
    // and with neither the bone inherits normally.
    bd.inherit = inheritMode(str(b, "inherit", str(b, "transform", "normal")), "bone \"" + bd.name + "\"");
    // A value that is not a boolean makes the JSON library throw here, which readSkeletonJson()
    // turns into a load error.
    bd.skinRequired = b.value("skin", false);
    d_.bones.push_back(std::move(bd));
  }
}

void Reader::readSlots(const json& slots) {
  if (!slots.is_array()) fail("\"slots\" is not an array");
  for (const json& s : slots) {
    if (!s.is_object()) fail("a slot is not an object");
    SlotData sd;
    sd.index = static_cast<int>(d_.slots.size());
    sd.name = str(s, "name");
    if (sd.name.empty()) fail("slot " + std::to_string(sd.index) + " has no name");
    if (d_.findSlot(sd.name)) fail("slot \"" + sd.name + "\" appears twice");
    // Resolved at once, so the bones must have been read before; an unknown or missing bone name
    // ends the load.
    sd.bone = boneIndex(str(s, "bone"), "slot \"" + sd.name + "\"");
    if (const json* c = member(s, "color")) {
      if (!c->is_string()) fail("slot \"" + sd.name + "\" colour is not a string");
      sd.color = parseColor(c->get<std::string>(), true);
    }
    if (const json* dark = member(s, "dark")) {
      if (!dark->is_string()) fail("slot \"" + sd.name + "\" dark colour is not a string");
      sd.dark = parseColor(dark->get<std::string>(), false);
      // Kept as a flag of its own because black, the default of `dark`, is also a colour a file
      // may give.
      sd.hasDark = true;
    }
    if (const json* a = member(s, "attachment")) {
      if (!a->is_string()) fail("slot \"" + sd.name + "\" attachment is not a string");
      sd.hasAttachment = true;
      sd.attachmentName = a->get<std::string>();
    }
    std::string blend = str(s, "blend", "normal");
    if (blend == "additive") sd.blend = BlendMode::Additive;
    else if (blend == "multiply") sd.blend = BlendMode::Multiply;
    else if (blend == "screen") sd.blend = BlendMode::Screen;
    else sd.blend = BlendMode::Normal;
    d_.slots.push_back(std::move(sd));
  }
}

// `attachments`, when given, replaces the skin's own "attachments" entry. The skin gets one map
// per slot, so the slots must be complete by now. Each slot named here must exist, while slots the
// skin does not mention keep an empty map.
void Reader::readSkin(const json& s, const std::string& name, const json* attachments) {
  auto skin = std::make_unique<Skin>(name, static_cast<int>(d_.slots.size()));
  readSkinConstraints(s, *skin, d_);
  if (const json* atts = attachments ? attachments : member(s, "attachments")) {
    if (!atts->is_object()) fail("skin \"" + name + "\" attachments are not an object");
    for (auto sl = atts->begin(); sl != atts->end(); ++sl) {
      int slot = slotIndex(sl.key(), "skin \"" + name + "\"");
      if (!sl.value().is_object()) fail("skin \"" + name + "\" slot \"" + sl.key() + "\" is not an object");
      for (auto at = sl.value().begin(); at != sl.value().end(); ++at) {
        if (!at.value().is_object())
          fail("skin \"" + name + "\" attachment \"" + at.key() + "\" is not an object");
        auto a = attachments_.read(at.value(), at.key(), name, slot,
                                   "skin \"" + name + "\" attachment \"" + at.key() + "\"");
        // The reader may give nothing for an entry; the key is then left out of the skin and the
        // load goes on.
        if (a) skin->add(slot, at.key(), std::move(a));
      }
    }
  }
  // The default skin is kept apart from the named ones, so it does not appear in d_.skins.
  if (name == "default") d_.defaultSkin = std::move(skin);
  else d_.skins.push_back(std::move(skin));
}

// The latest key time in a skipped timeline's keys. Keys sit at most a few levels down
// (skin, slot, attachment, timeline), so nothing deeper is looked at: a deeply nested
// value in a broken file must not exhaust the stack.
float Reader::maxKeyTime(const json& v, int depth) const {
  // Gives 0 when no key has a time, so the result can be passed to std::max with the duration as
  // it is. For {"a": [{"time": 0.5}, {"time": 2}]} the object leads to the array one level down,
  // and the result is 2.
  constexpr int kMaxDepth = 8;
  float t = 0;
  if (depth > kMaxDepth) return t;
  if (v.is_array()) {
    for (const json& k : v) {
      // An object with a numeric time counts as a key and is not searched further; other arrays
      // and objects are descended into.
      if (k.is_object() && k.contains("time") && k["time"].is_number()) t = std::max(t, k["time"].get<float>());
      else if (k.is_array() || k.is_object()) t = std::max(t, maxKeyTime(k, depth + 1));
    }
  } else if (v.is_object()) {
    for (const auto& item : v) t = std::max(t, maxKeyTime(item, depth + 1));
  }
  return t;
}

// Keys with `valueCount` named values (or "value"), or a colour when `colour` is set.
void Reader::readCurveTimeline(const json& keys, Timeline& t, const char* const* fields, int valueCount,
                               float defaultValue, float scale, bool colour) {
  // The same factor goes to readCurves() for each value and is applied to the key values below, so
  // the curves and the values they join stay in one unit. Colours are not scaled and pass null.
  const float curveScale[kMaxValues] = {scale, scale, scale, scale, scale, scale, scale, scale};
  readCurves(keys, t, valueCount, colour ? nullptr : curveScale, [&](const json& k, float* out) {
    // For colours `valueCount` decides the form: 4 reads and writes an alpha, 3 leaves it out.
    // `fields` is not touched on this path, so callers may pass null. A key without a colour
    // counts as opaque white.
    if (colour) {
      Color c = parseColor(str(k, "color", valueCount == 3 ? "ffffff" : "ffffffff"), valueCount == 4);
      out[0] = c.r, out[1] = c.g, out[2] = c.b;
      if (valueCount == 4) out[3] = c.a;
      return;
    }
    for (int v = 0; v < valueCount; ++v) out[v] = num(k, fields[v], defaultValue) * scale;
  });
}

// Builds the whole animation before adding it to the data. Each timeline gets its target index and
// the ids of the properties it changes, then is moved into the animation by finishTimeline().
void Reader::readAnimation(const json& map, const std::string& name) {
  auto anim = std::make_unique<Animation>();
  anim->name = name;
  anim->keyed.assign(d_.propertyCount, false);
  // A slot's three ids are its attachment, its colour and its alpha, in that order. With 2 bones,
  // slot 1 has 14 + 3 = 17 for the attachment, 18 for the colour and 19 for the alpha.
  const int boneBase = 0, slotBase = static_cast<int>(d_.bones.size()) * 7;
  const std::string where = "animation \"" + name + "\"";

  if (const json* slots = member(map, "slots")) {
    for (auto sl = slots->begin(); sl != slots->end(); ++sl) {
      int slot = slotIndex(sl.key(), where);
      for (auto tl = sl.value().begin(); tl != sl.value().end(); ++tl) {
        const json& keys = tl.value();
        const std::string& type = tl.key();
        // Something without keys is passed over without being counted as skipped and without
        // affecting the duration.
        if (!keys.is_array() || keys.empty()) continue;
        Timeline t;
        t.target = slot;
        if (type == "attachment") {
          t.type = TimelineType::Attachment;
          t.begin(static_cast<int>(keys.size()), 0);
          t.names.resize(keys.size());
          for (size_t i = 0; i < keys.size(); ++i) {
            t.frames[i] = num(keys[i], "time", 0);
            // A key without a name leaves its entry an empty string.
            if (const json* n = member(keys[i], "name")) t.names[i] = n->get<std::string>();
          }
          t.propertyIds[0] = slotBase + slot * 3;
        } else if (type == "rgba" || type == "rgb" || type == "alpha") {
          static const char* const value[] = {"value"};
          if (type == "rgba") {
            t.type = TimelineType::RGBA;
            readCurveTimeline(keys, t, nullptr, 4, 0, 1, true);
            // Claims both the colour and the alpha id, so it overlaps with separate rgb and alpha
            // timelines of the same slot, which claim one each.
            t.propertyIds[0] = slotBase + slot * 3 + 1;
            t.propertyIds[1] = slotBase + slot * 3 + 2;
            t.propertyCount = 2;
          } else if (type == "rgb") {
            t.type = TimelineType::RGB;
            readCurveTimeline(keys, t, nullptr, 3, 0, 1, true);
            t.propertyIds[0] = slotBase + slot * 3 + 1;
          } else {
            t.type = TimelineType::Alpha;
            readCurveTimeline(keys, t, value, 1, 0, 1);
            t.propertyIds[0] = slotBase + slot * 3 + 2;
          }
        } else if (type == "rgba2" || type == "rgb2") {
          readTwoColorTimeline(keys, t, type == "rgba2");
          // Shares the ids of the one-colour timelines; the dark colour has no id of its own.
          t.propertyIds[0] = slotBase + slot * 3 + 1;
          if (type == "rgba2") {
            t.propertyIds[1] = slotBase + slot * 3 + 2;
            t.propertyCount = 2;
          }
        } else {
          skip("slot timelines \"" + type + "\"");
          // The keys are dropped but their latest time still counts, so the animation does not
          // become shorter because one of its timelines is unsupported.
          anim->duration = std::max(anim->duration, maxKeyTime(keys));
          continue;
        }
        finishTimeline(*anim, std::move(t));
      }
    }
  }

  if (const json* bones = member(map, "bones")) {
    for (auto bo = bones->begin(); bo != bones->end(); ++bo) {
      int bone = boneIndex(bo.key(), where);
      for (auto tl = bo.value().begin(); tl != bo.value().end(); ++tl) {
        const json& keys = tl.value();
        const std::string& type = tl.key();
        if (!keys.is_array() || keys.empty()) continue;
        static const char* const value[] = {"value"};
        static const char* const xy[] = {"x", "y"};
        Timeline t;
        t.target = bone;
        int base = boneBase + bone * 7;
        // `def` is the value a key takes when it leaves a field out: 1 for scales, 0 for the
        // others. `scaled` marks lengths, and `prop` is the offset among the bone's 7 ids. A kind
        // with two values also claims the next offset, so for bone 2 "translate" has 15 and 16,
        // and "translatey" has 16 as well.
        struct Kind { const char* name; TimelineType type; int values; float def; bool scaled; int prop; };
        static const Kind kinds[] = {
            {"rotate", TimelineType::Rotate, 1, 0, false, 0},
            {"translate", TimelineType::Translate, 2, 0, true, 1},
            {"translatex", TimelineType::TranslateX, 1, 0, true, 1},
            {"translatey", TimelineType::TranslateY, 1, 0, true, 2},
            {"scale", TimelineType::Scale, 2, 1, false, 3},
            {"scalex", TimelineType::ScaleX, 1, 1, false, 3},
            {"scaley", TimelineType::ScaleY, 1, 1, false, 4},
            {"shear", TimelineType::Shear, 2, 0, false, 5},
            {"shearx", TimelineType::ShearX, 1, 0, false, 5},
            {"sheary", TimelineType::ShearY, 1, 0, false, 6},
        };
        const Kind* kind = nullptr;
        for (const Kind& k : kinds)
          if (type == k.name) kind = &k;
        // Handled before the check for an unknown kind, because it is not in the table: its keys
        // hold a mode and no numbers to interpolate.
        if (type == "inherit") {
          t.type = TimelineType::Inherit;
          const int n = static_cast<int>(keys.size());
          t.begin(n, 0);
          t.inherits.resize(n);
          // Starts below any time a file is likely to hold, so the first key passes. Later keys
          // may repeat a time but not go back.
          float last = -FLT_MAX;
          for (int f = 0; f < n; ++f) {
            const json& k = keys[f];
            if (!k.is_object()) fail(where + " has an inherit key that is not an object");
            const float time = num(k, "time", 0);
            if (time < last) fail(where + " has inherit keys out of time order");
            last = time;
            t.frames[f] = time;
            t.inherits[f] = static_cast<int>(inheritMode(str(k, "inherit", "normal"), where));
          }
          t.propertyIds[0] = inheritBase_ + bone;
          finishTimeline(*anim, std::move(t));
          continue;
        }
        if (!kind) {
          skip("bone timelines \"" + type + "\"");
          anim->duration = std::max(anim->duration, maxKeyTime(keys));
          continue;
        }
        t.type = kind->type;
        readCurveTimeline(keys, t, kind->values == 2 ? xy : value, kind->values, kind->def,
                          kind->scaled ? scale_ : 1.f);
        t.propertyIds[0] = base + kind->prop;
        if (kind->values == 2) {
          t.propertyIds[1] = base + kind->prop + 1;
          t.propertyCount = 2;
        }
        finishTimeline(*anim, std::move(t));
      }
    }
  }

  if (const json* v = member(map, "attachments")) attachments_.readTimelines(*v, *anim, where);
  readConstraintTimelines(map, *anim, d_, scale_);
  if (const json* v = member(map, "events")) readEventTimeline(*v, *anim, d_, where);

  // Each key that has offsets is expanded into a full list giving the slot index at each drawing
  // position, so playback needs no knowledge of the offsets.
  if (const json* order = member(map, "drawOrder"); order && order->is_array() && !order->empty()) {
    Timeline t;
    t.type = TimelineType::DrawOrder;
    const int slotCount = static_cast<int>(d_.slots.size());
    t.begin(static_cast<int>(order->size()), 0);
    t.drawOrders.resize(order->size());
    for (size_t f = 0; f < order->size(); ++f) {
      const json& key = (*order)[f];
      t.frames[f] = num(key, "time", 0);
      const json* offsets = member(key, "offsets");
      // A key without offsets keeps an empty list, which tells it apart from a key that spells out
      // an order.
      if (!offsets) continue;
      if (!offsets->is_array() || static_cast<int>(offsets->size()) > slotCount) fail(where + " has bad draw order offsets");
      // -1 marks a position not yet taken. With 4 slots and slot 0 moved by 2, position 2 gets
      // slot 0 and the unchanged slots are 1, 2, 3. Filling the free positions from the back then
      // gives 1, 2, 0, 3.
      std::vector<int> drawOrder(slotCount, -1);
      std::vector<int> unchanged(slotCount - offsets->size());
      int original = 0, unchangedAt = 0;
      for (const json& o : *offsets) {
        int s = slotIndex(str(o, "slot"), where + " draw order");
        if (s < original) fail(where + " has draw order offsets out of slot order");
        while (original != s) unchanged[unchangedAt++] = original++;
        // `original` equals the slot's index here, so the offset counts from the slot's setup
        // position. Two slots sent to the same position end the load.
        int place = original + integer(o, "offset", 0, -slotCount, slotCount);
        if (place < 0 || place >= slotCount || drawOrder[place] != -1) fail(where + " has a draw order offset out of range");
        drawOrder[place] = original++;
      }
      while (original < slotCount) {
        if (unchangedAt >= static_cast<int>(unchanged.size())) fail(where + " has bad draw order offsets");
        unchanged[unchangedAt++] = original++;
      }
      // Runs backwards with `unchangedAt` counting down, so the slots without an offset keep their
      // order among themselves.
      for (int i = slotCount - 1; i >= 0; --i)
        if (drawOrder[i] == -1) drawOrder[i] = unchanged[--unchangedAt];
      t.drawOrders[f] = std::move(drawOrder);
    }
    t.propertyIds[0] = static_cast<int>(d_.bones.size() * 7 + d_.slots.size() * 3);
    finishTimeline(*anim, std::move(t));
  }

  d_.animations.push_back(std::move(anim));
}

// Cuts at either kind of slash, whichever comes last. It shortens the name for log lines only;
// error messages carry the name in full.
std::string baseName(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// result.data is set on the last step only, so a failed load returns an error and no half-filled
// skeleton.
LoadResult readSkeletonJson(std::string_view text, const std::string& name, float scale, const LogFn& log) {
  LoadResult result;
  // The last argument turns off the parser's exceptions; broken text gives a discarded value,
  // which is checked next.
  json root = json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded()) {
    result.error = name + ": not valid JSON";
    return result;
  }
  auto data = std::make_shared<SkeletonData>();
  data->file = name;
  Reader reader(*data, scale);
  try {
    reader.read(root);
  } catch (const LoadError& e) {
    result.error = name + ": " + e.what();
    return result;
  } catch (const json::exception& e) {
    result.error = name + ": unexpected value (" + std::string(e.what()) + ")";
    return result;
  }
  if (log)
    for (const auto& [what, count] : reader.skipped)
      log(baseName(name) + ": skipped " + what + " (" + std::to_string(count) + "), not supported");
  result.data = std::move(data);
  return result;
}

// Gives nothing only when the file cannot be opened; an empty file gives an empty string. Binary
// mode keeps the bytes as they are, line ends included.
std::optional<std::string> readFileText(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return std::nullopt;
  // At once where the size is known (on the page each read is a call out to the file system's
  // JavaScript), then in blocks for anything the size did not tell.
  std::string text;
  if (std::fseek(in, 0, SEEK_END) == 0) {
    const long size = std::ftell(in);
    // When the size is unknown or zero the string stays empty, and the block loop below reads
    // whatever there is.
    if (size > 0) text.resize(static_cast<size_t>(size));
    std::rewind(in);
  }
  // Cuts the string to what was really read, so a file shorter than its reported size leaves no
  // zero bytes at the end.
  text.resize(text.empty() ? 0 : std::fread(text.data(), 1, text.size(), in));
  char block[1 << 14];
  for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) text.append(block, n);
  std::fclose(in);
  return text;
}

LoadResult readSkeletonFile(const std::string& path, float scale, const LogFn& log, const std::string& name) {
  // `name` only changes how messages and the loaded data refer to the file; the file itself is
  // always opened by `path`.
  const std::string label = name.empty() ? path : name;
  auto text = readFileText(path);
  if (!text) {
    LoadResult r;
    r.error = label + ": cannot be read";
    return r;
  }
  return readSkeletonJson(*text, label, scale, log);
}

}  // namespace skel
