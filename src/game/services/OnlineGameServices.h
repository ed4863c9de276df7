#pragma once
// The online game-services provider: the world leaderboard on our own server, on when the
// `leaderboardUrl` setting (or BRAWLORIX_LEADERBOARD_URL) is set. Sign-in and the local top
// ten stay with the local provider it wraps, so the board still works offline.
//
// A new best score goes into the outbox (profile::kLeaderboardOutboxFile, written atomically before
// submitScore returns) with the proof of its run: the seed, the controls, the hero, the enemy
// pool and the run's input from the input log. A network thread sends what the outbox holds,
// signed with the player's secret, retries with a growing delay (2 s doubling to 5 minutes)
// and takes an entry out only once the server has acknowledged it (or refused it for good:
// a run that does not replay, a malformed entry). The player's id and secret live in
// profile::kLeaderboardPlayerFile; the secret is never logged or shown. No network call runs on the
// frame thread, nor any file access off it: answers, the outbox's rewrites and the identity's
// file are handed to the frame thread and done at the next frame.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/Time.h"
#include "game/Profile.h"
#include "game/services/LocalGameServices.h"
#include "online/Proof.h"

namespace httplib {
class Client;
}

namespace gameservices {

class OnlineLeaderboardPanel;

struct OnlineOptions {
  std::string url;            // "http://host:port"
  std::string board;          // the leaderboard the panel shows
  LocalOptions local;         // the wrapped local provider
  bool rewardedVideos = true;  // how the house ads behave for this launch (part of a run's proof)
  long adFrames = 0;           // headless: frames a shown video stays up; 0 in a window
  double firstRetrySeconds = 2, lastRetrySeconds = 300;
};

// The leaderboard URL from the environment or the settings file, or "" when the board is local.
std::string leaderboardUrl();

class OnlineGameServices : public GameServices {
 public:
  explicit OnlineGameServices(OnlineOptions o);
  ~OnlineGameServices() override;
  void init(Listener listener) override;
  void login(bool userInitiated, Listener listener) override;
  void showLeaderboards() override;
  void submitScore(const std::string& leaderboard, long score) override;
  void runStarted() override;

  static constexpr const char* kOutbox = profile::kLeaderboardOutboxFile;
  static constexpr const char* kPlayer = profile::kLeaderboardPlayerFile;

  // For tests: entries waiting in the outbox.
  size_t pending();
  LocalGameServices& local() { return local_; }

 private:
  struct Answer;
  void networkLoop();
  void deliver(std::function<void()> onFrame);
  // On the network thread, with m_ held: an identity, kept in its file, or false.
  bool ensurePlayer(httplib::Client& cli, std::unique_lock<std::mutex>& lock);
  void saveOutboxLocked();
  void applyAnswers();

  OnlineOptions opts_;
  LocalGameServices local_;
  online::RunCapture run_;  // the run being played, from its start
  std::unique_ptr<OnlineLeaderboardPanel> panel_;
  eng::Subscription pump_;

  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool wantBoard_ = false;           // the panel asked for the world's board
  nlohmann::json outbox_;            // [{"id", "board", "score", "run", "attempts", "due"}]
  std::string playerId_, secret_;    // the secret never leaves this object but signed
  bool identitySaved_ = false;       // the identity is in its file
  std::deque<std::function<void()>> answers_;  // for the frame thread
  httplib::Client* client_ = nullptr;  // the network thread's, while it runs
  std::thread net_;
};

}  // namespace gameservices
