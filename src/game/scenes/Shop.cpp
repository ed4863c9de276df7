/*
 * Builds one browse-and-buy screen into the layer given by its Config and answers its three
 * buttons. build() has to run first: it makes the objects the other methods change and leaves the
 * layer one screen height up. open() and close() then tween that layer. A touch goes through
 * onButton(), which steps the candidate in the run state, takes it or buys it, and then refreshes
 * the labels from the Config's owns callback.
 */
#include "game/scenes/Shop.h"

#include "engine/EventLog.h"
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
  // Whatever this inserts lies above the background and under the controls added below. It must be
  // set, as calling an empty std::function throws; buildLabels may stay empty.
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
  for (auto& b : {nextBtn, backBtn, readyBtn}) b->onTouch([this](TouchEvent& e) { return onButton(e); });

  showOwnership();
  c.layer->y = -H;
}

void Shop::open() {
  // The balance may have changed in the other shop since this one was built.
  if (hitsText) hitsText->setText(std::to_string(run_.hits));
  tweens.to(config_.layer, {.y = 0}, {.time = 200});
}

void Shop::close() { tweens.to(config_.layer, {.y = -layers_.H}, {.time = 200}); }

// okText and buyText lie on the same button, so exactly one of them is visible at a time; the
// price shows along with "Buy".
void Shop::showOwnership() {
  const bool owned = config_.owns(run_.*config_.candidate);
  okText->alpha = owned ? 1 : 0;
  buyText->alpha = owned ? 0 : 1;
  priceText->alpha = owned ? 0 : 1;
}

bool Shop::onButton(TouchEvent& e) {
  return press_(e, highlight_, [this](DisplayObject& button) {
    const Config& c = config_;
    int& candidate = run_.*c.candidate;
    const std::string& name = button.myName;
    bool ran = true;
    if (name == "nextBtn" + c.number) {
      // Wraps: with a count of 5, 4 goes to 5 and 5 goes to 1. The reference writes straight into
      // the run state.
      candidate = candidate >= c.count ? 1 : candidate + 1;
      c.browse(candidate);
    } else if (name == "backBtn" + c.number) {
      candidate = candidate <= 1 ? c.count : candidate - 1;
      c.browse(candidate);
    } else if (name == c.readyName) {
      // Ownership is tested first, so an owned candidate is not charged again. A balance equal to
      // the price is enough to buy.
      if (c.owns(candidate)) {
        close();
        c.take(candidate);
      } else if (run_.hits >= c.price) {
        purchase(candidate);
      } else {
        ran = false;
      }
    } else {
      ran = false;
    }
    showOwnership();
    sfx::play(sfx::kSelect);
    return ran;  // the press pattern then clears the highlight
  });
}

void Shop::purchase(int candidate) {
  buyText->alpha = 0;
  okText->alpha = 1;
  priceText->alpha = 0;
  // Deducted before the callback, which is given the hits left: 500 hits at a price of 200 pass
  // 300.
  run_.hits -= config_.price;
  config_.buy(candidate, run_.hits);
  hitsText->setText(std::to_string(run_.hits));
  events().emit("buy", {{"what", config_.what}, {"index", candidate}, {"hits", run_.hits}});
}

}  // namespace level1
