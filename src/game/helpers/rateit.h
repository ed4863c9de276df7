#pragma once
// The store rating link: one link for each phone platform, both unset until the game sets
// them. openURL() opens the one of the platform the game runs on; on the desktop and in the
// browser, or where the store's link is unset, it opens the game's own page (when one is set).
// (The file keeps the module's old name, rateit.)
#include <string>
#include <string_view>

namespace storeRating {

// The review page of the app with this id in the iOS store.
void setiTunesURL(std::string_view appId);
// The store page of the application with this package id on Android.
void setAndroidURL(std::string_view packageId);
// The game's own page, for platforms without a store link.
void setHomePage(std::string_view url);
// Open the link of this platform. True when a link was handed to the platform.
bool openURL();

// The links as set ("" when unset), and back to unset (tests).
const std::string& iosLink();
const std::string& androidLink();
const std::string& homePage();
void reset();

}  // namespace storeRating
