/*
 * Runs a selection screen where numbered candidates are browsed, bought with hits and taken, with
 * its wording, places and effects supplied by a Config. build() must come first: it fills the
 * layer and parks it one screen height up, and open() and close() then slide that layer. Presses
 * on the three buttons arrive at onButton(), which changes the candidate and balance held in the
 * shared RunState and then refreshes the labels. Effects run separately: an age counter of -1
 * means idle, setting it to 0 starts one, and a per-frame step advances it.
 */
#include "game/scenes/Shop.h"

#include <algorithm>
#include <cmath>

#include "engine/EventLog.h"
#include "engine/Shapes.h"
#include "engine/Time.h"
#include "game/helpers/sfx.h"

namespace level1 {

using namespace eng;

namespace {
const Color kWhite{1, 1, 1, 1};
const Color kOrange = Color::rgb255(242, 120, 75);
}  // namespace

Shop::Shop(RunState& run, Layers& layers, const Sheets& sheets, Config config)
    : run_(run), layers_(layers), sheets_(sheets), config_(std::move(config)) {}

void Shop::build() {
  const double W = layers_.W, H = layers_.H;
  const Config& c = config_;
  background = Image::create("images/background.png", W, H);
  background->x = W / 2;
  background->y = H / 2;
  background->name = c.what + "SelectBg";
  background->onTouch(swallowTouch);
  insert(background);
  c.buildPreview(*this);

  auto hitsLabel = makeText(c.what + "HitsLabel", "Hits", W - 40, 30, 25, kWhite);
  hitsText = makeText(c.what + "HitsText", std::to_string(run_.hits), W - 80, 30, 25, kWhite);
  hitsText->anchorX = 1;
  nextBtn = sheets_.button("nextBtn" + c.number, "nextBtn" + c.number, c.centre.x + 100, c.browseY);
  backBtn = sheets_.button("backBtn" + c.number, "backBtn" + c.number, c.centre.x - 100, c.browseY);
  nextImage = sheets_.face("next" + c.number + "Image", "triangle@4x", nextBtn->x + 5, c.browseY);
  backImage = sheets_.face("back" + c.number + "Image", "triangle@4x", backBtn->x - 5, c.browseY);
  backImage->xScale = -1;
  for (const Ref<DisplayObject>& o :
       std::initializer_list<Ref<DisplayObject>>{hitsLabel, hitsText, nextBtn, backBtn, nextImage, backImage})
    insert(o);
  if (c.buildLabels) c.buildLabels(*this);
  readyBtn = sheets_.button(c.readyName, c.readyName, W / 2, c.readyY);
  okText = makeText(c.what + "OkText", "Ok", W / 2 + 2, c.readyY, 20, kOrange);
  buyText = makeText(c.what + "BuyText", "Buy", W / 2 + 3, c.readyY, 20, kOrange);
  priceText = makeText(c.what + "PriceText", std::to_string(c.price) + " Hits", c.centre.x, c.priceY, 25, kWhite);
  for (const Ref<DisplayObject>& o : std::initializer_list<Ref<DisplayObject>>{readyBtn, okText, buyText, priceText})
    insert(o);
  // The buttons share one handler, which tells them apart by myName. It captures this, so the Shop
  // must stay at its address while they can be pressed.
  for (auto& b : {nextBtn, backBtn, readyBtn}) b->onTouch([this](TouchEvent& e) { return onButton(e); });

  // Must precede showOwnership(), which ends in showName() and uses the name, notice and confetti
  // objects made here.
  buildFaces();
  showOwnership();
  c.layer->y = -H;
}

namespace {
// Lengths in frames. Each effect fades over its last 20: the notice is at full alpha until frame
// 80 and at 0.5 on frame 90.
constexpr int kNoticeFrames = 100, kPartyFrames = 80;
const Color kGold = Color::rgb255(255, 214, 90);
}  // namespace

void Shop::buildFaces() {
  const double W = layers_.W;
  const Config& c = config_;
  auto decor = [this](Ref<Text> t) {
    t->decoration = true;
    insert(t);
    return t;
  };
  nameText_ = decor(makeText(c.what + "Name", "", W / 2, c.nameY, 22, kGold));
  nameRim_ = std::make_unique<TextRim>(nameText_, Color::rgb255(40, 20, 30), 1.5);
  ownedText_ = decor(makeText(c.what + "Owned", "Owned", c.centre.x, c.priceY, 22, Color::rgb255(170, 230, 150)));
  noticeText_ = decor(makeText(c.what + "Notice", "", W / 2, c.noticeY ? c.noticeY : c.priceY + 30, 18,
                               Color::rgb255(255, 120, 110)));
  noticeText_->alpha = 0;
  noticeRim_ = std::make_unique<TextRim>(noticeText_, Color::rgb255(30, 10, 20), 1.5);
  unlockedText_ = decor(makeText(c.what + "Unlocked", "Unlocked", W / 2, c.centre.y - 40, 36, kGold));
  unlockedText_->alpha = 0;
  unlockedText_->rotation = -5;
  unlockedRim_ = std::make_unique<TextRim>(unlockedText_, Color::rgb255(120, 40, 30), 2.5);
  const Color colours[] = {Color::rgb255(255, 214, 90), Color::rgb255(242, 120, 75), Color::rgb255(120, 200, 255),
                           Color::rgb255(170, 230, 150), Color::rgb255(255, 255, 255)};
  // The 24 flakes are made once, invisible, and reused by every purchase.
  for (int i = 0; i < 24; ++i) {
    auto r = Rect::create(0, 0, 5, 9);
    r->fill = colours[i % 5];
    r->alpha = 0;
    r->decoration = true;
    insert(r);
    flakes_.push_back({r});
  }
  facesTick_ = frames.subscribe([this](const FrameEvent&) { stepFaces(); });
  showName();
}

void Shop::showName() {
  const int candidate = run_.*config_.candidate;
  if (config_.nameOf) nameText_->setText(config_.nameOf(candidate));
  // A browse may draw a new preview on top: the words stay over it (their rims follow).
  for (const auto& t : {nameText_, noticeText_, unlockedText_}) t->toFront();
  // Raised last, so the confetti stays above the words.
  for (auto& f : flakes_) f.rect->toFront();
}

// Buy with too few hits: say how many are missing (the press changes nothing else).
void Shop::tooDear() {
  // Reached only when hits are below the price, so the difference is positive: price 500 with 320
  // hits gives 180.
  noticeText_->setText("Not enough hits:  " + std::to_string(config_.price - run_.hits) + "  more");
  // A repeated press restarts the notice, shake included.
  noticeAge_ = 0;
}

void Shop::celebrate() {
  partyAge_ = 0;
  const Point from = config_.centre;
  for (size_t i = 0; i < flakes_.size(); ++i) {
    // A fixed fan, no random draw: the game's draws stay the game's.
    const double a = -M_PI / 2 + (double(i) / flakes_.size() - 0.5) * 2.4, speed = 3.2 + (i % 4) * 0.9;
    Flake& f = flakes_[i];
    f.rect->x = from.x;
    f.rect->y = from.y;
    // The angles fan around straight up: flake 0 leans 1.2 radians left, flake 12 goes straight
    // up, flake 23 leans 1.1 right. Speeds cycle through 3.2, 4.1, 5.0 and 5.9.
    f.vx = speed * std::cos(a);
    f.vy = speed * std::sin(a) - 1.5;
    // Odd flakes turn one way, even ones the other, by 6 to 18 a frame: flake 7 gets 6 + 2 * 3 =
    // 12.
    f.spin = (i % 2 ? 1 : -1) * (6 + i % 5 * 3);
    f.rect->alpha = 1;
  }
  // Both lines are needed: with the age alone reset, stepFaces() would stop fading the notice and
  // leave it showing.
  noticeAge_ = -1;
  noticeText_->alpha = 0;
}

void Shop::stepFaces() {
  if (noticeAge_ >= 0) {
    const int a = noticeAge_;
    noticeText_->alpha = a < kNoticeFrames - 20 ? 1 : (kNoticeFrames - a) / 20.0;
    // A shake as it comes in.
    noticeText_->x = layers_.W / 2 + (a < 12 ? 4 * std::sin(a * 1.9) * (12 - a) / 12 : 0);
    if (++noticeAge_ > kNoticeFrames) noticeAge_ = -1, noticeText_->alpha = 0;
  }
  if (partyAge_ >= 0) {
    const int a = partyAge_;
    for (auto& f : flakes_) {
      f.rect->x += f.vx;
      f.rect->y += f.vy;
      // Constant pull downwards, while the sideways speed decays by 1.5% a frame.
      f.vy += 0.18;
      f.vx *= 0.985;
      f.rect->rotation += f.spin;
      f.rect->alpha = a < kPartyFrames - 20 ? 1 : std::max(0.0, (kPartyFrames - a) / 20.0);
    }
    unlockedText_->alpha = a < kPartyFrames - 20 ? 1 : std::max(0.0, (kPartyFrames - a) / 20.0);
    // The word pops in: scale 0.4 at frame 0, 1.1 at frame 7, a peak of 1.2 at frame 8, then back
    // to 1 by frame 14.
    unlockedText_->xScale = unlockedText_->yScale = a < 8 ? 0.4 + 0.1 * a : 1.2 - 0.2 * std::min(1.0, (a - 8) / 6.0);
    if (++partyAge_ > kPartyFrames) {
      partyAge_ = -1;
      for (auto& f : flakes_) f.rect->alpha = 0;
      unlockedText_->alpha = 0;
    }
  }
}

void Shop::leave() {
  // Ignored while the layer is parked or still sliding, since isOpen() needs y to be exactly 0.
  if (!isOpen()) return;
  int& candidate = run_.*config_.candidate;
  // The saved choice goes back before showOwnership() reads the candidate; the preview is redrawn
  // only if the choice differs.
  if (config_.saved && candidate != config_.saved()) {
    candidate = config_.saved();
    config_.browse(candidate);
  }
  showOwnership();
  noticeAge_ = -1;
  noticeText_->alpha = 0;
  sfx::play(sfx::kSelect);
  events().emit("action", {{"name", config_.what + "Shop.leave"}, {"ran", true}});
  close();
}

void Shop::open() {
  // The balance may have changed in the other shop since this one was built.
  if (hitsText) hitsText->setText(std::to_string(run_.hits));
  tweens.to(config_.layer, {.y = 0}, {.time = 200});
}

void Shop::close() { tweens.to(config_.layer, {.y = -layers_.H}, {.time = 200}); }

// Ok and Buy lie on the same button, and "Owned" lies where the price does, so alpha picks which
// of each pair shows.
void Shop::showOwnership() {
  const bool owned = config_.owns(run_.*config_.candidate);
  okText->alpha = owned ? 1 : 0;
  buyText->alpha = owned ? 0 : 1;
  priceText->alpha = owned ? 0 : 1;
  if (ownedText_) ownedText_->alpha = owned ? 1 : 0;
  showName();
}

bool Shop::onButton(TouchEvent& e) {
  return press_(e, highlight_, [this](DisplayObject& button) {
    const Config& c = config_;
    int& candidate = run_.*c.candidate;
    const std::string& name = button.myName;
    bool ran = true;
    if (name == "nextBtn" + c.number) {
      // Wraps at the ends: with a count of 11, next from 11 gives 1 and back from 1 gives 11.
      candidate = candidate >= c.count ? 1 : candidate + 1;
      c.browse(candidate);
    } else if (name == "backBtn" + c.number) {
      candidate = candidate <= 1 ? c.count : candidate - 1;
      c.browse(candidate);
    } else if (name == c.readyName) {
      if (c.owns(candidate)) {
        close();
        // An owned candidate is taken as the screen starts sliding away; hits are not touched.
        c.take(candidate);
      } else if (run_.hits >= c.price) {
        purchase(candidate);
      } else {
        tooDear();
        // The notice shows, but the press is reported as not having run.
        ran = false;
      }
    } else {
      ran = false;
    }
    // Runs after every branch, so the labels match the candidate and balance whatever was pressed.
    showOwnership();
    sfx::play(sfx::kSelect);
    return ran;  // the press pattern then clears the highlight
  });
}

// Relies on onButton() having checked that the candidate is not owned and the hits cover the
// price. The screen stays open; taking the candidate needs another press.
void Shop::purchase(int candidate) {
  buyText->alpha = 0;
  okText->alpha = 1;
  priceText->alpha = 0;
  run_.hits -= config_.price;
  // The price comes off first because buy receives the hits left.
  config_.buy(candidate, run_.hits);
  hitsText->setText(std::to_string(run_.hits));
  celebrate();
  events().emit("buy", {{"what", config_.what}, {"index", candidate}, {"hits", run_.hits}});
}

}  // namespace level1
