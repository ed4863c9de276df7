#pragma once
// Our own "house ad" provider: the continue feature and the interstitial cadence work without
// an ad network. Initialisation completes after a short delay; a rewarded video counts as
// loaded once initialised (settings can switch either kind off). Showing an ad covers the
// screen with a full-screen card about one of the game's heroes or arenas, with a countdown
// and a close button; headless, the card counts down and shows its close button the same
// way (so a script can close it) and closes by itself after a number of frames. Closing
// reports phase "closed" with the ad's type.
#include <string>
#include <vector>

#include "engine/DisplayObject.h"
#include "engine/Time.h"
#include "game/services/AdService.h"

namespace ads {

struct HouseAdsOptions {
  bool rewardedVideos = true;
  bool interstitials = true;
  bool headless = false;
  long autoCloseFrames = 300;  // headless: frames until the card closes itself
  double initDelayMs = 500;
  double countdownMs = 5000;   // in a window: the close button appears after this
};

class HouseAds : public AdService {
 public:
  explicit HouseAds(HouseAdsOptions o = {}) : opts_(o) {}
  ~HouseAds() override;
  void init(Listener listener, const InitOptions& options) override;
  bool isLoaded(const std::string& adType) override;
  void show(const std::string& adType) override;
  void hide() override;
  bool takeKey(bool close) override;

  bool initialised() const { return initialised_; }
  bool showing() const { return static_cast<bool>(card_); }
  // Close the card now, as the close button does.
  void close();
  // Whether the close button shows (after the countdown, headless as in a window).
  bool closable() const { return closeButton_ && closeButton_->isVisible; }
  // What the cards can offer now: what the player does not own yet (tests).
  std::vector<std::string> offers() const;

 private:
  bool enabled(const std::string& adType) const;
  void deliver(const AdEvent& e);
  void buildCard(const std::string& adType);
  void removeCard();
  // The features the card may show, skipping the ones the player owns.
  size_t nextFeature();

  HouseAdsOptions opts_;
  Listener listener_;
  bool initialised_ = false;
  std::string showingType_;
  eng::Ref<eng::Group> card_;
  eng::Ref<eng::DisplayObject> closeButton_;
  eng::Ref<eng::DisplayObject> countdownText_;
  eng::Subscription tick_;
  eng::Timer initTimer_;
  long framesShown_ = 0;
  int shownDigit_ = -1;
  int adsShown_ = 0;
  bool picturesWarmed_ = false;
};

}  // namespace ads
