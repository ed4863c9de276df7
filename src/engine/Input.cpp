/*
 * Passes key, button and close events to listeners, newest first, until one returns true, and
 * tracks which keys are held. The list holds only weak pointers, so dropping the handle from
 * listen ends a listening. Expired entries are swept at the next listen or event.
 */
#include "Input.h"

#include <algorithm>

#include "EventLog.h"
#include "Pool.h"

namespace eng {

Input& input() {
  static Input in;
  return in;
}

Input::Handle Input::listen(InputListeners l) {
  auto h = makePooled<Listening>(std::move(l));  // a scene listens once per instance
  std::erase_if(list_, [](auto& w) { return w.expired(); });  // the list keeps its room
  list_.push_back(h);
  return h;
}

// Newest first; listeners may come and go while one is asked.
template <class F>
static bool ask(std::vector<std::weak_ptr<Input::Listening>>& list, F&& f) {
  std::erase_if(list, [](auto& w) { return w.expired(); });
  // Listeners are asked from a copy, so one that calls listen or reset leaves these iterators
  // valid; a listener added meanwhile waits for the next event.
  auto snapshot = list;
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
    if (auto l = it->lock(); l && f(*l)) return true;
  return false;
}

bool Input::key(const KeyEvent& e) {
  auto at = std::find(held_.begin(), held_.end(), e.name);
  // A repeated down adds no second entry, so a single up releases the key.
  if (e.down && at == held_.end()) held_.push_back(e.name);
  if (!e.down && at != held_.end()) held_.erase(at);
  events().emit("key", {{"phase", e.down ? "down" : "up"}, {"name", e.name}});
  return ask(list_, [&](Listening& l) { return l.l_.key && l.l_.key(e); });
}

bool Input::pad(const PadEvent& e) {
  events().emit("pad", {{"button", e.button}});
  return ask(list_, [&](Listening& l) { return l.l_.pad && l.l_.pad(e); });
}

bool Input::close() {
  return ask(list_, [&](Listening& l) { return l.l_.close && l.l_.close(); });
}

bool Input::isDown(const std::string& name) const {
  return std::find(held_.begin(), held_.end(), name) != held_.end();
}

void Input::reset() {
  list_.clear();
  held_.clear();
}

}  // namespace eng
