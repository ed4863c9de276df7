#pragma once
// What every part of the game scene builds with: the scene's layers, the button sheets and
// the press pattern that every button follows.
#include <array>
#include <functional>
#include <vector>
#include <string>
#include <string_view>

#include "engine/Geometry.h"
#include "engine/Image.h"
#include "engine/Shapes.h"
#include "engine/Stage.h"
#include "engine/Text.h"
#include "engine/Time.h"
#include "game/helpers/SheetDescriptor.h"
#include "game/scenes/KeptMemory.h"

namespace level1 {

// The thirteen layers of one scene instance, and the content size.
struct Layers {
  Layers();
  eng::Ref<eng::Group> input, menu, game, world, arena, play, hero, enemyBack, enemyFront, score, heroSelect,
      arenaSelect, overlay;
  double W = 320, H = 480;
  // Where the world layer rests: the jolts of knock-outs and the power-up's shake return to it.
  eng::Point worldRest{0, 0};
};

// A plain rectangle of that size centred at (0, 0).
eng::Ref<eng::Rect> newRect(double width, double height);
// A round-ended button face in the menus' style (a dark ink rim, a light band on top), w x h
// centred at (x, y): a decoration drawn over a plain answer or overlay rectangle.
eng::Ref<eng::Group> pill(std::string_view name, double x, double y, double w, double h, eng::Color colour);
// A text in the scene's font, named for the dump.
eng::Ref<eng::Text> makeText(std::string_view name, std::string_view text, double x, double y, double size,
                             eng::Color colour);

// The buttons and punches sheets, and the pieces made from them.
class Sheets {
 public:
  Sheets();
  // A frame of the buttons sheet by name (an empty image when it is missing).
  eng::Ref<eng::Image> buttonImage(std::string_view frame) const;
  // A round button (dump name "ui.<field>") and a face drawn on one.
  eng::Ref<eng::Image> button(std::string_view field, std::string_view myName, double x, double y) const;
  eng::Ref<eng::Image> face(std::string_view field, std::string_view frame, double x, double y) const;
  // The press highlight: a black round button shown at 0.2 over the pressed one.
  eng::Ref<eng::Image> highlight(std::string_view field, double x, double y) const;
  const eng::Ref<eng::ImageSheet>& punches() const { return punchSheet_; }

 private:
  eng::Ref<eng::ImageSheet> punchSheet_, buttonSheet_;
  std::shared_ptr<const SheetDescriptor> punchFrames_, buttonFrames_;
};

// The press pattern of every button: focus on "began", a slide off the bounds voids the
// press, "ended" or "cancelled" runs the action and logs it. The action returns whether it
// ran; the highlight goes back to 0 after it. Returns true (the touch is consumed).
class Press {
 public:
  using Action = std::function<bool(eng::DisplayObject& button)>;
  Press() { focused_.reserve(8); }
  bool operator()(eng::TouchEvent& e, const eng::Ref<eng::Image>& highlight, const Action& action);

 private:
  // Buttons whose press is live: a finger or two at a time, in storage kept from press to press.
  KeptRoom<std::vector<const eng::DisplayObject*>, Press, 8> focused_;
};

bool swallowTouch(eng::TouchEvent&);

// Replay: the reload scene, which enters a fresh instance of the game scene after a fade.
void reloadGameScene();

// A rim round a text where it sits on the arena: copies of it in a dark colour, nudged a
// little each way and drawn just under it, following its place, size, opacity and words
// frame by frame. The copies are decorations (no dump, no bounds, no touches); following costs
// no allocation unless the words change.
class TextRim : public KeptMemory<TextRim, 96> {
 public:
  TextRim() = default;
  TextRim(eng::Ref<eng::Text> text, eng::Color colour, double width = 1.5, double alphaScale = 1);
  TextRim(const TextRim&) = delete;
  TextRim& operator=(const TextRim&) = delete;
  ~TextRim();
  // The copies catch up now (the per-frame listener does it every frame).
  void follow();

 private:
  static constexpr size_t kCopies = 8;
  eng::Ref<eng::Text> text_;
  std::array<eng::Ref<eng::Text>, kCopies> copies_;
  std::array<eng::Point, kCopies> offsets_;
  double alphaScale_ = 1;
  eng::Subscription tick_;
};

}  // namespace level1
