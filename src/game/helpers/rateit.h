#pragma once
// The store rating link: one link for each phone platform, both unset until the game sets
// them. openURL() opens the one of the platform the game runs on; on the desktop, or where
// the link is unset, it opens nothing. (The file keeps the module's old name, rateit.)
#include <string>

namespace storeRating {

// The review page of the app with this id in the iOS store.
void setiTunesURL(const std::string& appId);
// The store page of the application with this package id on Android.
void setAndroidURL(const std::string& packageId);
// Open the link of this platform. True when a link was handed to the platform.
bool openURL();

// The links as set ("" when unset), and back to unset (tests).
const std::string& iosLink();
const std::string& androidLink();
void reset();

}  // namespace storeRating
