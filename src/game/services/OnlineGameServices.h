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
// file are handed to the frame thread and done at the next frame. In the browser there is no
// network thread: the same conversation runs between frames on the page's fetch, each wait a
// suspension (NetworkTask.h).
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/Time.h"
#include "game/Profile.h"
#include "game/services/HttpTransport.h"
#include "game/services/LocalGameServices.h"
#include "game/scenes/NamePrompt.h"
#include "game/services/NetworkTask.h"
#include "online/Proof.h"

namespace gameservices {

class OnlineLeaderboardPanel;

struct OnlineOptions {
  std::string url;            // "http://host:port"
  std::string board;          // the leaderboard the panel shows
  LocalOptions local;         // the wrapped local provider
  bool rewardedVideos = true;  // how the house ads behave for this launch (part of a run's proof)
  long adFrames = 0;           // headless: frames a shown video stays up; 0 in a window
  double firstRetrySeconds = 2, lastRetrySeconds = 300;
  TransportLimits limits;      // every answer's size and the whole exchange's deadline
  // For tests: the transport to the board (the platform's when empty).
  std::function<std::unique_ptr<HttpTransport>(const std::string& origin, const TransportLimits&)> transport;
};

// The leaderboard URL from the environment or the settings file, or "" when the board is local.
std::string leaderboardUrl();

// Registers this provider with start-up (startup::setOnlineProvider): from the next launch
// the board is online whenever leaderboardUrl() gives a URL and the launch is not a replay
// (a replay never acts online as the recorded player).
void installOnlineProvider();

// What the outbox keeps: the best scores waiting, bounded in count and in bytes.
inline constexpr size_t kOutboxEntries = 10;
inline constexpr size_t kOutboxBytes = 2 * 1024 * 1024;
// A player's name as the board may show it, in characters.
inline constexpr size_t kBoardNameChars = 24;

// The outbox's entries that have the shape the provider sends (the others are dropped):
// {"id": string, "board": string, "score": whole number >= 0, "run": a valid run record, ...}.
nlohmann::json validOutboxEntries(const nlohmann::json& outbox, size_t* dropped = nullptr);
// A board's answers checked before use: the top list as [{"rank","name","score","you"}] and the
// player's standing as {"rank": n|null, "best": n|null}; nothing when anything is off.
std::optional<nlohmann::json> validTopAnswer(const std::string& body);
std::optional<nlohmann::json> validStandingAnswer(const std::string& body);
// The board's answer to GET /v1/daily: {"day", "board", "seed", "ends"}, the board that day's
// ("daily-" + day) and the seed 1 to 2147483647; nothing when anything is off.
std::optional<DailyChallenge> validDailyAnswer(const std::string& body, int64_t* ends = nullptr);
// The board's answer to GET /v1/runs/{id}: {"run": a run record, "name", "score", "board"};
// nothing when anything is off (with why in `why`).
struct BoardRun {
  online::RunRecord run;
  std::string name, board;
  long score = 0;
};
std::optional<BoardRun> validRunAnswer(const std::string& body, std::string* why = nullptr);
// The largest record answer taken.
inline constexpr size_t kRunAnswerBytes = online::kMaxInputBytes + 64 * 1024;
// A player's name as the board takes it: 1 to 16 characters, letters (of any script) and
// digits, space, '_', '-' and '.', no space at either end. Empty when it is one; otherwise why not.
std::string nameProblem(const std::string& name);
// An identity file's text as {"id", "secret"}; nothing when it is not one.
std::optional<std::pair<std::string, std::string>> identityFromText(const std::string& text);

class OnlineGameServices : public GameServices {
 public:
  explicit OnlineGameServices(OnlineOptions o);
  ~OnlineGameServices() override;
  void init(Listener listener) override;
  void login(bool userInitiated, Listener listener) override;
  void showLeaderboards() override;
  void submitScore(const std::string& leaderboard, long score) override;
  void runStarted() override;
  std::optional<uint64_t> takeRunSeed() override;
  // GET /v1/daily: the day, its board and seed, and the day's pool (online::dailyPool).
  void requestDaily(DailyAnswer done) override;
  void onRanked(RankListener listener) override { rankListener_ = std::move(listener); }
  // Today's best run (the daily board's first entry), fetched and played back on the title.
  bool playAttract(std::function<void()> orElse) override;
  // The player's name on the board, sent as soon as the board can be reached; the outcome is
  // a `leaderboard` event: "named", "nameTaken" (someone has it), "nameRefused" or "nameFailed".
  // False (and nothing sent) when the name is not one the board takes.
  bool setName(const std::string& name);

  // The name prompt (from the panel's Name, and at the first score sent to the board).
  void promptName();
  bool prompting() const { return prompt_ && prompt_->shown(); }
  // The player's name as this game last had it taken (or chose to keep the board's own), in
  // kNameFile: {"name": "..." | null, "asked": true} once the prompt has been offered.
  static constexpr const char* kNameFile = profile::kLeaderboardNameFile;

  static constexpr const char* kOutbox = profile::kLeaderboardOutboxFile;
  static constexpr const char* kPlayer = profile::kLeaderboardPlayerFile;

  // For tests: entries waiting in the outbox; whether the board is on for this launch.
  size_t pending();
  bool online() const { return enabled_; }
  bool ticketReady();
  LocalGameServices& local() { return local_; }

 private:
  // The conversation with the board, with m_ held but while it waits. Its waits: one exchange
  // (m_ released meanwhile; on transport_ unless another is named), and a rest of some seconds
  // or until woken.
  struct Exchange;
  struct Rest;
  NetworkTask<> networkLoop();
  Exchange exchange(std::unique_lock<std::mutex>& lock, HttpRequest r, HttpTransport* via = nullptr);
  Rest rest(std::unique_lock<std::mutex>& lock, double seconds);
  void resumeNetwork();  // in the browser, every frame: a rest ends, the conversation goes on
  // In the conversation: an identity kept in its file, or false.
  NetworkTask<bool> ensurePlayer(std::unique_lock<std::mutex>& lock);
  void deliver(std::function<void()> onFrame);
  void failed(const std::string& what);  // with m_ held: the next try waits longer
  void succeeded();
  void saveOutboxLocked();
  void applyAnswers();
  void answerDaily(const std::optional<DailyChallenge>& d);  // on the frame thread
  // On the network thread, with m_ held: the day (asked of the board when the last one ended).
  NetworkTask<std::optional<DailyChallenge>> fetchDay(std::unique_lock<std::mutex>& lock);
  void askBoard(bool today);  // the panel's tab
  void disable(const std::string& why);

  OnlineOptions opts_;
  LocalGameServices local_;
  online::RunCapture run_;  // the run being played, from its start
  std::unique_ptr<OnlineLeaderboardPanel> panel_;
  eng::Subscription pump_;
  bool enabled_ = true;  // false: a file could not be trusted, the board is off for this launch
  std::string prefix_;   // the URL's path, before every request's own
  std::unique_ptr<HttpTransport> transport_;

  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool wantBoard_ = false;           // the panel asked for the world's board
  nlohmann::json outbox_;            // [{"id", "board", "score", "run", "attempts"}]
  std::map<std::string, double> due_;  // entry id -> when it goes next (steady seconds)
  std::string playerId_, secret_;    // the secret never leaves this object but signed
  bool identitySaved_ = false;       // the identity is in its file
  bool inFlight_ = false;           // a request is under way
  bool registering_ = false;         // a new identity is being written by the frame thread
  bool canRegister_ = true;          // false once an identity could not be kept
  int failures_ = 0;                 // in a row, any request: the backoff's exponent
  double quietUntil_ = 0;            // no request before (steady seconds)
  // Seed tickets: one kept ready while the board is on; a run seeded with one is ranked.
  std::optional<uint64_t> ticket_;   // a seed the board issued to this player, unused
  double ticketExpires_ = 0;         // steady seconds
  bool ticketsOff_ = false;          // the board issues none (404): runs are ranked as before
  bool ticketsOn_ = false;           // the board issued one: a run without one is unranked
  std::optional<std::string> wantName_;  // a name to send
  bool wantDaily_ = false;           // the title asked for the day's daily
  bool wantToday_ = false;           // the panel asked for today's daily board, not the all-time one
  std::optional<DailyChallenge> day_;  // the day the board last gave, until it ends
  int64_t dayEnds_ = 0;              // Unix seconds
  DailyAnswer dailyDone_;            // the frame thread's: whom the answer goes to
  RankListener rankListener_;        // the frame thread's: told of a submitted score's rank
  // The frame thread's: the name prompt, the name kept, whether the prompt was offered.
  std::unique_ptr<level1::NamePrompt> prompt_;
  std::string name_;
  bool nameAsked_ = false;
  void nameOutcome(const std::string& what, const std::string& name);
  void saveNameFile();
  void watch(const nlohmann::json& entry);
  void watchAnswer(const std::optional<online::RunRecord>& run, const std::string& name, long score, const std::string& why);
  std::optional<nlohmann::json> wantRun_;  // a top-ten entry to watch: its run is fetched
  bool wantAttract_ = false;         // the attract mode asked for today's best run
  std::function<void()> attractElse_;  // the frame thread's: the bot's demo instead
  // On the network thread, with m_ held: a run of the board by id, checked (or why not).
  NetworkTask<std::optional<BoardRun>> fetchRun(std::unique_lock<std::mutex>& lock, std::string id, std::string* said);
  std::unique_ptr<HttpTransport> runTransport_;  // for records, which may be larger than answers
  std::optional<uint64_t> handed_;   // the frame thread's: the ticket the last game scene took
  bool ranked_ = true;               // the run being played may go to the board
  std::deque<std::function<void()>> answers_;  // for the frame thread
  NetworkTask<> loop_;               // in the browser: the conversation
  co::coroutine_handle<> resting_;  // in the browser: the conversation, resting till a frame
  std::thread net_;                  // on the desktop: the thread it runs on
};

}  // namespace gameservices
