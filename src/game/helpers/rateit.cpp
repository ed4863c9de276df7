#include "game/helpers/rateit.h"

#include "engine/System.h"

namespace storeRating {
namespace {

std::string ios, android;

}  // namespace

// The review page goes over https: the store serves the same page there, and a link handed
// to the platform should not travel in the clear.
void setiTunesURL(const std::string& appId) {
  ios = "https://itunes.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=" + appId +
        "&pageNumber=0&sortOrdering=2&type=Purple+Software&mt=8";
}

void setAndroidURL(const std::string& packageId) { android = "market://details?id=" + packageId; }

bool openURL() {
  std::string platform = eng::platformName();
  const std::string* link = nullptr;
  if (platform == "iPhone OS") link = &ios;
  else if (platform == "Android") link = &android;
  if (!link || link->empty()) return false;
  return eng::openURL(*link);
}

const std::string& iosLink() { return ios; }
const std::string& androidLink() { return android; }

void reset() {
  ios.clear();
  android.clear();
}

}  // namespace storeRating
