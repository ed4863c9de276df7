#pragma once
// The leaderboard panel of the online provider: the world's top ten with the player's rank
// and best below it, or, when the server cannot be reached, "offline" and the local top ten.
// It opens with "Loading" while the provider asks the server; a tap closes it.
#include <nlohmann/json.hpp>

#include "engine/DisplayObject.h"

namespace gameservices {

class OnlineLeaderboardPanel {
 public:
  ~OnlineLeaderboardPanel() { close(); }
  void show();
  // entries: [{"rank", "name", "score", "you"}]; me: {"rank", "best"} (null when no score yet).
  void showWorld(const nlohmann::json& entries, const nlohmann::json& me);
  // scores: the local top ten, [{"score", "date"}].
  void showOffline(const nlohmann::json& scores);
  void close();
  bool shown() const { return static_cast<bool>(root_); }

 private:
  void frame(const std::string& title);
  void row(int index, const std::string& left, const std::string& right, bool highlight);
  eng::Ref<eng::Group> root_, body_;
};

}  // namespace gameservices
