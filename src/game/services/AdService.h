#pragma once
// The advertising service as the game uses it: interstitials at the end of runs and rewarded
// videos for the continue offer. The game only calls it and listens for its events.
#include <functional>
#include <memory>
#include <string>

namespace ads {

struct AdEvent {
  std::string phase;   // "init", "loaded", "displayed", "closed", ...
  std::string type;    // "interstitial", "rewardedVideo", or empty
  bool isError = false;
};
using Listener = std::function<void(const AdEvent&)>;

struct InitOptions {
  std::string appKey;  // 48 lowercase hexadecimal characters; never logged
  bool locationTracking = false;
  bool interstitial = true;
  bool rewardedVideo = true;
  bool testMode = false;
};

class AdService {
 public:
  virtual ~AdService() = default;
  virtual void init(Listener listener, const InitOptions& options) = 0;
  virtual bool isLoaded(const std::string& adType) = 0;
  virtual void show(const std::string& adType) = 0;
  virtual void hide() = 0;
  // A key or a pad button while an ad may be up. True when an ad is on screen (the press is
  // its, whatever it is); `close` asks to close it, which it does only once its own close
  // button shows, through the same path as a click on it.
  virtual bool takeKey(bool close) { return false; }
};

// The service the game talks to (the local house-ad provider unless replaced).
AdService& service();
void setService(std::unique_ptr<AdService> s);
// Puts `s` in the service's place and hands back the one that was there (a watched run plays
// with the recorded player's ads, and the game's come back after).
std::unique_ptr<AdService> exchangeService(std::unique_ptr<AdService> s);

}  // namespace ads
