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
};

// The service the game talks to (the local house-ad provider unless replaced).
AdService& service();
void setService(std::unique_ptr<AdService> s);

}  // namespace ads
