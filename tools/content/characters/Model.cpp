/*
 * Turns the hero roster into the model that the sheet and skeleton writers work from. A first pass
 * gives each hero an everyday look computed from its number, then derives one skin per name by
 * raising that look to the skin's power stage. A second pass goes through the views and, for each
 * part a skin has, works out the frame name, its size and the slot it fills. It needs the finished
 * skin list, because later skins of a hero point at the limb frames of the first. Sizes and
 * offsets depend only on view, part and look, so other callers get the same answers as the frames
 * stored here.
 */
#include "Model.h"

#include "game/helpers/heroSettings.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>

namespace chars {

using content::hex;
using content::Rgb;

// The result also forms directory and sheet names, so changing a word moves the files that are
// written. The empty string is reached only by a value outside the enum.
const char* viewName(View v) {
  switch (v) {
    case View::Front: return "front";
    case View::Side: return "side";
    case View::Back: return "back";
  }
  return "";
}

// The front view has an empty prefix, giving "Head" where the others have "SideHead" and
// "BackHead". Legs, body and arms use the same word in each view that has them; the frame names
// can still be equal between views, as each view keeps its own list.
std::optional<std::string> partWord(View v, Part part) {
  const char* prefix = v == View::Side ? "Side" : v == View::Back ? "Back" : "";
  switch (part) {
    // The cape's word is the bare view name. The front needs it spelled out, since its prefix is
    // empty and the word would be too.
    case Part::Cape: return std::string(v == View::Front ? "Front" : prefix);
    case Part::Legs: return std::string("Legs");
    case Part::Body: return std::string("Body");
    case Part::LeftArm:
      if (v == View::Side) return std::nullopt;
      return std::string("LeftArm");
    case Part::RightArm: return std::string("RightArm");
    case Part::Head: return std::string(prefix) + "Head";
    case Part::Hair: return std::string(prefix) + "Hair";
  }
  return std::nullopt;
}

// The side list must leave out LeftArm, because the loop below dereferences partWord without a
// check. The side view puts the arm last so that it passes over the head, and the back view puts
// the cape after the body because it hangs towards the viewer.
std::vector<std::string> slotOrder(View v) {
  std::vector<Part> order;
  switch (v) {
    case View::Front:
      order = {Part::Cape, Part::Legs, Part::Body, Part::LeftArm, Part::RightArm, Part::Head, Part::Hair};
      break;
    case View::Side:
      order = {Part::Cape, Part::Legs, Part::Body, Part::Head, Part::Hair, Part::RightArm};
      break;
    case View::Back:
      order = {Part::Legs, Part::Body, Part::Cape, Part::LeftArm, Part::RightArm, Part::Head, Part::Hair};
      break;
  }
  std::vector<std::string> slots{"shadow"};
  for (Part p : order) slots.push_back(*partWord(v, p));
  return slots;
}

// ---------------------------------------------------------------------------
// Sizes and placements (content units; the skeleton files store four times these).

static double bodyWidth(Build b) { return b == Build::Slim ? 20 : b == Build::Heavy ? 26 : 23; }

// A head frame includes the hair style, so the box grows with it. From the front, Flame gives 22 +
// 2 by 20 + 10, so 24 by 30. A style without a case, such as Bald, keeps the base size.
static std::pair<double, double> headSize(const Look& l, View v) {
  double w = v == View::Side ? 20 : 22, h = 20;
  switch (l.hairStyle) {
    case Hair::Afro: w += 6; h += 5; break;
    case Hair::Horns: w += 8; h += 4; break;
    case Hair::Crown: h += 6; break;
    case Hair::Flame: w += 2; h += 10; break;
    case Hair::Mohawk: h += 5; break;
    case Hair::Spiky: w += 2; h += 6; break;
    case Hair::Pompadour: w += 2; h += 4; break;
    case Hair::Long: w += 2; h += 2; break;
    case Hair::Bun: h += 4; break;
    case Hair::Helmet: w += 2; h += 4; break;
    case Hair::Hood: w += 3; h += 4; break;
    case Hair::Cap: w += v == View::Side ? 3 : 2; h += 4; break;
    case Hair::Beanie: w += 2; h += 6; break;
    case Hair::Flattop: h += 5; break;
    case Hair::Bandana: w += v == View::Front ? 0 : 4; h += 3; break;
    default: break;
  }
  return {w, h};
}

// These sizes are used for the frame, its sheet space and its order when frames are dealt out, so
// a change here can alter which sheet a frame lands on.
std::pair<double, double> partSize(View v, Part part, const Look& l) {
  double bw = bodyWidth(l.build);
  bool heavy = l.build == Build::Heavy;
  switch (part) {
    case Part::Legs:
      if (v == View::Side) return {heavy ? 23.0 : 21.0, 14};
      return {bw + 1, 14};
    case Part::Body:
      // Seen from the side the torso is narrower: a regular build of 23 gives 23 * 0.62 + 1 =
      // 15.26.
      if (v == View::Side) return {bw * 0.62 + 1, heavy ? 22.0 : 21.0};
      return {bw, heavy ? 22.0 : 21.0};
    case Part::LeftArm:
    case Part::RightArm:
      if (v == View::Side) return {16, 13};
      return {heavy ? 13.0 : 12.0, 17};
    case Part::Head: return headSize(l, v);
    case Part::Hair: return {v == View::Side ? 22.0 : 26.0, 15};
    case Part::Cape:
      if (v == View::Side) return {15, 25};
      // The front cape shows further past the body than the back one: for a heavy build, 36 wide
      // against 32.
      return {bw + (v == View::Front ? 10 : 6), 25};
  }
  return {1, 1};
}

Placement partOffset(View v, Part part, const Look& l) {
  // Half the difference in body width from a regular build: 20, 23 and 26 give -1.5, 0 and 1.5. It
  // moves the arms in or out with the edge of the torso.
  double shift = l.build == Build::Slim ? -1.5 : l.build == Build::Heavy ? 1.5 : 0;
  auto [w, h] = partSize(v, part, l);
  switch (part) {
    case Part::Legs: return {0, 7};
    case Part::Body: return {0, 9};
    // Keeps the lower edge of a head 1.5 below its bone whatever the hair adds, as the offset is
    // to the centre: height 20 gives 8.5 and height 30 gives 13.5. Taller hair therefore grows
    // only upwards.
    case Part::Head: return {v == View::Side ? -1.0 : 0.0, h / 2 - 1.5};
    case Part::Hair: return {v == View::Side ? 2.0 : 0.0, 2};
    case Part::LeftArm: return {-shift, -6.5};
    case Part::RightArm:
      if (v == View::Side) return {-4.5, -4.5};
      return {shift, -6.5};
    case Part::Cape:
      if (v == View::Side) return {5, -11};
      return {0, -11};
  }
  (void)w;
  return {};
}

// ---------------------------------------------------------------------------
// Looks

namespace {

// The lengths of this and the following tables are repeated as plain numbers in the remainders of
// baseLook (16, 8, 8, 10, 6 and 14). A table that is changed in length needs its remainder changed
// with it.
const Rgb kTops[] = {hex(0xe53935), hex(0xfb8c00), hex(0xfdd835), hex(0x7cb342), hex(0x2e7d32), hex(0x00897b),
                     hex(0x00acc1), hex(0x1e88e5), hex(0x3949ab), hex(0x8e24aa), hex(0xd81b60), hex(0xf06292),
                     hex(0x795548), hex(0x455a64), hex(0xeceff1), hex(0x9c1c1c)};
const Rgb kPants[] = {hex(0x263238), hex(0x212121), hex(0x3f51b5), hex(0x8d6e63), hex(0x616161), hex(0x4e342e),
                      hex(0x1b5e20), hex(0x4a148c)};
const Rgb kGloves[] = {hex(0xd32f2f), hex(0x1565c0), hex(0x212121), hex(0xf5f5f5), hex(0xf9a825), hex(0x2e7d32),
                       hex(0xff7043), hex(0x7b1fa2)};
const Rgb kHairs[] = {hex(0x212121), hex(0x5d4037), hex(0xfbc02d), hex(0xe65100), hex(0xeeeeee), hex(0x42a5f5),
                      hex(0xec407a), hex(0x66bb6a), hex(0x7e57c2), hex(0x9e9e9e)};
const Rgb kSkins[] = {hex(0xffdbac), hex(0xf1c27d), hex(0xe0ac69), hex(0xc68642), hex(0x8d5524), hex(0x6b4226)};
// Crown and Flame are absent on purpose of the rotation: they are reached only through a named
// skin or a high power stage.
const Hair kHairCycle[] = {Hair::Spiky, Hair::Bandana, Hair::Afro, Hair::Mohawk, Hair::Cap, Hair::Bun,
                           Hair::Flattop, Hair::Beanie, Hair::Pompadour, Hair::Bald, Hair::Long, Hair::Helmet,
                           Hair::Hood, Hair::Horns};

// Everything follows from the hero number, so the same roster gives the same looks on each run.
// The colour steps share no factor with their table lengths, so neighbours differ and a whole
// table is used before it repeats. Hero 3 has i = 2: top 13, accent 5, pants 6, hair 4, the Afro
// style and a Jacket.
Look baseLook(int hero) {
  int i = hero - 1;
  Look l;
  l.top = kTops[(i * 5 + 3) % 16];
  l.accent = kTops[(i * 5 + 11) % 16];
  // The accent sits eight entries from the top in the same table, but two such colours can still
  // be close. When their channels differ by less than 0.5 in total, yellow takes over.
  if (std::abs(l.accent.r - l.top.r) + std::abs(l.accent.g - l.top.g) + std::abs(l.accent.b - l.top.b) < 0.5)
    l.accent = hex(0xfdd835);
  l.pants = kPants[(i * 3) % 8];
  l.glove = kGloves[(i * 5 + 1) % 8];
  // Four entries on from the pants in a table of eight, so boots and pants never share an entry.
  l.boots = content::darker(kPants[(i * 3 + 4) % 8], 0.2);
  l.hair = kHairs[(i * 7) % 10];
  l.skin = kSkins[(i * 5) % 6];
  l.eyes = hex(0x1a1020);
  l.hairStyle = kHairCycle[i % 14];
  // i * 4 alone would reach only styles 0, 2 and 4; i / 6 shifts the cycle by one every six
  // heroes. Hero 7 has i = 6 and gets 25 % 6 = 1, Gi. The remainders here and for the build must
  // equal the number of enumerators, or the cast yields no valid style.
  l.topStyle = static_cast<Top>((i * 4 + i / 6) % 6);
  l.build = static_cast<Build>((i * 2 + i / 3) % 3);
  l.beard = i % 7 == 3;
  l.shades = i % 9 == 5;
  // One hero in five has a mark, and the four kinds take turns: i = 1, 6, 11 and 16 give 1, 2, 3
  // and 4, then i = 21 starts again at 1.
  l.emblem = (i % 5 == 1) ? 1 + (i / 5) % 4 : 0;
  // The remainder runs from 0 to 7 but only 1 to 5 are marks, so 6 and 7 become none. The two
  // checks after that settle clashes: a moustache gives way to a beard, and an eye patch under
  // shades becomes a scar.
  l.faceMark = (i * 3 + 1) % 8;
  if (l.faceMark > 5) l.faceMark = 0;
  if (l.faceMark == 1 && l.beard) l.faceMark = 0;
  if (l.faceMark == 4 && l.shades) l.faceMark = 2;
  return l;
}

// Power-stage skins escalate from the hero's everyday look: the power-up colour
// creeps into clothes and hair, the hair gets spikier, the chest mark bigger,
// and from the third stage on the eyes glow.
Look stageLook(Look l, int hero, int stage, bool finalSkin) {
  // The look arrives by value, so the changes below stay with this skin and the hero's base look
  // can be used again for the next stage.
  auto c = heroSettings::powerupColor(hero, stage);
  l.glow = {c[0], c[1], c[2]};
  l.power = stage - 1;
  // Applies only above stage 1, so a hero with a single everyday skin stays plain. A last skin
  // worn from stage 2 goes from power 1 to 3.
  if (finalSkin && l.power > 0) l.power = std::max(l.power, 3);  // a hero's last form always blazes
  // Everyday skins leave here with only glow and power filled in; clothes and hair keep their base
  // values.
  if (l.power == 0) return l;
  double t = 0.12 * l.power;
  // The share of glow rises with power: at power 3 the top is mixed by 0.6 and the hair by 0.66,
  // at power 5 by 0.8 and 0.9.
  l.top = content::mix(l.top, l.glow, 0.3 + 0.1 * l.power);
  l.accent = content::lighter(l.glow, 0.15);
  l.hair = content::mix(l.hair, content::lighter(l.glow, 0.35), std::min(1.0, 0.3 + t));
  // Order matters: the first test turns other styles into Spiky and the second turns Spiky into
  // Flame, so a hero with an Afro is spiky at power 3 and ablaze at power 4. Crown and Horns pass
  // through both unchanged.
  if (l.power >= 2 && l.hairStyle != Hair::Crown && l.hairStyle != Hair::Horns) l.hairStyle = Hair::Spiky;
  if (l.power >= 4 && l.hairStyle == Hair::Spiky) l.hairStyle = Hair::Flame;
  // A mark the hero already has is kept. Otherwise powers 3, 4 and 5 give 1, 2 and 3.
  if (l.emblem == 0) l.emblem = 1 + l.power % 3;
  l.shades = false;
  return l;
}

// The cast to unsigned char is required: toupper is undefined for negative values, which a plain
// char can hold.
std::string capitalised(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}
std::string lowered(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Needs at least one name. The prefix starts as the whole first name and can only shrink: "kit",
// "kitII" and "kitIII" give "kit".
std::string commonPrefix(const std::vector<std::string>& names) {
  std::string p = names.front();
  for (const auto& n : names) {
    std::size_t k = 0;
    while (k < p.size() && k < n.size() && p[k] == n[k]) ++k;
    p.resize(k);
  }
  return p;
}

// Frame name of `word` for a skin: prefix, separator, word, stage tag. The
// style rotates with the hero so the catalogue mixes cases and separators.
std::string frameName(int hero, const std::string& prefix, const std::string& tag, const std::string& word) {
  // With prefix "kit", word "Head" and tag "II", heroes 1 to 5 get kit_HeadII, KitHeadII,
  // Kit_HeadII, kitheadII and kitHeadII. The tag comes last in each style.
  switch (hero % 5) {
    case 0: return prefix + word + tag;
    case 1: return prefix + "_" + word + tag;
    case 2: return capitalised(prefix) + word + tag;
    case 3: return capitalised(prefix) + "_" + word + tag;
    default: return prefix + lowered(word) + tag;
  }
}

}  // namespace

// Returns a reference into the skins vector, so it holds only until that vector changes. An
// unknown name throws.
const SkinSpec& Model::skin(const std::string& name) const {
  for (const auto& s : skins)
    if (s.name == name) return s;
  throw std::runtime_error("no skin " + name);
}

// Throws both for a view that has no frames yet and for a name the view lacks.
const FrameSpec& Model::frame(View v, const std::string& name) const {
  for (const auto& f : frames.at(v))
    if (f.name == name) return f;
  throw std::runtime_error(std::string("no frame ") + name + " in view " + viewName(v));
}

Model buildModel() {
  Model m;
  // Skins wearing a cape, and the hero-1 stages that grow a separate blazing
  // hair piece. Together they make the side view's catalogue come out exact.
  const std::set<std::string> caped = {"tuskKing", "vexaIII", "ottoOmega", "sable", "soot", "R", "saffron"};
  // Stages rather than names, because only the starter is tested against this set.
  const std::set<int> hairPieceStages = {4, 5, 6};  // of hero 1
  const std::string heavyLegsSkin = "yeti";         // its back legs sit alone in back6

  for (int hero = 1; hero <= heroSettings::heroCount(); ++hero) {
    auto names = heroSettings::heroSkins(hero);
    std::string prefix = names.size() > 1 ? commonPrefix(names) : names.front();
    Look base = baseLook(hero);
    if (hero == 1) {  // the starter: a bright, friendly everyday look
      base.top = hex(0xf4f4f4);
      base.accent = hex(0xe53935);
      base.pants = hex(0x263238);
      base.glove = hex(0xd32f2f);
      base.hair = hex(0x3e2723);
      base.skin = kSkins[1];
      base.hairStyle = Hair::Spiky;
      base.topStyle = Top::Gi;
      base.build = Build::Regular;
      base.emblem = 0;
      base.beard = base.shades = false;
      base.faceMark = 5;  // a plaster on the nose: he has been in a scrap or two
    }
    // A separate loop ahead of the one that makes the skins, so that a change triggered by one
    // name reaches all skins of that hero, including those listed before it.
    for (const auto& n : names) {
      if (n == heavyLegsSkin) base.build = Build::Heavy;
      if (n == "R") base.hairStyle = Hair::Helmet;  // the robot-ish one
    }
    for (const auto& n : names) {
      SkinSpec s;
      // the starter's stages wear their metals
      s.name = n;
      s.hero = hero;
      s.stage = heroSettings::stageOfSkin(n);
      s.look = stageLook(base, hero, s.stage, n == names.back());
      // Comes after stageLook so that the crown replaces whatever hair the stage produced.
      if (n == "tuskKing") s.look.hairStyle = Hair::Crown;
      // Replaces the top and accent that stageLook mixed. The top is the stage colour with a
      // little white, and no longer depends on the base top.
      if (hero == 1 && s.stage > 1) {
        s.look.top = content::mix(s.look.glow, hex(0xffffff), 0.12);
        s.look.accent = content::darker(s.look.glow, 0.35);
      }
      s.hasCape = caped.count(n) > 0;
      s.hasHairPiece = hero == 1 && hairPieceStages.count(s.stage) > 0;
      // For the first skin this is its own name, which is what marks it as the owner of the limbs
      // below.
      s.limbsFrom = names.front();
      m.skins.push_back(s);
    }
  }

  // Starts only when m.skins is complete: the loop holds references into it and compares their
  // addresses, and both would break if the vector grew.
  for (View v : kViews) {
    auto& frames = m.frames[v];
    auto& att = m.attachment[v];
    // These two frames have no owner, and their part is a mere filler: the drawing code picks them
    // out by name.
    frames.push_back({"shadow", "", Part::Legs, 32, 9});
    if (v == View::Front) frames.push_back({"rectangle", "", Part::Body, 16, 16});
    for (const auto& s : m.skins) {
      auto names = heroSettings::heroSkins(s.hero);
      std::string prefix = names.size() > 1 ? commonPrefix(names) : names.front();
      // The prefix is shared by all names of the hero, so the cut is always within the name. A
      // first skin equal to the prefix gets an empty tag.
      auto tagOf = [&](const std::string& skinName) { return skinName.substr(prefix.size()); };
      for (Part p : kParts) {
        auto word = partWord(v, p);
        if (!word) continue;
        if (p == Part::Cape && !s.hasCape) continue;
        if (p == Part::Hair && !s.hasHairPiece) continue;
        bool limb = p == Part::Legs || p == Part::LeftArm || p == Part::RightArm;
        const SkinSpec& owner = limb ? m.skin(s.limbsFrom) : s;
        std::string name = frameName(s.hero, prefix, tagOf(owner.name), *word);
        // An address comparison: only the skin that owns the part adds a frame. A later stage
        // skips this for legs and arms but still records the owner's frame name below, so shared
        // limbs are stored once.
        if (&owner == &s) {
          auto [w, h] = partSize(v, p, s.look);
          frames.push_back({name, s.name, p, w, h});
        }
        att[s.name][*word] = name;
      }
    }
    // Sheets index frames by name, so a repeat within a view would hide one of them. The mix of
    // naming styles makes clashes between heroes possible, and the build stops on the first.
    std::set<std::string> seen;
    for (const auto& f : frames)
      if (!seen.insert(f.name).second) throw std::runtime_error("frame name repeats: " + f.name);
  }
  // "Legs" must match the word partWord gives that part. If the skin borrows its limbs, this is
  // the frame of its hero's first skin.
  m.loneBackLegs = m.attachment[View::Back][heavyLegsSkin]["Legs"];
  return m;
}

}  // namespace chars
