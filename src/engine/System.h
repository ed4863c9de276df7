#pragma once
// System hooks: the platform's name, modal alerts, opening URLs and the share sheet.
//
// In a window these reach the desktop (SDL's message box, SDL_OpenURL, the clipboard);
// headless they only log their events ("alert", "openURL", "share"), and an alert takes its
// first button. Every call logs its event in both modes, so a run's log shows them.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// Whether the system hooks may reach the desktop. Off until the app opens its window.
void setWindowed(bool windowed);
bool isWindowed();

// "iPhone OS", "Android", or the desktop's own name (SDL_GetPlatform()). The environment
// variable BRAWLORIX_PLATFORM, or setPlatformName(), stands in for another platform.
std::string platformName();
void setPlatformName(std::string name);  // empty: back to the real one

// A modal alert. Returns the index of the button taken (0 headless, or when the dialog
// cannot be shown). No buttons means one "OK".
int showAlert(std::string_view title, std::string_view message,
              const std::vector<std::string>& buttons = {"OK"});

// Open a web or store link. Only http, https and the stores' own schemes are opened; any
// other text is refused (false). The "openURL" event is logged either way.
bool openURL(std::string_view url);

struct ShareRequest {
  std::string service;              // "share": the platform's own sheet
  std::string message;
  std::vector<std::string> images;  // resource paths
  std::vector<std::string> links;
};
// The share sheet. On the desktop the message and the first link go on the clipboard and
// the share notice (if the game set one) tells the player so.
void share(const ShareRequest& request);
// A short buzz: the browser's Vibration API where it has one, and every open game
// controller's rumble. Nothing when the preferences turn vibration off, or headless.
// `strength` 0 to 1.
void vibrate(int ms, double strength);

// Called with a short text after a desktop share, for an in-game notice.
void setShareNotice(std::function<void(std::string_view)> notice);

}  // namespace eng
