#pragma once
// The leaderboard panel of the online provider: the world's top ten with the player's rank
// and best below it, all time or today's daily (two tabs), or, when the server cannot be
// reached, "offline" and the local top ten. It opens with "Loading" while the provider asks
// the server. A top-ten entry whose run the board keeps can be watched (tap it); "Name"
// opens the name prompt; a tap outside the card closes it.
//
// Keys and pads while it shows: Left/Right (D-pad) switch the tabs, Up/Down move over the
// entries, Space/Enter (A) watch the one in focus, N (Y) the name, Esc (B, Back) close.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/DisplayObject.h"
#include "engine/Input.h"

namespace gameservices {

class OnlineLeaderboardPanel {
 public:
  struct Actions {
    std::function<void(bool today)> switchTo;  // a tab was chosen
    std::function<void(const nlohmann::json& entry)> watch;  // {"rank","name","score","run"}
    std::function<void()> name;                // the name prompt
  };
  ~OnlineLeaderboardPanel() { close(); }
  void setActions(Actions a) { actions_ = std::move(a); }
  void show(bool today = false);
  // entries: [{"rank", "name", "score", "you", "run"?}]; me: {"rank", "best"} (null when no
  // score yet); the day's date on the today tab.
  void showWorld(const nlohmann::json& entries, const nlohmann::json& me, bool today = false,
                 const std::string& day = "");
  // scores: the local top ten, [{"score", "date"}].
  void showOffline(const nlohmann::json& scores);
  // A line over the card's foot ("recorded on another version", a name's outcome).
  void say(const std::string& words);
  void close();
  bool shown() const { return static_cast<bool>(root_); }
  bool today() const { return today_; }

 private:
  void frame(const std::string& title);
  void tabs();
  void row(int index, const std::string& left, const std::string& right, bool highlight, bool watchable);
  void focusRow(int index);
  bool onKey(const std::string& key);
  void choose(bool today);

  Actions actions_;
  eng::Ref<eng::Group> root_, body_;
  eng::Ref<eng::DisplayObject> focus_;
  eng::Input::Handle keys_;
  nlohmann::json entries_ = nlohmann::json::array();  // the top list shown
  int focused_ = -1;
  bool today_ = false;
};

}  // namespace gameservices
