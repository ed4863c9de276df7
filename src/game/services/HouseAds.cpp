/*
 * Serves ads from built-in cards, one at a time, through the replaceable object that service()
 * returns. init keeps the listener and, after a delay, reports whether the key was accepted; until
 * then isLoaded and show refuse. show builds a card and subscribes a per-frame tick that runs the
 * countdown or, headless, closes the card. close removes the card and reports "closed", while hide
 * and the destructor remove it without an event. card_ is the shared state: while it is set, no
 * other ad loads or shows.
 */
#include "game/services/HouseAds.h"

#include <algorithm>
#include <cmath>

#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Image.h"
#include "engine/Shapes.h"
#include "engine/Stage.h"
#include "engine/Text.h"
#include "game/config.h"

namespace ads {

namespace {

struct Feature {
  const char* picture;  // an arena picture
  const char* headline;
  const char* line;
};

// What the house cards advertise: the game's own arenas and heroes.
constexpr Feature kFeatures[] = {
    {"images/backgrounds/lavaArena.png", "Lava Arena", "Unlock it for 1000 Hits"},
    {"images/backgrounds/iceArena.png", "Ice Arena", "Brawl on thin ice"},
    {"images/backgrounds/planetNovaRuins.png", "Nova Ruins", "What is left of a planet"},
    {"images/backgrounds/gladiatorArena.png", "56 Heroes", "Each one 500 Hits"},
    {"images/backgrounds/waterArena.png", "Water Arena", "Make a splash"},
};

// A function-local static is made on first use, so callers do not depend on the order in which
// files initialise their globals.
std::unique_ptr<AdService>& slot() {
  static std::unique_ptr<AdService> s;
  return s;
}

}  // namespace

// Creates the default provider on demand, also after setService(nullptr). The reference holds only
// until the next setService, which destroys the old object, so callers should not keep it.
AdService& service() {
  if (!slot()) slot() = std::make_unique<HouseAds>();
  return *slot();
}

void setService(std::unique_ptr<AdService> s) { slot() = std::move(s); }

// The timer, the tick and the close button's handler all hold this, so they must go before the
// object does.
HouseAds::~HouseAds() {
  tick_.cancel();
  initTimer_.cancel();
  removeCard();
}

void HouseAds::deliver(const AdEvent& e) {
  eng::events().emit("adEvent", {{"phase", e.phase}, {"adType", e.type}});
  if (listener_) listener_(e);
}

void HouseAds::init(Listener listener, const InitOptions& options) {
  // The key identifies the app to the service; it is checked here and never logged.
  eng::events().emit("ads", {{"call", "init"}, {"adType", ""}});
  listener_ = std::move(listener);
  bool keyOk = config::isValidAdsKey(options.appKey);
  // A kind stays on only if both the provider's own settings and the caller's options allow it.
  opts_.interstitials = opts_.interstitials && options.interstitial;
  opts_.rewardedVideos = opts_.rewardedVideos && options.rewardedVideo;
  initTimer_ = eng::timers.after(
      opts_.initDelayMs,
      [this, keyOk] {
        // Set before the event goes out, so that a listener can already use isLoaded or show
        // inside its "init" handler.
        initialised_ = keyOk;
        deliver({"init", "", !keyOk});
      },
      eng::Scope::app());
}

// An unknown ad type counts as switched off, so isLoaded and show turn it down.
bool HouseAds::enabled(const std::string& adType) const {
  if (adType == "rewardedVideo") return opts_.rewardedVideos;
  if (adType == "interstitial") return opts_.interstitials;
  return false;
}

bool HouseAds::isLoaded(const std::string& adType) {
  bool loaded = initialised_ && enabled(adType) && !card_;
  eng::events().emit("ads", {{"call", "isLoaded"}, {"adType", adType}, {"loaded", loaded}});
  return loaded;
}

void HouseAds::show(const std::string& adType) {
  eng::events().emit("ads", {{"call", "show"}, {"adType", adType}});
  if (!initialised_ || !enabled(adType) || card_) return;  // nothing to serve
  showingType_ = adType;
  framesShown_ = 0;
  buildCard(adType);
  tick_ = eng::frames.subscribe(
      [this](const eng::FrameEvent&) {
        ++framesShown_;
        if (opts_.headless) {
          if (framesShown_ >= opts_.autoCloseFrames) close();
          return;
        }
        // Time is counted in frames, not read from a clock. Rounding up makes 4200 ms left show as
        // 5; at 0 the text empties and the close button appears.
        double leftMs = opts_.countdownMs - framesShown_ * eng::kFrameMs;
        // The member is held as a plain DisplayObject, so the cast recovers the text, and gives
        // null when there is none.
        if (auto* t = dynamic_cast<eng::Text*>(countdownText_.get()))
          t->setText(leftMs > 0 ? std::to_string(static_cast<int>(std::ceil(leftMs / 1000))) : "");
        if (closeButton_) closeButton_->isVisible = leftMs <= 0;
      },
      eng::Scope::app());
}

void HouseAds::hide() {
  eng::events().emit("ads", {{"call", "hide"}, {"adType", ""}});
  // Only an interstitial can be on screen when the game hides its scene; it goes unreported.
  if (card_ && showingType_ == "interstitial") {
    tick_.cancel();
    removeCard();
  }
}

// Returns at once without a card, so a repeated call does not report "closed" twice.
void HouseAds::close() {
  if (!card_) return;
  tick_.cancel();
  // Copied because removeCard clears showingType_. The card goes before the event, so the listener
  // finds nothing showing and can ask for the next ad.
  std::string type = showingType_;
  removeCard();
  deliver({"closed", type, false});
}

void HouseAds::removeCard() {
  if (card_) card_->removeSelf();
  card_.reset();
  closeButton_.reset();
  countdownText_.reset();
  showingType_.clear();
}

void HouseAds::buildCard(const std::string& adType) {
  const double W = eng::contentWidth(), H = eng::contentHeight();
  // Takes the features in turn: counts 0 to 4 pick each of the five once, and 5 starts again at
  // the first.
  const Feature& f = kFeatures[adsShown_++ % (sizeof kFeatures / sizeof kFeatures[0])];
  card_ = eng::Group::create("houseAd");

  auto shade = eng::Rect::create(W / 2, H / 2, W, H);
  shade->fill = eng::Color::rgb255(12, 10, 24);
  shade->onTouch([](eng::TouchEvent&) { return true; });  // the card takes every touch
  card_->insert(shade);

  // The picture sits between the header band (the kind and the counter, down to y = 56) and
  // the footer (the headline's top, 120 above the bottom). Tall screens have room for it at
  // its full size; shorter ones (a 4 : 3 tablet is 480 high) get it smaller, so that nothing
  // overlaps it.
  constexpr double kHeader = 56, kFooter = 120, kFull = 0.62, kPictureW = 380, kPictureH = 570;
  auto picture = eng::Image::create(f.picture, kPictureW, kPictureH);
  picture->x = W / 2;
  picture->y = H / 2 - 30;
  picture->xScale = picture->yScale = kFull;
  const double halfH = kPictureH * kFull / 2;
  // At full size the picture is 353.4 high. With H = 480 its centre is at 210 and its top at 33.3,
  // inside the header, so room becomes 304, the scale 304 / 570 = 0.533 if the width allows it,
  // and the centre 208.
  if (picture->y - halfH < kHeader || picture->y + halfH > H - kFooter || kPictureW * kFull > W - 20) {
    // The floor of 40 keeps the height scale positive on very low screens.
    const double room = std::max(40.0, H - kHeader - kFooter);
    const double scale = std::min({kFull, room / kPictureH, (W - 20) / kPictureW});
    picture->xScale = picture->yScale = scale;
    picture->y = kHeader + room / 2;
  }
  card_->insert(picture);

  auto kind = eng::Text::create(adType == "rewardedVideo" ? "Reward video" : "Brawlorix", W / 2, 34, "ArcadeClassic", 18);
  kind->fill = eng::Color::rgb255(242, 120, 75);
  card_->insert(kind);
  auto headline = eng::Text::create(f.headline, W / 2, H - 100, "ArcadeClassic", 32);
  headline->fill = eng::Color::rgb255(255, 255, 255);
  card_->insert(headline);
  auto line = eng::Text::create(f.line, W / 2, H - 68, "ArcadeClassic", 18);
  line->fill = eng::Color::rgb255(210, 77, 87);
  card_->insert(line);

  auto count = eng::Text::create("", W - 28, 30, "ArcadeClassic", 22);
  count->fill = eng::Color::rgb255(255, 255, 255);
  card_->insert(count);
  countdownText_ = count;

  auto closeBtn = eng::Group::create("houseAd.close");
  auto disc = eng::Circle::create(0, 0, 14);
  disc->fill = eng::Color::rgb255(242, 120, 75);
  closeBtn->insert(disc);
  auto cross = eng::Text::create("X", 1, 1, "ArcadeClassic", 18);
  cross->fill = eng::Color::rgb255(255, 255, 255);
  closeBtn->insert(cross);
  closeBtn->x = W - 28;
  closeBtn->y = 30;
  // Stays hidden until the tick finds the countdown over; headless, the tick returns before it
  // would show it.
  closeBtn->isVisible = false;
  disc->onTouch([this](eng::TouchEvent& e) {
    if (e.phase == eng::TouchPhase::Ended) close();
    return true;
  });
  card_->insert(closeBtn);
  closeButton_ = closeBtn;

  eng::stage().insert(card_);
}

}  // namespace ads
