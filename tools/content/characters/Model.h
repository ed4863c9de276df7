// What the character generator makes: for every skin of the roster, its look
// and, per view, the body parts it has and the frame each part shows.
//
// Frame names are derived here from the skin names (a character prefix, the
// body-part word of the view, and the stage tag of a power-stage skin), in a
// naming style that varies from hero to hero. Power-stage skins of one hero
// share the legs and arms of its first skin, and draw their own head and body.
#pragma once

#include "common/Draw.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace chars {

enum class View { Front, Side, Back };
inline constexpr std::array<View, 3> kViews = {View::Front, View::Side, View::Back};

enum class Part { Cape, Legs, Body, LeftArm, RightArm, Head, Hair };
inline constexpr std::array<Part, 7> kParts = {Part::Cape, Part::Legs, Part::Body, Part::LeftArm,
                                              Part::RightArm, Part::Head, Part::Hair};

/// "front", "side", "back".
const char* viewName(View v);
/// The body-part word of `part` in view `v`, or nothing when the view has no such part
/// (the side view shows no left arm).
std::optional<std::string> partWord(View v, Part part);
/// The slots of a view in draw order (back to front), "shadow" first.
std::vector<std::string> slotOrder(View v);

enum class Hair { Bald, Spiky, Mohawk, Afro, Bun, Flattop, Pompadour, Long, Cap, Bandana, Beanie,
                  Helmet, Horns, Crown, Hood, Flame };
enum class Top { Tank, Gi, Jacket, Bare, Armor, Hoodie };
enum class Build { Slim, Regular, Heavy };

struct Look {
  content::Rgb skin, top, accent, pants, glove, boots, hair, eyes;
  Hair hairStyle = Hair::Spiky;
  Top topStyle = Top::Tank;
  Build build = Build::Regular;
  bool beard = false;
  bool shades = false;
  int faceMark = 0;        ///< 0 none, 1 moustache, 2 scar, 3 freckles, 4 eye patch, 5 plaster
  int power = 0;           ///< 0 for an everyday skin, up to 5 for the sixth stage
  content::Rgb glow;       ///< the hero's power-up colour at this stage
  int emblem = 0;          ///< chest mark: 0 none, 1 star, 2 bolt, 3 ring, 4 stripe
};

/// One skin as the generator sees it.
struct SkinSpec {
  std::string name;
  int hero = 0;   ///< 1-based
  int stage = 0;  ///< first stage at which it is worn
  Look look;
  bool hasCape = false;
  bool hasHairPiece = false;
  /// The skin whose frames this skin's legs and arms show (itself, or the hero's first skin).
  std::string limbsFrom;
};

/// One frame of a view: its name, the skin that draws it, the part, and its
/// display size in content units.
struct FrameSpec {
  std::string name;
  std::string owner;  ///< skin name that draws it; empty for "shadow" and "rectangle"
  Part part = Part::Body;
  double width = 0, height = 0;
};

/// Where a skin's part sits: attachment offset from its bone, content units.
struct Placement {
  double x = 0, y = 0;
};

struct Model {
  std::vector<SkinSpec> skins;  ///< in roster order
  /// frames[view]: every frame of the view, shadow and rectangle included.
  std::map<View, std::vector<FrameSpec>> frames;
  /// attachment[view][skin][slotWord] = frame name.
  std::map<View, std::map<std::string, std::map<std::string, std::string>>> attachment;
  /// The back-view legs frame stored alone in the sixth back sheet.
  std::string loneBackLegs;

  const SkinSpec& skin(const std::string& name) const;
  const FrameSpec& frame(View v, const std::string& name) const;
};

/// Builds the whole model from the roster. Deterministic.
Model buildModel();

/// Display size of a part of a skin in a view (content units).
std::pair<double, double> partSize(View v, Part part, const Look& look);
/// Attachment offset of a part from its bone in a view (content units, y up).
Placement partOffset(View v, Part part, const Look& look);

}  // namespace chars
