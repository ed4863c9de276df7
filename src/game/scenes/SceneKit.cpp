/*
 * Supplies the pieces the game scene's parts are built from: the layer groups, images cut from
 * shared sheets, capsule faces, rimmed text and the press handling of buttons. Sheets makes the
 * buttons and their highlights, and Press later moves and fades those highlights as touches
 * arrive. TextRim keeps its copies in step with a text by checking it every frame. Cut sheets and
 * scratch buffers are static, so they outlive any one scene instance.
 */
#include "game/scenes/SceneKit.h"

#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Scene.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace level1 {

using namespace eng;

namespace {

// An image sheet cut by the descriptor of the same name in "images": cut once, and shared by
// every instance of the scene while the picture and its descriptor stay the same.
Ref<ImageSheet> sheetOf(const std::string& name, std::shared_ptr<const SheetDescriptor>& descriptor) {
  // The descriptor goes back to the caller as well, which needs it to look up frames by name.
  descriptor = SheetDescriptor::load("images", name);
  if (!descriptor) return nullptr;
  struct Cut {
    std::shared_ptr<const SheetDescriptor> descriptor;
    Ref<ImageSheet> sheet;
  };
  static std::map<std::string, Cut, std::less<>> cuts;
  static std::string file;
  file.assign("images/").append(name).append(".png");
  Ref<Texture> texture = Texture::load(file);
  // A cached cut counts only while both the descriptor and the texture are the very same objects;
  // if either was loaded anew, the sheet is cut again and replaces the entry.
  if (auto it = cuts.find(name); it != cuts.end() && it->second.descriptor == descriptor && it->second.sheet &&
                                 it->second.sheet->texture() == texture)
    return it->second.sheet;
  auto sheet = ImageSheet::create(file, descriptor->getSheet());
  cuts[name] = {descriptor, sheet};
  return sheet;
}

}  // namespace

Layers::Layers() : W(contentWidth()), H(contentHeight()) {
  // Each layer by its dump name, with room for what the busiest screens put in it (the shops'
  // confetti and rims, the dialogs, the score screen): a layer made afresh grows no list during
  // the run, and one made in the memory of its predecessor has that room already.
  const struct {
    // A pointer to member lets one loop fill every layer field. The groups are only created here,
    // not put into one another.
    Ref<Group> Layers::*layer;
    const char* name;
    size_t room;
  } kLayers[] = {{&Layers::input, "inputLayer", 16},          {&Layers::menu, "menuLayer", 64},
                 {&Layers::game, "gameLayer", 16},            {&Layers::world, "worldLayer", 16},
                 {&Layers::arena, "arenaLayer", 16},          {&Layers::play, "playLayer", 64},
                 {&Layers::hero, "heroLayer", 16},            {&Layers::enemyBack, "enemyBackLayer", 16},
                 {&Layers::enemyFront, "enemyFrontLayer", 16}, {&Layers::score, "scoreLayer", 64},
                 {&Layers::heroSelect, "heroSelectLayer", 128}, {&Layers::arenaSelect, "arenaSelectLayer", 128},
                 {&Layers::overlay, "overlayLayer", 64}};
  for (const auto& l : kLayers) {
    this->*l.layer = Group::create(l.name);
    (this->*l.layer)->reserve(l.room);
  }
}

Ref<Rect> newRect(double width, double height) { return Rect::create(0, 0, width, height); }

Ref<Group> pill(std::string_view name, double x, double y, double w, double h, Color colour) {
  // The outline in a buffer kept from pill to pill: a rebuilt screen's faces allocate nothing.
  static std::vector<Point> v;
  // For w = 100 and h = 40, r is 20 and half is 30: the right arc runs from (30, -20) through (50,
  // 0) to (30, 20), the left one back through (-50, 0). w should be at least h, or half turns
  // negative and the arcs cross. The span views the shared buffer, so it holds only until the next
  // call.
  auto capsule = [](double w, double h) -> std::span<const Point> {
    v.clear();
    const double r = h / 2, half = w / 2 - r;
    constexpr int kSteps = 12;
    for (int i = 0; i <= kSteps; ++i) {
      const double a = -M_PI / 2 + M_PI * i / kSteps;
      v.push_back({half + r * std::cos(a), r * std::sin(a)});
    }
    for (int i = 0; i <= kSteps; ++i) {
      const double a = M_PI / 2 + M_PI * i / kSteps;
      v.push_back({-half + r * std::cos(a), r * std::sin(a)});
    }
    return v;
  };
  auto g = Group::create(name);
  g->decoration = true;
  g->x = x;
  g->y = y;
  // Shadow, body and shine go in from back to front.
  auto shadow = Polygon::create(0, 2, {});
  shadow->assignVertices(capsule(w, h));
  shadow->fill = Color::rgb255(20, 14, 40);
  shadow->alpha = 0.45;
  g->insert(shadow);
  auto body = Polygon::create(0, 0, {});
  body->assignVertices(capsule(w, h));
  body->fill = colour;
  body->strokeColor = Color::rgb255(28, 20, 52);
  body->strokeWidth = 2.6;
  body->name = "face";
  g->insert(body);
  // For a 100 x 40 pill the shine is a 68 x 8.8 capsule, 9.6 px above the middle.
  auto shine = Polygon::create(0, -h * 0.24, {});
  shine->assignVertices(capsule(w - h * 0.8, h * 0.22));
  shine->fill = Color{1, 1, 1, 0.16};
  g->insert(shine);
  return g;
}

Ref<Text> makeText(std::string_view name, std::string_view text, double x, double y, double size, Color colour) {
  auto t = Text::create(text, x, y, "ArcadeClassic", size);
  t->fill = colour;
  t->name.assign(name);
  return t;
}

bool swallowTouch(TouchEvent&) { return true; }

// Goes by way of the levelLoad scene, which is told to open level1, rather than straight to the
// game scene.
void reloadGameScene() {
  // Made once: every replay passes the same options.
  static const SceneOptions kReload{.effect = "fade", .time = 200, .params = {{"var", "level1"}}};
  scenes().gotoScene("levelLoad", kReload);
}

// A null text leaves the rim empty: no copies and no frame callback, so follow() can use text_
// unchecked.
TextRim::TextRim(Ref<Text> text, Color colour, double width, double alphaScale)
    : text_(std::move(text)), alphaScale_(alphaScale) {
  if (!text_) return;
  const double d = width;
  // The factor 0.7 puts the diagonal copies at about the same distance as the straight ones: 1.4
  // each way for a width of 2, or 1.98 in all. The last copy is pushed further, to (2.2, 2.6),
  // which thickens the rim at the lower right.
  offsets_ = {{{-d, 0}, {d, 0}, {0, -d}, {0, d}, {-d * 0.7, -d * 0.7}, {d * 0.7, -d * 0.7}, {-d * 0.7, d * 0.7},
               {d * 0.7 + 0.8, d * 0.7 + 1.2}}};
  for (size_t i = 0; i < kCopies; ++i) {
    auto c = Text::create(text_->text(), text_->x, text_->y, text_->font(), text_->size());
    c->fill = colour;
    c->decoration = true;
    c->name.assign(text_->name).append(".rim");
    copies_[i] = std::move(c);
  }
  // Placed once now, so the rim is right before the first frame callback.
  follow();
  tick_ = frames.subscribe([this](const FrameEvent&) { follow(); });
}

// The callback captures this, so it is cancelled before the copies go.
TextRim::~TextRim() {
  tick_.cancel();
  for (auto& c : copies_)
    if (c) c->removeSelf();
}

void TextRim::follow() {
  Group* parent = text_->parent();
  for (size_t i = 0; i < copies_.size(); ++i) {
    Text& c = *copies_[i];
    // A text taken out of its group takes its rim along; the copies return once it has a parent
    // again.
    if (!parent) {
      if (c.parent()) c.removeSelf();
      continue;
    }
    // Just under the text, in its group.
    const size_t at = parent->indexOf(text_.get());
    // A copy outside the group gets an index past the end, which fails the test below and so gets
    // it inserted.
    const size_t mine = c.parent() == parent ? parent->indexOf(&c) : parent->numChildren();
    // With eight copies and the text at index 10, places 2 to 9 are accepted and nothing moves.
    // Otherwise the copy is detached first and the text's index read again, since detaching may
    // have shifted it.
    if (!(mine < at && mine + copies_.size() >= at)) {
      if (Group* old = c.parent()) old->detach(&c);
      parent->insert(parent->indexOf(text_.get()), copies_[i]);
    }
    if (c.text() != text_->text()) c.setText(text_->text());
    if (c.size() != text_->size()) c.setSize(text_->size());
    c.xScale = text_->xScale;
    c.yScale = text_->yScale;
    c.rotation = text_->rotation;
    c.anchorX = text_->anchorX;
    c.anchorY = text_->anchorY;
    // The offset grows with the text's scale, so a rim of 2 on a text at 1.5 stands 3 px out. It
    // is not turned with the rotation.
    c.x = text_->x + offsets_[i].x * text_->xScale;
    c.y = text_->y + offsets_[i].y * text_->yScale;
    // With alphaScale 2 a text at 0.3 gets a rim at 0.6, and from 0.5 upward the rim is fully
    // opaque.
    c.alpha = std::min(1.0, text_->alpha * alphaScale_);
    c.isVisible = text_->isVisible;
  }
}

Sheets::Sheets() {
  punchSheet_ = sheetOf("punches", punchFrames_);
  buttonSheet_ = sheetOf("buttons", buttonFrames_);
}

Ref<Image> Sheets::buttonImage(std::string_view frame) const {
  std::optional<int> n = buttonFrames_ ? buttonFrames_->getFrameIndex(frame) : std::nullopt;
  // A missing sheet or frame is logged and answered with an image made from an empty name, not
  // with null, because button() and face() write to the result unchecked.
  if (!buttonSheet_ || !n) {
    console("level1: the buttons sheet has no frame \"" + std::string(frame) + "\"");
    return Image::create(std::string{});
  }
  return Image::create(buttonSheet_, *n);
}

Ref<Image> Sheets::button(std::string_view field, std::string_view myName, double x, double y) const {
  auto b = buttonImage("bigCircle@4x");
  b->x = x;
  b->y = y;
  b->xScale = b->yScale = 1.2;
  b->myName.assign(myName);
  b->name.assign("ui.").append(field);
  return b;
}

Ref<Image> Sheets::face(std::string_view field, std::string_view frame, double x, double y) const {
  auto f = buttonImage(frame);
  f->x = x;
  f->y = y;
  f->name.assign("ui.").append(field);
  return f;
}

// Built by button() so that it has the same shape and scale as what it covers. It stays invisible
// until Press sets its alpha to 0.2.
Ref<Image> Sheets::highlight(std::string_view field, double x, double y) const {
  auto h = button(field, "", x, y);
  h->fill = Color{0, 0, 0, 1};
  h->alpha = 0;
  return h;
}

// focused_ lists the buttons being held, and only a button still listed at the release runs its
// action.
bool Press::operator()(TouchEvent& e, const Ref<Image>& highlight, const Action& action) {
  DisplayObject* button = e.target;
  if (!button) return true;
  const auto live = std::find(focused_.begin(), focused_.end(), button);
  const bool isFocus = live != focused_.end();
  switch (e.phase) {
    case TouchPhase::Began:
      stage().setFocus(button, e.id);
      // Listed once, even if a second finger lands on the same button.
      if (!isFocus) focused_.push_back(button);
      if (highlight) {
        highlight->x = button->x;
        highlight->y = button->y;
        highlight->alpha = 0.2;
      }
      break;
    case TouchPhase::Moved:
      if (isFocus) {
        Bounds b = button->contentBounds();
        // Sliding off the button gives the press up for good: sliding back does not restore it.
        // The edges themselves count as inside.
        if (e.x < b.xMin || e.x > b.xMax || e.y < b.yMin || e.y > b.yMax) {
          stage().setFocus(nullptr, e.id);
          focused_.erase(live);
          if (highlight) highlight->alpha = 0;
        }
      }
      break;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
      if (isFocus) {
        stage().setFocus(nullptr, e.id);
        focused_.erase(live);
        // The action may remove the button or change focused_, so the entry is erased and the name
        // copied beforehand, and the button is not touched afterwards.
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
