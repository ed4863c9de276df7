#pragma once
// Our own "house ad" provider: the continue feature and the interstitial cadence work without
// an ad network. Initialisation completes after a short delay; a rewarded video counts as
// loaded once initialised (settings can switch either kind off). Showing an ad covers the
// screen with a full-screen card about one of the game's heroes or arenas, with a countdown
// and a close button; headless, the card closes by itself after a number of frames. Closing
// reports phase "closed" with the ad's type.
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

  bool initialised() const { return initialised_; }
  bool showing() const { return static_cast<bool>(card_); }
  // Close the card now, as the close button does.
  void close();

 private:
  bool enabled(const std::string& adType) const;
  void deliver(const AdEvent& e);
  void buildCard(const std::string& adType);
  void removeCard();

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
  int adsShown_ = 0;
};

}  // namespace ads
