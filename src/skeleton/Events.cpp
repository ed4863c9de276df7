// Events: finding them, reading them from the file and firing those an animation passes.
#include <cfloat>

#include "skeleton/AnimationState.h"
#include "skeleton/EventJson.h"
#include "skeleton/JsonRead.h"

namespace skel {

// Scans the list for an exact name match and returns null when there is none. The pointer is
// borrowed: the list owns each event separately, so the address stays good while more events are
// added.
const EventData* SkeletonData::findEvent(std::string_view name) const {
  for (const auto& e : events)
    if (e->name == name) return e.get();
  return nullptr;
}

namespace {

// The keys after lastTime up to and including time; a loop that wrapped (lastTime > time)
// passes the keys to the end first, then those from the start.
template <class Fire>
void passedKeys(const Timeline& t, double lastTime, double time, Fire& fire) {
  const int n = static_cast<int>(t.frames.size());
  if (n == 0) return;
  // With lastTime 0.8 and time 0.2, a key at 0.9 fires in the inner call, then lastTime -1 lets a
  // key at 0.1 fire too. The inner call can't wrap again, as no time exceeds DBL_MAX.
  if (lastTime > time) {
    passedKeys(t, lastTime, DBL_MAX, fire);
    lastTime = -1;
  } else if (lastTime >= t.frames[n - 1]) {
    return;
  }
  if (time < t.frames[0]) return;
  int i = 0;
  if (lastTime >= t.frames[0]) {
    i = t.search(static_cast<float>(lastTime)) + 1;
    const float keyTime = t.frames[i];
    while (i > 0 && t.frames[i - 1] == keyTime) --i;  // keys at the same time fire together
  }
  for (; i < n && time >= t.frames[i]; ++i) fire(t.events[i]);
}

}  // namespace

void AnimationState::fireEvents(const TrackEntry& entry, double animationTime) {
  auto fire = [&](const Event& e) {
    // A wrapped pass runs to the timeline's last key, which may lie beyond the part of the
    // animation this entry plays, so later keys are dropped here.
    if (e.time <= entry.animationEnd) onEvent(entry, e);
  };
  for (const Timeline& t : entry.animation->timelines)
    if (t.type == TimelineType::Event) passedKeys(t, entry.animationLast, animationTime, fire);
}

namespace jsonread {

void readEvents(const json& root, SkeletonData& d) {
  const json* events = member(root, "events");
  if (!events) return;
  if (!events->is_object()) fail("\"events\" is not an object");
  for (auto it = events->begin(); it != events->end(); ++it) {
    const std::string where = "event \"" + it.key() + "\"";
    if (!it.value().is_object()) fail(where + " is not an object");
    const json& e = it.value();
    auto data = std::make_unique<EventData>();
    data->name = it.key();
    // Values pass through float on the way to int; both bounds are powers of two, which float
    // holds exactly.
    data->intValue = integer(e, "int", 0, -(1 << 30), 1 << 30);
    data->floatValue = num(e, "float", 0);
    data->stringValue = str(e, "string");
    data->audioPath = str(e, "audio");
    // Without an audio path the two sound values keep their defaults, 1 and 0, even if the file
    // gives them.
    if (!data->audioPath.empty()) {
      data->volume = num(e, "volume", 1);
      data->balance = num(e, "balance", 0);
    }
    d.events.push_back(std::move(data));
  }
}

// Names are looked up in d, so readEvents has to run first. Each key keeps a pointer to its event,
// so d's events must outlive the animation.
void readEventTimeline(const json& keys, Animation& a, const SkeletonData& d, const std::string& where) {
  if (!keys.is_array()) fail(where + " events are not a list");
  if (keys.empty()) return;
  Timeline t;
  t.type = TimelineType::Event;
  const int n = static_cast<int>(keys.size());
  t.begin(n, 0);
  t.events.resize(n);
  float last = -FLT_MAX;
  for (int f = 0; f < n; ++f) {
    const json& k = keys[f];
    if (!k.is_object()) fail(where + " has an event key that is not an object");
    const std::string name = str(k, "name");
    const EventData* data = d.findEvent(name);
    if (!data) fail(where + " keys unknown event \"" + name + "\"");
    Event& e = t.events[f];
    e.data = data;
    e.time = num(k, "time", 0);
    // Equal times are allowed and keep their file order; passedKeys relies on times that do not
    // fall.
    if (e.time < last) fail(where + " has event keys out of time order");
    last = e.time;
    e.intValue = integer(k, "int", data->intValue, -(1 << 30), 1 << 30);
    e.floatValue = num(k, "float", data->floatValue);
    e.stringValue = str(k, "string", data->stringValue);
    e.volume = num(k, "volume", data->volume);
    e.balance = num(k, "balance", data->balance);
    t.frames[f] = e.time;
  }
  finishTimeline(a, std::move(t));
}

}  // namespace jsonread

}  // namespace skel
