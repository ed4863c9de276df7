#pragma once
// Events: named moments keyed in animations (a footstep, a sound), with the values the key
// gives or, where it gives none, the event's own.
#include <string>

namespace skel {

struct EventData {
  std::string name;
  int intValue = 0;
  float floatValue = 0;
  std::string stringValue, audioPath;
  float volume = 1, balance = 0;
};

struct Event {
  const EventData* data = nullptr;
  float time = 0;  // in the animation, seconds
  int intValue = 0;
  float floatValue = 0;
  std::string stringValue;
  float volume = 1, balance = 0;
};

}  // namespace skel
