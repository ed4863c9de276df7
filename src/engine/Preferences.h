#pragma once
// The player's preferences of the app itself, kept apart from the game's saved profile:
// "preferences.json" in the documents folder, written atomically, read at start-up.
//
//   {"version": 1,
//    "window": {"x": 120, "y": 40, "width": 540, "height": 960, "fullscreen": false},
//    "sound": {"on": true, "music": 1, "effects": 1}}
//
// A missing, damaged or foreign file (or one member of the wrong type) gives the defaults for
// what it cannot say; the file is rewritten only when something changes. A file that is there
// but cannot be read is never written over in that launch.
#include <optional>
#include <string>
#include <vector>

#include "Audio.h"

namespace eng {

struct WindowPlacement {
  int x = 0, y = 0, width = 0, height = 0;  // the windowed size and position (screen pixels)
  bool fullscreen = false;
};

struct Preferences {
  std::optional<WindowPlacement> window;  // none: the first window of this profile
  Audio::Settings sound;
  bool vibration = true;  // "vibration": false turns the pad's rumble and the phone's buzz off
};

inline constexpr const char* kPreferencesFile = "preferences.json";

struct DisplayArea {
  int x = 0, y = 0, w = 0, h = 0;  // a display's usable bounds
};
// A saved window fitted to the displays there are now: on the display it overlaps most, no
// larger than that display's usable area (its shape kept, not below the minimum) and wholly
// on it. Nothing when it overlaps no display (the first window's place is used instead).
std::optional<WindowPlacement> fitPlacement(const WindowPlacement& saved, const std::vector<DisplayArea>& displays,
                                            int minW, int minH);

// Read from the documents folder (defaults for what is missing or unreadable).
Preferences loadPreferences();
// Write atomically; false (and a console line) when it cannot.
bool savePreferences(const Preferences& p);
// The file's text and back, for tests.
std::string preferencesText(const Preferences& p);
Preferences parsePreferences(const std::string& text);

// The app's preferences as it runs. Changing the sound applies it at once and saves.
Preferences& preferences();
void setSound(const Audio::Settings& s);
void setVibration(bool on);

}  // namespace eng
