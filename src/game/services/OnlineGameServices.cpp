#include "game/services/OnlineGameServices.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Files.h"
#include "engine/InputLog.h"
#include "engine/Random.h"
#include "game/Profile.h"
#include "game/services/OnlineLeaderboardPanel.h"
#include "online/Sign.h"

namespace gameservices {

using json = nlohmann::json;

namespace {

int64_t nowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

json readJsonDocument(const char* name, json fallback) {
  auto text = eng::files::readDocument(name);
  if (!text) return fallback;
  auto j = json::parse(*text, nullptr, false);
  return j.is_discarded() || j.type() != fallback.type() ? fallback : j;
}

// "http://host:port/prefix" -> ("http://host:port", "/prefix").
std::pair<std::string, std::string> splitUrl(const std::string& url) {
  size_t scheme = url.find("://");
  size_t slash = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
  if (slash == std::string::npos) return {url, ""};
  std::string prefix = url.substr(slash);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  return {url.substr(0, slash), prefix};
}

// A path segment with everything but unreserved characters percent-encoded.
std::string pathSegment(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string leaderboardUrl() {
  std::string url;
  if (const char* v = std::getenv("BRAWLORIX_LEADERBOARD_URL")) {
    url = v;
  } else if (auto text = eng::files::readResource("settings.json")) {
    auto j = json::parse(*text, nullptr, false);
    if (j.is_object() && j.contains("leaderboardUrl") && j["leaderboardUrl"].is_string()) url = j["leaderboardUrl"];
  }
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return "";
  return url;
}

OnlineGameServices::OnlineGameServices(OnlineOptions o) : opts_(std::move(o)), local_(opts_.local) {
  outbox_ = readJsonDocument(kOutbox, json::array());
  json saved = readJsonDocument(kPlayer, json::object());
  if (saved.contains("id") && saved["id"].is_string() && saved.contains("secret") && saved["secret"].is_string()) {
    playerId_ = saved["id"];
    secret_ = saved["secret"];
    identitySaved_ = true;
  }
  // Send what a previous launch left at once.
  for (auto& e : outbox_)
    if (e.is_object()) e["due"] = 0;
  pump_ = eng::frames.subscribe([this](const eng::FrameEvent&) { applyAnswers(); }, eng::Scope::app());
  net_ = std::thread([this] { networkLoop(); });
}

OnlineGameServices::~OnlineGameServices() {
  {
    std::unique_lock<std::mutex> lock(m_);
    stop_ = true;
    cv_.notify_all();
    // A request under way gets two seconds to finish (a score sent as the player quits is
    // then acknowledged at once); after that it is cut: what it carried stays in the outbox.
    if (!cv_.wait_for(lock, std::chrono::seconds(2), [this] { return client_ == nullptr; }) && client_) client_->stop();
  }
  if (net_.joinable()) net_.join();
  pump_.cancel();
  applyAnswers();  // the files the network thread's last answers change
  if (panel_) panel_->close();
}

void OnlineGameServices::init(Listener listener) { local_.init(std::move(listener)); }
void OnlineGameServices::login(bool userInitiated, Listener listener) { local_.login(userInitiated, std::move(listener)); }

size_t OnlineGameServices::pending() {
  std::lock_guard<std::mutex> lock(m_);
  return outbox_.size();
}

void OnlineGameServices::runStarted() { run_.start(opts_.rewardedVideos, opts_.adFrames); }

void OnlineGameServices::submitScore(const std::string& leaderboard, long score) {
  local_.submitScore(leaderboard, score);
  if (!run_.started()) return;  // a score without a recorded run cannot be proved
  online::RunRecord r = run_.record();
  json entry = {{"id", online::randomHex(16)}, {"board", leaderboard}, {"score", score}, {"run", online::toJson(r)},
                {"attempts", 0},           {"due", 0}};
  size_t n;
  {
    std::lock_guard<std::mutex> lock(m_);
    outbox_.push_back(entry);
    saveOutboxLocked();
    n = outbox_.size();
  }
  cv_.notify_all();
  eng::events().emit("leaderboard", {{"what", "queued"}, {"score", score}, {"pending", n}});
}

void OnlineGameServices::showLeaderboards() {
  eng::events().emit("gameServices", {{"call", "showLeaderboards"}});
  if (!panel_) panel_ = std::make_unique<OnlineLeaderboardPanel>();
  panel_->show();
  {
    std::lock_guard<std::mutex> lock(m_);
    wantBoard_ = true;
  }
  cv_.notify_all();
}

void OnlineGameServices::saveOutboxLocked() {
  json out = json::array();
  for (auto& e : outbox_) out.push_back(e);
  if (!eng::files::writeDocument(kOutbox, out.dump())) eng::console("leaderboard: the outbox cannot be written");
}

void OnlineGameServices::deliver(std::function<void()> onFrame) {
  std::lock_guard<std::mutex> lock(m_);
  answers_.push_back(std::move(onFrame));
}

void OnlineGameServices::applyAnswers() {
  std::deque<std::function<void()>> todo;
  {
    std::lock_guard<std::mutex> lock(m_);
    todo.swap(answers_);
  }
  for (auto& fn : todo) fn();
}

// ---- the network thread: nothing below touches the engine or a file; what it changes is ----
// ---- handed to the frame thread (answers_) --------------------------------------------

bool OnlineGameServices::ensurePlayer(httplib::Client& cli, std::unique_lock<std::mutex>& lock) {
  if (identitySaved_) return true;
  if (playerId_.empty()) {
    lock.unlock();
    auto res = cli.Post(splitUrl(opts_.url).second + "/v1/players", "{}", "application/json");
    lock.lock();
    if (!res || res->status != 201) return false;
    auto j = json::parse(res->body, nullptr, false);
    if (!j.is_object() || !j.contains("id") || !j.contains("secret") || !j["id"].is_string() || !j["secret"].is_string())
      return false;
    playerId_ = j["id"];
    secret_ = j["secret"];
    const std::string text = json{{"id", playerId_}, {"secret", secret_}, {"name", j.value("name", "")}}.dump();
    // The identity is used only once it is kept: a score sent under an identity lost at the
    // next launch would be the player's no more.
    answers_.push_back([this, text] {
      const bool ok = eng::files::writeDocument(kPlayer, text).ok;
      std::lock_guard<std::mutex> relock(m_);
      identitySaved_ = ok;
      if (!ok) playerId_.clear(), secret_.clear();
      cv_.notify_all();
    });
  }
  cv_.wait(lock, [this] { return stop_ || identitySaved_ || playerId_.empty(); });
  return identitySaved_;
}

void OnlineGameServices::networkLoop() {
  auto [base, prefix] = splitUrl(opts_.url);
  httplib::Client cli(base);
  cli.set_connection_timeout(2, 0);
  cli.set_read_timeout(15, 0);
  cli.set_keep_alive(true);
  std::unique_lock<std::mutex> lock(m_);
  client_ = &cli;
  while (!stop_) {
    // The earliest due entry, or a board request, or a wait of a second at most.
    int64_t now = nowSeconds(), next = now + 1;
    for (auto& e : outbox_) next = std::min(next, e.value("due", int64_t{0}));
    if (!wantBoard_ && next > now) {
      cv_.wait_for(lock, std::chrono::seconds(std::max<int64_t>(1, next - now)));
      continue;
    }
    bool board = wantBoard_;
    wantBoard_ = false;
    json due = json::array();
    for (auto& e : outbox_)
      if (e.value("due", int64_t{0}) <= now) due.push_back(e);
    bool haveId = ensurePlayer(cli, lock);
    lock.unlock();
    for (auto& e : due) {
      if (!haveId) break;
      const std::string body = json{{"id", e["id"]}, {"score", e["score"]}, {"run", e["run"]}}.dump();
      const std::string path = prefix + "/v1/boards/" + pathSegment(e.value("board", "")) + "/scores";
      const std::string nonce = online::randomHex(16);
      const int64_t t = nowSeconds();
      httplib::Headers h = {{"X-Brawlorix-Player", playerId_},
                            {"X-Brawlorix-Time", std::to_string(t)},
                            {"X-Brawlorix-Nonce", nonce},
                            {"X-Brawlorix-Signature", online::hmacHex(secret_, online::signingText("POST", path, t, nonce, body))}};
      auto res = cli.Post(path, h, body, "application/json");
      const int status = res ? res->status : 0;
      std::string code;
      if (res) {
        auto j = json::parse(res->body, nullptr, false);
        if (j.is_object()) code = j.value("error", "");
      }
      // Acknowledged, or refused for good: out of the outbox. Anything else: later.
      const bool done = status == 200 || status == 201 || status == 400 || status == 404 || status == 413 || status == 422;
      lock.lock();
      const bool stopping = stop_;
      for (size_t i = 0; i < outbox_.size(); ++i) {
        if (outbox_[i]["id"] != e["id"]) continue;
        if (done) {
          outbox_.erase(outbox_.begin() + static_cast<long>(i));
        } else {
          int attempts = outbox_[i].value("attempts", 0) + 1;
          double delay = std::min(opts_.lastRetrySeconds, opts_.firstRetrySeconds * std::pow(2.0, attempts - 1));
          if (status == 409 && code == "replayed_request") delay = 0;  // a fresh nonce goes at once
          outbox_[i]["attempts"] = attempts;
          outbox_[i]["due"] = nowSeconds() + static_cast<int64_t>(delay);
        }
        break;
      }
      if (status == 401 && code == "bad_signature") {  // the server does not know us: register again
        playerId_.clear();
        secret_.clear();
        identitySaved_ = false;
        answers_.push_back([] { eng::files::removeDocument(kPlayer); });
      }
      const size_t left = outbox_.size();
      const long score = e.value("score", 0L);
      lock.unlock();
      std::string what = status == 200 || status == 201 ? "acknowledged" : done ? "refused" : "retry";
      deliver([this, what, score, status, code, left] {
        {
          std::lock_guard<std::mutex> relock(m_);
          saveOutboxLocked();
        }
        eng::events().emit("leaderboard", {{"what", what}, {"score", score}, {"status", status}, {"error", code}, {"pending", left}});
        if (what == "refused") eng::console("leaderboard: the server refused a score (" + code + ")");
      });
      if (stopping) break;
    }
    if (board) {
      json world;
      const std::string boardName = pathSegment(opts_.board);
      bool ok = false;
      if (haveId) {
        auto top = cli.Get(prefix + "/v1/boards/" + boardName + "/top?n=10&player=" + playerId_);
        auto me = cli.Get(prefix + "/v1/boards/" + boardName + "/players/" + playerId_);
        if (top && top->status == 200 && me && me->status == 200) {
          world = {{"top", json::parse(top->body, nullptr, false)}, {"me", json::parse(me->body, nullptr, false)}};
          ok = world["top"].is_object() && world["me"].is_object();
        }
      }
      deliver([this, ok, world] {
        eng::events().emit("leaderboard", {{"what", ok ? "world" : "offline"}});
        if (!panel_) return;
        if (ok)
          panel_->showWorld(world["top"].value("entries", json::array()), world["me"]);
        else
          panel_->showOffline(local_.scores());
      });
    }
    lock.lock();
  }
  client_ = nullptr;
  cv_.notify_all();
}

}  // namespace gameservices
