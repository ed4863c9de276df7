#include "game/services/HouseAds.h"

#include <algorithm>
#include <cmath>

#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Image.h"
#include "engine/Shapes.h"
#include "engine/Stage.h"
#include "engine/Text.h"
#include "game/Profile.h"
#include "game/config.h"
#include "game/helpers/heroSettings.h"

namespace ads {

namespace {

struct Feature {
  const char* picture;  // an arena picture
  const char* headline;
  const char* line;
  int arena;            // the arena it offers (0: the heroes)
};

// What the house cards advertise: the game's own arenas and heroes.
constexpr Feature kFeatures[] = {
    {"images/backgrounds/lavaArena.png", "Lava Arena", "Unlock it for 1000 Hits", 7},
    {"images/backgrounds/iceArena.png", "Ice Arena", "Brawl on thin ice", 8},
    {"images/backgrounds/desert.png", "Desert Arena", "Sand in every punch", 9},
    {"images/backgrounds/gladiatorArena.png", "56 Heroes", "Each one 500 Hits", 0},
    {"images/backgrounds/waterArena.png", "Water Arena", "Make a splash", 6},
    {"images/backgrounds/snow.png", "Snow Arena", "Cold hands, hard hits", 11},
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

std::unique_ptr<AdService> exchangeService(std::unique_ptr<AdService> s) {
  std::swap(slot(), s);
  return s;
}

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
  shownDigit_ = -1;
  buildCard(adType);
  tick_ = eng::frames.subscribe(
      [this](const eng::FrameEvent&) {
        ++framesShown_;
        if (opts_.headless && framesShown_ >= opts_.autoCloseFrames) {
          close();
          return;
        }
        double leftMs = opts_.countdownMs - framesShown_ * eng::kFrameMs;
        // The digit changes once a second: only then is the text set (and measured) again.
        const int left = leftMs > 0 ? static_cast<int>(std::ceil(leftMs / 1000)) : 0;
        if (auto* t = dynamic_cast<eng::Text*>(countdownText_.get()); t && left != shownDigit_) {
          shownDigit_ = left;
          t->setText(left > 0 ? std::to_string(left) : "");
        }
        if (closeButton_) closeButton_->isVisible = leftMs <= 0;
      },
      eng::Scope::app());
}

bool HouseAds::takeKey(bool close) {
  if (!card_) return false;
  if (close && closable()) this->close();
  return true;
}

namespace {
bool owned(const Feature& f) {
  if (f.arena) return profile::ownedArenas().owns(f.arena);
  for (int h = 1; h <= heroSettings::heroCount(); ++h)
    if (!profile::ownedHeroes().owns(h)) return false;
  return true;
}
}  // namespace

size_t HouseAds::nextFeature() {
  constexpr size_t n = sizeof kFeatures / sizeof kFeatures[0];
  for (size_t k = 0; k < n; ++k) {
    size_t i = static_cast<size_t>(adsShown_++) % n;
    if (!owned(kFeatures[i])) return i;
  }
  return 3;  // everything owned: the heroes' card, as a plain picture of the game
}

std::vector<std::string> HouseAds::offers() const {
  std::vector<std::string> out;
  for (const Feature& f : kFeatures)
    if (!owned(f)) out.push_back(f.headline);
  return out;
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
  const Feature& f = kFeatures[nextFeature()];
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
  if (picture->y - halfH < kHeader || picture->y + halfH > H - kFooter || kPictureW * kFull > W - 20) {
    const double room = std::max(40.0, H - kHeader - kFooter);
    const double scale = std::min({kFull, room / kPictureH, (W - 20) / kPictureW});
    picture->xScale = picture->yScale = scale;
    picture->y = kHeader + room / 2;
  }
  card_->insert(picture);
  // The other cards' pictures made ahead, at the size this one shows, while the first card is
  // up: a later card shows its picture without loading it.
  if (!picturesWarmed_) {
    picturesWarmed_ = true;
    for (const Feature& other : kFeatures) {
      if (&other == &f) continue;
      auto ahead = eng::Image::create(other.picture, kPictureW, kPictureH);
      ahead->x = picture->x;
      ahead->y = picture->y;
      ahead->xScale = ahead->yScale = picture->xScale;
      ahead->warm();
    }
  }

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
