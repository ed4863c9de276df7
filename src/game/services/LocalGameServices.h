#pragma once
// Our local game-services provider: sign-in always succeeds (unless a setting makes the
// initialisation fail), and the leaderboard keeps the best scores in its own table of the
// saved profile. Showing the leaderboards opens an in-game panel
// with the top ten local scores and their dates; a tap closes it.
#include "engine/DisplayObject.h"
#include "engine/Time.h"
#include "game/services/GameServices.h"

namespace gameservices {

struct LocalOptions {
  bool failInit = false;
  bool headless = false;       // no panel without a window: the call is only logged
  double answerDelayMs = 300;  // the provider answers on a later frame, as a real one does
};

class LocalGameServices : public GameServices {
 public:
  explicit LocalGameServices(LocalOptions o = {}) : opts_(o) {}
  ~LocalGameServices() override;
  void init(Listener listener) override;
  void login(bool userInitiated, Listener listener) override;
  void showLeaderboards() override;
  void submitScore(const std::string& leaderboard, long score) override;

  // The stored scores, best first: [{"score": n, "date": "YYYY-MM-DD"}, ...].
  nlohmann::json scores() const;
  bool panelShown() const { return static_cast<bool>(panel_); }
  void closePanel();

  static constexpr size_t kKept = 10;

 private:
  LocalOptions opts_;
  eng::Ref<eng::Group> panel_;
  eng::Timer pending_;
  eng::Timer loginPending_;
};

}  // namespace gameservices
