/*
 * Supplies the layers, sheet images and press handling that the scene's parts build with. Sheets
 * loads each sheet with its descriptor once and cuts named frames from it, and button(), face()
 * and highlight() all go through buttonImage(). Press follows a touch from its start to its end
 * and runs the button's action if the touch has not left the button.
 */
#include "game/scenes/SceneKit.h"

#include "engine/Display.h"
#include "engine/EventLog.h"

namespace level1 {

using namespace eng;

namespace {

// An image sheet cut by the descriptor of the same name in "images".
Ref<ImageSheet> sheetOf(const std::string& name, std::shared_ptr<const SheetDescriptor>& descriptor) {
  // The descriptor is handed back to the caller as well, since buttonImage() needs it later to
  // find frames by name. On failure both stay null.
  descriptor = SheetDescriptor::load("images", name);
  if (!descriptor) return nullptr;
  return ImageSheet::create("images/" + name + ".png", descriptor->getSheet());
}

}  // namespace

// Only creates the groups; none is put into another here. W and H take the engine's content size
// in place of the header's defaults.
Layers::Layers()
    : input(Group::create("inputLayer")),
      menu(Group::create("menuLayer")),
      game(Group::create("gameLayer")),
      world(Group::create("worldLayer")),
      arena(Group::create("arenaLayer")),
      play(Group::create("playLayer")),
      hero(Group::create("heroLayer")),
      enemyBack(Group::create("enemyBackLayer")),
      enemyFront(Group::create("enemyFrontLayer")),
      score(Group::create("scoreLayer")),
      heroSelect(Group::create("heroSelectLayer")),
      arenaSelect(Group::create("arenaSelectLayer")),
      overlay(Group::create("overlayLayer")),
      W(contentWidth()),
      H(contentHeight()) {}

Ref<Rect> newRect(double width, double height) { return Rect::create(0, 0, width, height); }

Ref<Text> makeText(std::string_view name, const std::string& text, double x, double y, double size, Color colour) {
  auto t = Text::create(text, x, y, "ArcadeClassic", size);
  t->fill = colour;
  t->name = std::string(name);
  return t;
}

bool swallowTouch(TouchEvent&) { return true; }

Sheets::Sheets() {
  punchSheet_ = sheetOf("punches", punchFrames_);
  buttonSheet_ = sheetOf("buttons", buttonFrames_);
}

Ref<Image> Sheets::buttonImage(std::string_view frame) const {
  std::optional<int> n = buttonFrames_ ? buttonFrames_->getFrameIndex(frame) : std::nullopt;
  if (!buttonSheet_ || !n) {
    console("level1: the buttons sheet has no frame \"" + std::string(frame) + "\"");
    // button() and face() set fields on the result unchecked, so a missing frame is logged and
    // gives an empty image instead of null.
    return Image::create(std::string{});
  }
  return Image::create(buttonSheet_, *n);
}

Ref<Image> Sheets::button(std::string_view field, std::string_view myName, double x, double y) const {
  auto b = buttonImage("bigCircle@4x");
  b->x = x;
  b->y = y;
  b->xScale = b->yScale = 1.2;
  b->myName = std::string(myName);
  b->name = "ui." + std::string(field);
  return b;
}

Ref<Image> Sheets::face(std::string_view field, std::string_view frame, double x, double y) const {
  auto f = buttonImage(frame);
  f->x = x;
  f->y = y;
  f->name = "ui." + std::string(field);
  return f;
}

Ref<Image> Sheets::highlight(std::string_view field, double x, double y) const {
  // Built by button(), so it has the same frame and 1.2 scale and covers a round button exactly
  // once Press moves it there.
  auto h = button(field, "", x, y);
  h->fill = Color{0, 0, 0, 1};
  h->alpha = 0;
  return h;
}

bool Press::operator()(TouchEvent& e, const Ref<Image>& highlight, const Action& action) {
  DisplayObject* button = e.target;
  if (!button) return true;
  // Read before the switch, so it tells whether this button's press was live before the event.
  const bool isFocus = focused_.count(button) > 0;
  switch (e.phase) {
    case TouchPhase::Began:
      stage().setFocus(button, e.id);
      focused_.insert(button);
      if (highlight) {
        highlight->x = button->x;
        highlight->y = button->y;
        highlight->alpha = 0.2;
      }
      break;
    case TouchPhase::Moved:
      if (isFocus) {
        Bounds b = button->contentBounds();
        // A touch exactly on the edge still counts as inside.
        if (e.x < b.xMin || e.x > b.xMax || e.y < b.yMin || e.y > b.yMax) {
          stage().setFocus(nullptr, e.id);
          // Once erased, the press is dead: sliding back does not revive it, and the release finds
          // isFocus false.
          focused_.erase(button);
          if (highlight) highlight->alpha = 0;
        }
      }
      break;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
      if (isFocus) {
        stage().setFocus(nullptr, e.id);
        // Focus and entry go before the action, so an action that removes the button leaves no
        // stale pointer in the set.
        focused_.erase(button);
        // Copied first, so the event below needs nothing from the button after the action.
        std::string name = button->myName;
        bool ran = action(*button);
        events().emit("action", {{"name", name}, {"ran", ran}});
        if (highlight) highlight->alpha = 0;
      }
      break;
  }
  return true;
}

}  // namespace level1
