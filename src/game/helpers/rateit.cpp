#include "game/helpers/rateit.h"

#include "engine/System.h"

namespace storeRating {
namespace {

std::string ios, android, home;

}  // namespace

// The review page goes over https: the store serves the same page there, and a link handed
// to the platform should not travel in the clear.
// Each scene instance sets them again: written into the room the strings have.
void setiTunesURL(std::string_view appId) {
  ios.assign("https://itunes.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=")
      .append(appId)
      .append("&pageNumber=0&sortOrdering=2&type=Purple+Software&mt=8");
}

void setAndroidURL(std::string_view packageId) { android.assign("market://details?id=").append(packageId); }

bool openURL() {
  std::string platform = eng::platformName();
  const std::string* link = nullptr;
  if (platform == "iPhone OS") link = &ios;
  else if (platform == "Android") link = &android;
  if (!link || link->empty()) link = &home;
  if (link->empty()) return false;
  return eng::openURL(*link);
}

const std::string& iosLink() { return ios; }
const std::string& androidLink() { return android; }
const std::string& homePage() { return home; }
void setHomePage(std::string_view url) { home.assign(url); }

void reset() {
  ios.clear();
  android.clear();
  home.clear();
}

}  // namespace storeRating
