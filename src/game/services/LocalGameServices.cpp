/*
 * Answers the game-services calls on the device itself: init and login reply to their listener
 * after a delay, and scores go to one board stored through the profile. submitScore and scores
 * both pass what they load through cleanBoard, so the saved and the displayed list follow the same
 * rules of form, order and length. showLeaderboards draws that list in a panel, which panel_ holds
 * until a tap or the destructor closes it.
 */
#include "game/services/LocalGameServices.h"

#include <algorithm>
#include <ctime>

#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Shapes.h"
#include "engine/Stage.h"
#include "engine/Text.h"
#include "game/Profile.h"

namespace gameservices {

namespace {

// Holds the current provider. setService(nullptr) empties it, and the next service() call then
// makes a LocalGameServices again.
std::unique_ptr<GameServices>& slot() {
  static std::unique_ptr<GameServices> s;
  return s;
}

// The date is in UTC, so near midnight it can differ from the player's own calendar day. Its ten
// characters and the terminator fit in buf.
std::string today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

}  // namespace

GameServices& service() {
  if (!slot()) slot() = std::make_unique<LocalGameServices>();
  return *slot();
}

void setService(std::unique_ptr<GameServices> s) { slot() = std::move(s); }

// The panel has to go as well, because the touch handler of its shade holds this.
LocalGameServices::~LocalGameServices() {
  pending_.cancel();
  loginPending_.cancel();
  closePanel();
}

void LocalGameServices::init(Listener listener) {
  eng::events().emit("gameServices", {{"call", "init"}});
  // Copied so that the callback does not need this when it runs.
  bool fail = opts_.failInit;
  pending_ = eng::timers.after(
      opts_.answerDelayMs,
      [listener = std::move(listener), fail] {
        nlohmann::json e = {{"name", "init"}, {"isError", fail}};
        if (fail) e["errorMessage"] = "game services are not available";
        if (listener) listener(e);
      },
      eng::Scope::app());
}

// Reports success with fixed player data; userInitiated only reaches the event log. Its timer is
// separate from the one in init, so both answers can be pending together.
void LocalGameServices::login(bool userInitiated, Listener listener) {
  eng::events().emit("gameServices", {{"call", "login"}, {"userInitiated", userInitiated}});
  loginPending_ = eng::timers.after(
      opts_.answerDelayMs,
      [listener = std::move(listener)] {
        nlohmann::json e = {{"name", "login"}, {"phase", "logged in"}, {"isError", false},
                            {"data", {{"alias", "Player"}, {"playerId", "local"}}}};
        if (listener) listener(e);
      },
      eng::Scope::app());
}

namespace {

constexpr const char* kFile = profile::kLeaderboardFile;  // for messages; the profile owns the file

// The well-formed entries of a stored board, best first: a whole score and a date text.
// Anything else in the file (another type, a missing score) is dropped with one console line.
nlohmann::json cleanBoard(const nlohmann::json& stored) {
  std::vector<nlohmann::json> kept;
  size_t dropped = 0;
  if (stored.is_array()) {
    for (auto& e : stored) {
      // A score of 4.5 or "90" is dropped, and so is 90.0, which JSON parsing keeps as a
      // floating-point number. A missing date passes and becomes an empty text.
      bool good = e.is_object() && e.contains("score") && e["score"].is_number_integer() &&
                  (!e.contains("date") || e["date"].is_string());
      if (!good) {
        ++dropped;
        continue;
      }
      kept.push_back({{"score", e["score"].get<long long>()}, {"date", e.value("date", "")}});
    }
  }
  if (!stored.is_array())
    eng::console(std::string(kFile) + " is not a list; it is ignored");
  else if (dropped > 0)
    eng::console(std::string(kFile) + ": " + std::to_string(dropped) +
                 " entries that are not scores are dropped");
  // A stable sort leaves equal scores in their existing order. submitScore appends its entry last,
  // so a new 200 joining 300 and 200 ranks third, and on a full board a tie with the last place is
  // cut off below.
  std::stable_sort(kept.begin(), kept.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
    return a["score"].get<long long>() > b["score"].get<long long>();
  });
  if (kept.size() > LocalGameServices::kKept) kept.resize(LocalGameServices::kKept);
  return nlohmann::json(kept);
}

}  // namespace

nlohmann::json LocalGameServices::scores() const {
  auto r = profile::loadLeaderboard();
  if (r.status == eng::jsonStore::LoadStatus::Unreadable)
    eng::console(std::string(kFile) + " could not be read (" + r.error + ")");
  // Any status but Ok gives an empty list, which showLeaderboards presents as "No scores yet".
  if (r.status != eng::jsonStore::LoadStatus::Ok) return nlohmann::json::array();
  return cleanBoard(r.value);
}

// The leaderboard name only goes to the event log; every score lands on the same board. A failed
// write is reported as an event and not tried again.
void LocalGameServices::submitScore(const std::string& leaderboard, long score) {
  eng::events().emit("gameServices", {{"call", "submit"}, {"leaderboard", leaderboard}, {"score", score}});
  auto r = profile::loadLeaderboard();
  if (r.status == eng::jsonStore::LoadStatus::Unreadable) {
    // Never replace a board we could not read: it may hold every score the player made.
    eng::console(std::string(kFile) + " could not be read (" + r.error + "); the score is not added to it");
    eng::events().emit("error", {{"what", "read"}, {"file", kFile}, {"error", r.error}});
    return;
  }
  nlohmann::json list = r.status == eng::jsonStore::LoadStatus::Ok ? cleanBoard(r.value) : nlohmann::json::array();
  list.push_back({{"score", score}, {"date", today()}});
  // This second pass sorts the new entry in and trims the list, so a score too low for a full
  // board is gone before the save.
  list = cleanBoard(list);
  auto w = profile::saveLeaderboard(list);
  if (!w) eng::events().emit("error", {{"what", "write"}, {"file", kFile}, {"error", w.error}});
}

void LocalGameServices::showLeaderboards() {
  eng::events().emit("gameServices", {{"call", "showLeaderboards"}});
  // An open panel is kept, not stacked with a second one; headless, the call is only logged.
  if (panel_ || opts_.headless) return;
  const double W = eng::contentWidth(), H = eng::contentHeight();
  panel_ = eng::Group::create("leaderboard");
  auto shade = eng::Rect::create(W / 2, H / 2, W, H);
  shade->fill = eng::Color{0, 0, 0, 0.75f};
  // Returning true ends the touch here, so the screen beneath does not react to the tap that
  // closes the panel.
  shade->onTouch([this](eng::TouchEvent& e) {
    if (e.phase == eng::TouchPhase::Ended) closePanel();
    return true;
  });
  panel_->insert(shade);
  auto card = eng::Rect::create(W / 2, H / 2, W - 40, 360);
  card->fill = eng::Color::rgb255(28, 22, 44);
  panel_->insert(card);
  double top = H / 2 - 150;
  auto title = eng::Text::create("Best scores", W / 2, top, "ArcadeClassic", 28);
  title->fill = eng::Color::rgb255(242, 120, 75);
  panel_->insert(title);
  auto list = scores();
  if (list.empty()) {
    auto none = eng::Text::create("No scores yet", W / 2, H / 2, "ArcadeClassic", 20);
    panel_->insert(none);
  }
  int rank = 0;
  for (auto& e : list) {
    // rank is still zero-based here, so the first row sits at H / 2 - 105 and the second at H / 2
    // - 78. A tenth lands at H / 2 + 138; an eleventh, at H / 2 + 165, would run into the hint at
    // H / 2 + 160.
    double y = top + 45 + rank * 27;
    ++rank;
    auto left = eng::Text::create(std::to_string(rank) + "  " + e.value("date", ""), 40, y, "ArcadeClassic", 18);
    left->anchorX = 0;
    panel_->insert(left);
    auto right = eng::Text::create(std::to_string(e["score"].get<long long>()), W - 40, y, "ArcadeClassic", 20);
    right->anchorX = 1;
    right->fill = eng::Color::rgb255(210, 77, 87);
    panel_->insert(right);
  }
  auto hint = eng::Text::create("Tap to close", W / 2, H / 2 + 160, "ArcadeClassic", 14);
  hint->fill = eng::Color{1, 1, 1, 0.7f};
  panel_->insert(hint);
  eng::stage().insert(panel_);
}

// Does nothing when no panel is open. The reset matters because showLeaderboards refuses to open
// while panel_ is set.
void LocalGameServices::closePanel() {
  if (panel_) panel_->removeSelf();
  panel_.reset();
}

}  // namespace gameservices
