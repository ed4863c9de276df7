#include "game/services/OnlineGameServices.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <vector>

#include "engine/App.h"
#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Files.h"
#include "engine/InputLog.h"
#include "engine/JsonStore.h"
#include "engine/Random.h"
#include "game/Profile.h"
#include "game/services/OnlineLeaderboardPanel.h"
#include "game/scenes/Level1.h"
#ifdef __EMSCRIPTEN__
#include "game/services/FetchTransport.h"
#endif
#include "game/startup.h"
#include "online/Daily.h"
#include "online/RunCheck.h"
#include "online/Sign.h"

namespace gameservices {

using json = nlohmann::json;

namespace {

constexpr int64_t kMaxWhole = int64_t{1} << 53;  // scores and ranks: anything larger is no score

int64_t nowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }
double steadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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

bool unreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

// A path segment with everything but unreserved characters percent-encoded (uppercase hex):
// the path is signed exactly as it is sent.
std::string pathSegment(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// A whole number from lo to hi (JSON integers only: 1e300 or "one" are not).
bool whole(const json& v, int64_t lo, int64_t hi, int64_t* out = nullptr) {
  int64_t n;
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    n = static_cast<int64_t>(v.get<uint64_t>());
  } else if (v.is_number_integer()) {
    n = v.get<int64_t>();
  } else {
    return false;
  }
  if (n < lo || n > hi) return false;
  if (out) *out = n;
  return true;
}

size_t utf8Chars(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Ids and board names travel in headers and paths: a short run of plain characters.
bool plainToken(const json& v, size_t maxLen) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return !s.empty() && s.size() <= maxLen && std::all_of(s.begin(), s.end(), [](unsigned char c) { return unreserved(c); });
}

std::optional<json> parseAnswer(const std::string& body) {
  auto p = eng::jsonStore::parseBounded(body, {.maxBytes = 64 * 1024, .maxDepth = 4});
  return p.value;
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
#ifdef __EMSCRIPTEN__
  url = pageBoardUrl(url);  // the page's own origin unless the settings or its address name another
#endif
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return "";
  return url;
}

void installOnlineProvider() {
  startup::setOnlineProvider([](const startup::OnlineChoice& c) -> std::unique_ptr<GameServices> {
    std::string url = leaderboardUrl();
    if (url.empty() || !eng::app().options().replay.empty()) return nullptr;
    return std::make_unique<OnlineGameServices>(OnlineOptions{
        .url = url, .board = c.board, .local = c.local, .rewardedVideos = c.rewardedVideos, .adFrames = c.adFrames});
  });
}

json validOutboxEntries(const json& outbox, size_t* dropped) {
  json kept = json::array();
  size_t bad = 0;
  if (outbox.is_array()) {
    for (auto& e : outbox) {
      int64_t score = 0, attempts = 0;
      const bool ok = e.is_object() && e.contains("id") && plainToken(e["id"], 64) && e.contains("board") &&
                      e["board"].is_string() && !e["board"].get_ref<const std::string&>().empty() &&
                      e["board"].get_ref<const std::string&>().size() <= 64 && e.contains("score") &&
                      whole(e["score"], 0, kMaxWhole, &score) && e.contains("run") &&
                      online::runFromJson(e["run"], nullptr).has_value();
      if (!ok) {
        ++bad;
        continue;
      }
      if (e.contains("attempts")) whole(e["attempts"], 0, 1000000, &attempts);
      kept.push_back({{"id", e["id"]}, {"board", e["board"]}, {"score", score}, {"run", e["run"]}, {"attempts", attempts}});
      // A board that queues its replays answered with the entry its verdict will be under.
      if (int64_t queued = 0; e.contains("pending") && whole(e["pending"], 1, kMaxWhole, &queued)) kept.back()["pending"] = queued;
    }
  }
  if (dropped) *dropped = bad;
  return kept;
}

std::optional<json> validTopAnswer(const std::string& body) {
  auto j = parseAnswer(body);
  if (!j || !j->is_object() || !j->contains("entries") || !(*j)["entries"].is_array() || (*j)["entries"].size() > 100)
    return std::nullopt;
  json out = json::array();
  for (auto& e : (*j)["entries"]) {
    int64_t rank = 0, score = 0;
    if (!e.is_object() || !e.contains("rank") || !whole(e["rank"], 1, kMaxWhole, &rank) || !e.contains("score") ||
        !whole(e["score"], 0, kMaxWhole, &score) || !e.contains("name") || !e["name"].is_string() ||
        utf8Chars(e["name"].get<std::string>()) > kBoardNameChars)
      return std::nullopt;
    bool you = false;
    if (e.contains("you")) {
      if (!e["you"].is_boolean()) return std::nullopt;
      you = e["you"].get<bool>();
    }
    json entry = {{"rank", rank}, {"name", e["name"]}, {"score", score}, {"you", you}};
    // The id of the run the board keeps for the entry (hex): it can be watched.
    if (e.contains("run") && e["run"].is_string()) {
      const auto& id = e["run"].get_ref<const std::string&>();
      if (!id.empty() && id.size() <= 128 && std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isxdigit(c); }))
        entry["run"] = id;
    }
    out.push_back(std::move(entry));
  }
  return out;
}

std::optional<json> validStandingAnswer(const std::string& body) {
  auto j = parseAnswer(body);
  if (!j || !j->is_object()) return std::nullopt;
  json out = {{"rank", nullptr}, {"best", nullptr}};
  int64_t n = 0;
  for (const char* k : {"rank", "best"}) {
    if (!j->contains(k) || (*j)[k].is_null()) continue;
    if (!whole((*j)[k], k[0] == 'r' ? 1 : 0, kMaxWhole, &n)) return std::nullopt;
    out[k] = n;
  }
  return out;
}

std::optional<DailyChallenge> validDailyAnswer(const std::string& body, int64_t* ends) {
  auto j = parseAnswer(body);
  int64_t seed = 0, end = 0;
  if (!j || !j->is_object() || !j->contains("day") || !(*j)["day"].is_string() || !j->contains("board") ||
      !(*j)["board"].is_string() || !j->contains("seed") || !whole((*j)["seed"], 1, 2147483647, &seed))
    return std::nullopt;
  DailyChallenge d;
  d.day = (*j)["day"].get<std::string>();
  d.board = (*j)["board"].get<std::string>();
  if (!online::isDay(d.day) || d.board != online::dailyBoard(d.day)) return std::nullopt;
  d.seed = static_cast<uint64_t>(seed);
  d.pool = online::dailyPool(d.seed);
  if (ends) *ends = j->contains("ends") && whole((*j)["ends"], 0, kMaxWhole, &end) ? end : 0;
  return d;
}

std::optional<BoardRun> validRunAnswer(const std::string& body, std::string* why) {
  auto fail = [&](const std::string& w) -> std::optional<BoardRun> {
    if (why) *why = w;
    return std::nullopt;
  };
  auto p = eng::jsonStore::parseBounded(body, {.maxBytes = kRunAnswerBytes, .maxDepth = 6});
  if (!p.value || !p.value->is_object()) return fail("not an object");
  const json& j = *p.value;
  int64_t score = 0;
  if (!j.contains("score") || !whole(j["score"], 0, kMaxWhole, &score)) return fail("no score");
  if (!j.contains("name") || !j["name"].is_string() || utf8Chars(j["name"].get<std::string>()) > kBoardNameChars)
    return fail("no name");
  if (!j.contains("run")) return fail("no run");
  std::string reason;
  auto run = online::checkRun(j["run"], &reason);
  if (!run) return fail(reason);
  BoardRun out{*run, j["name"].get<std::string>(), j.value("board", std::string()), static_cast<long>(score)};
  if (!j.contains("board") || !j["board"].is_string()) out.board.clear();
  return out;
}

std::string nameProblem(const std::string& name) {
  std::vector<uint32_t> cps;
  for (size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!len || i + len > name.size()) return "is not UTF-8 text";
    uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(name[i + k]);
      if ((d >> 6) != 2) return "is not UTF-8 text";
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return "is not UTF-8 text";
    cps.push_back(cp);
    i += len;
  }
  if (cps.empty()) return "is empty";
  if (cps.size() > 16) return "is longer than 16 characters";
  if (cps.front() == ' ' || cps.back() == ' ') return "starts or ends with a space";
  auto letterOrDigit = [](uint32_t cp) {
    if (cp < 0x80) return std::isalnum(static_cast<int>(cp)) != 0;
    // Beyond ASCII: the letters of the world's scripts, without the symbols, punctuation,
    // spaces, marks of their own, private use and pictographs between them.
    if (cp < 0xC0 || cp == 0xD7 || cp == 0xF7) return false;
    if (cp >= 0x2000 && cp <= 0x2BFF) return false;  // punctuation, symbols, arrows, shapes
    if (cp >= 0x3000 && cp <= 0x303F) return false;  // CJK punctuation
    if (cp >= 0xD800 && cp <= 0xF8FF) return false;  // surrogates, private use
    if (cp >= 0xFE00 && cp <= 0xFE6F) return false;  // variation selectors, small forms
    if (cp >= 0xFF00 && cp <= 0xFF0F) return false;
    if (cp >= 0xFFF0) return cp >= 0x20000 && cp <= 0x3FFFF;  // specials, pictographs; CJK beyond
    return true;
  };
  for (uint32_t cp : cps)
    if (!(letterOrDigit(cp) || cp == ' ' || cp == '_' || cp == '-' || cp == '.')) return "holds a character a name cannot";
  return "";
}

std::optional<std::pair<std::string, std::string>> identityFromText(const std::string& text) {
  auto p = eng::jsonStore::parseBounded(text, {.maxBytes = 4096, .maxDepth = 2});
  if (!p.value || !p.value->is_object()) return std::nullopt;
  const json& j = *p.value;
  if (!j.contains("id") || !plainToken(j["id"], 64) || !j.contains("secret") || !j["secret"].is_string()) return std::nullopt;
  const std::string secret = j["secret"];
  if (secret.empty() || secret.size() > 256 ||
      !std::all_of(secret.begin(), secret.end(), [](unsigned char c) { return c > 32 && c < 127; }))
    return std::nullopt;
  return std::make_pair(j["id"].get<std::string>(), secret);
}

OnlineGameServices::OnlineGameServices(OnlineOptions o) : opts_(std::move(o)), local_(opts_.local) {
  // What the board does with the network depends on the network: its events stay out of a
  // recording's hash.
  eng::keepOutOfEventHash("leaderboard");
  outbox_ = json::array();
  // The identity: kept as it is. One that cannot be read or trusted is never replaced by a
  // new registration: the board stays off for this launch instead.
  auto id = eng::files::readDocumentChecked(kPlayer, 4096);
  if (id.status == eng::files::ReadStatus::Failed) {
    disable(std::string(kPlayer) + " cannot be read (" + id.error + ")");
  } else if (id.status == eng::files::ReadStatus::Ok) {
    auto saved = id.tooLarge ? std::nullopt : identityFromText(id.text);
    if (!saved) {
      disable(std::string(kPlayer) + " is damaged");
    } else {
      playerId_ = saved->first;
      secret_ = saved->second;
      identitySaved_ = true;
    }
  }
  // The outbox: entries of another shape are dropped, the others kept; a file that cannot be
  // read, or is not a list at all, is left as it is and the board stays off.
  if (enabled_) {
    auto ob = eng::jsonStore::read(kOutbox, {.maxBytes = kOutboxBytes + 64 * 1024, .maxDepth = 8});
    if (ob.status == eng::jsonStore::LoadStatus::Unreadable) {
      disable(std::string(kOutbox) + " cannot be read (" + ob.error + ")");
    } else if (ob.status == eng::jsonStore::LoadStatus::Broken || (ob.status == eng::jsonStore::LoadStatus::Ok && !ob.value.is_array())) {
      disable(std::string(kOutbox) + " is damaged" + (ob.error.empty() ? "" : " (" + ob.error + ")"));
    } else if (ob.status == eng::jsonStore::LoadStatus::Ok) {
      size_t dropped = 0;
      outbox_ = validOutboxEntries(ob.value, &dropped);
      if (dropped) {
        eng::console("leaderboard: " + std::to_string(dropped) + " entries of " + kOutbox + " are not scores; dropped");
        saveOutboxLocked();
      }
    }
  }
  if (!enabled_) {
    outbox_ = json::array();
    return;
  }
  // The name the player chose, and whether the prompt was offered: a file that is not one
  // reads as never asked (the prompt comes again; nothing else depends on it).
  if (auto nf = eng::jsonStore::read(kNameFile, {.maxBytes = 4096, .maxDepth = 2});
      nf.status == eng::jsonStore::LoadStatus::Ok && nf.value.is_object()) {
    nameAsked_ = nf.value.value("asked", false) == true;
    if (nf.value.contains("name") && nf.value["name"].is_string() && nameProblem(nf.value["name"]).empty())
      name_ = nf.value["name"].get<std::string>();
  }
  auto [origin, prefix] = splitUrl(opts_.url);
  prefix_ = prefix;
  transport_ = opts_.transport ? opts_.transport(origin, opts_.limits) : boardTransport(origin, opts_.limits);
  TransportLimits runLimits = opts_.limits;
  runLimits.maxBody = std::max(runLimits.maxBody, kRunAnswerBytes);
  runTransport_ = opts_.transport ? opts_.transport(origin, runLimits) : boardTransport(origin, runLimits);
  pump_ = eng::frames.subscribe(
      [this](const eng::FrameEvent&) {
        applyAnswers();
        resumeNetwork();
      },
      eng::Scope::app());
  if (transport_->answersLater()) {
    loop_ = networkLoop();  // runs till its first wait; answers and frames take it on
  } else {
    net_ = std::thread([this] { auto conversation = networkLoop(); });  // runs till stop_
  }
}

OnlineGameServices::~OnlineGameServices() {
  if (net_.joinable()) {
    {
      std::unique_lock<std::mutex> lock(m_);
      stop_ = true;
      cv_.notify_all();
      // A request under way gets two seconds to finish (a score sent as the player quits is
      // then acknowledged at once); after that it is cut: what it carried stays in the outbox.
      cv_.wait_for(lock, std::chrono::seconds(2), [this] { return !inFlight_; });
    }
    transport_->cancel();
    runTransport_->cancel();
    net_.join();
  } else if (transport_) {
    // Between frames: whatever is under way is dropped (what it carried stays in the outbox).
    transport_->cancel();
    if (runTransport_) runTransport_->cancel();
    resting_ = {};
    loop_.reset();
  }
  pump_.cancel();
  applyAnswers();  // the files the network thread's last answers change
  if (panel_) panel_->close();
}

void OnlineGameServices::disable(const std::string& why) {
  enabled_ = false;
  eng::console("leaderboard: " + why + "; the world board is off for this launch");
  eng::events().emit("leaderboard", {{"what", "off"}, {"reason", why}});
}

void OnlineGameServices::init(Listener listener) { local_.init(std::move(listener)); }
void OnlineGameServices::login(bool userInitiated, Listener listener) { local_.login(userInitiated, std::move(listener)); }

size_t OnlineGameServices::pending() {
  std::lock_guard<std::mutex> lock(m_);
  return outbox_.size();
}

std::optional<uint64_t> OnlineGameServices::takeRunSeed() {
  std::optional<uint64_t> seed;
  {
    std::lock_guard<std::mutex> lock(m_);
    if (ticket_ && steadyNow() < ticketExpires_) seed = ticket_;
    ticket_.reset();  // used up (or stale): the network thread fetches the next
  }
  cv_.notify_all();
  handed_ = seed;
  return seed;
}

bool OnlineGameServices::setName(const std::string& name) {
  if (!nameProblem(name).empty()) return false;
  if (!enabled_) {
    nameOutcome("nameFailed", name);
    return true;
  }
  {
    std::lock_guard<std::mutex> lock(m_);
    wantName_ = name;
  }
  cv_.notify_all();
  return true;
}

void OnlineGameServices::requestDaily(DailyAnswer done) {
  if (!enabled_) {
    eng::events().emit("leaderboard", {{"what", "dailyOffline"}});
    done(std::nullopt, kDailyNeedsBoard);
    return;
  }
  dailyDone_ = std::move(done);
  {
    std::lock_guard<std::mutex> lock(m_);
    wantDaily_ = true;
  }
  cv_.notify_all();
}

void OnlineGameServices::nameOutcome(const std::string& what, const std::string& name) {
  eng::events().emit("leaderboard", {{"what", what}, {"name", name}});
  if (what == "named") {
    name_ = name;
    saveNameFile();
  }
  if (prompt_) prompt_->answer(what);
}

void OnlineGameServices::saveNameFile() {
  json j = {{"name", name_.empty() ? json(nullptr) : json(name_)}, {"asked", nameAsked_}};
  if (!eng::files::writeDocument(kNameFile, j.dump())) eng::console("leaderboard: the name file cannot be written");
}

void OnlineGameServices::watch(const json& entry) {
  if (!enabled_ || !entry.is_object() || !entry.contains("run") || !plainToken(entry["run"], 128)) return;
  if (panel_) panel_->say("Loading the run");
  eng::events().emit("leaderboard", {{"what", "watchAsked"}, {"run", entry["run"]}});
  {
    std::lock_guard<std::mutex> lock(m_);
    wantRun_ = entry;
  }
  cv_.notify_all();
}

void OnlineGameServices::watchAnswer(const std::optional<online::RunRecord>& run, const std::string& name, long score,
                                     const std::string& why) {
  eng::events().emit("leaderboard", {{"what", run ? "watch" : "watchRefused"}, {"why", why}});
  if (!run) {
    if (panel_) panel_->say(why);
    return;
  }
  // Only from the title: a run under way is never left for another's.
  level1::Level1* scene = level1::Level1::live();
  if (!scene || scene->run().runStarted || scene->watching()) return;
  if (panel_) panel_->close();
  online::watchRun(*run, name, score);
}

void OnlineGameServices::promptName() {
  if (!prompt_)
    prompt_ = std::make_unique<level1::NamePrompt>(level1::NamePrompt::Actions{
        .problem = [](const std::string& n) { return nameProblem(n); },
        .send = [this](const std::string& n) { setName(n); },
        .closed = nullptr});
  if (!nameAsked_) {
    nameAsked_ = true;
    saveNameFile();
  }
  prompt_->open(name_);
}

bool OnlineGameServices::ticketReady() {
  std::lock_guard<std::mutex> lock(m_);
  return ticket_.has_value();
}

void OnlineGameServices::runStarted() {
  run_.start(opts_.rewardedVideos, opts_.adFrames);
  // A run on a seed the board issued is ranked; one without, on a board that issues seeds,
  // is kept locally only. A daily board has its own seed.
  bool issues;
  {
    std::lock_guard<std::mutex> lock(m_);
    issues = ticketsOn_ && !ticketsOff_;
  }
  ranked_ = !issues || run_.record().daily || (handed_ && *handed_ == run_.record().seed);
  handed_.reset();
}

void OnlineGameServices::submitScore(const std::string& leaderboard, long score) {
  local_.submitScore(leaderboard, score);
  if (!enabled_ || !run_.started()) return;  // a score without a recorded run cannot be proved
  if (!ranked_) {
    eng::events().emit("leaderboard", {{"what", "unranked"}, {"score", score}});
    return;
  }
  online::RunRecord r = run_.record();
  if (r.input.size() > online::kMaxInputBytes) return;
  json entry = {{"id", online::randomHex(16)}, {"board", leaderboard}, {"score", score}, {"run", online::toJson(r)},
                {"attempts", 0}};
  size_t n;
  bool kept = true;
  {
    std::lock_guard<std::mutex> lock(m_);
    outbox_.push_back(entry);
    // Bounded: the best scores stay when there are too many or they weigh too much.
    auto bytes = [this] {
      size_t b = 0;
      for (auto& e : outbox_) b += e.dump().size();
      return b;
    };
    while (outbox_.size() > kOutboxEntries || (outbox_.size() > 1 && bytes() > kOutboxBytes)) {
      auto worst = std::min_element(outbox_.begin(), outbox_.end(),
                                    [](const json& a, const json& b) { return a["score"].get<long>() < b["score"].get<long>(); });
      if ((*worst)["id"] == entry["id"]) kept = false;
      due_.erase((*worst)["id"].get<std::string>());
      outbox_.erase(worst);
    }
    if (kept) due_[entry["id"].get<std::string>()] = 0;
    saveOutboxLocked();
    n = outbox_.size();
  }
  cv_.notify_all();
  eng::events().emit("leaderboard", {{"what", kept ? "queued" : "notQueued"}, {"score", score}, {"pending", n}});
  // The first score that goes to the board: the player may put a name to it.
  if (kept && !nameAsked_) promptName();
}

void OnlineGameServices::showLeaderboards() {
  eng::events().emit("gameServices", {{"call", "showLeaderboards"}});
  if (!panel_) {
    panel_ = std::make_unique<OnlineLeaderboardPanel>();
    panel_->setActions({.switchTo = [this](bool today) { askBoard(today); },
                        .watch = [this](const json& entry) { watch(entry); },
                        .name = [this] { promptName(); }});
  }
  panel_->show(false);
  askBoard(false);
}

void OnlineGameServices::askBoard(bool today) {
  if (!enabled_) {
    eng::events().emit("leaderboard", {{"what", "offline"}});
    if (panel_) panel_->showOffline(local_.scores());
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_);
    wantBoard_ = true;
    wantToday_ = today;
  }
  cv_.notify_all();
}

bool OnlineGameServices::playAttract(std::function<void()> orElse) {
  if (!enabled_) return false;
  attractElse_ = std::move(orElse);
  {
    std::lock_guard<std::mutex> lock(m_);
    wantAttract_ = true;
  }
  cv_.notify_all();
  return true;
}

void OnlineGameServices::answerDaily(const std::optional<DailyChallenge>& d) {
  eng::events().emit("leaderboard", {{"what", d ? "daily" : "dailyOffline"}});
  if (auto done = std::move(dailyDone_)) {
    dailyDone_ = nullptr;
    done(d, d ? std::string() : std::string(kDailyNeedsBoard));
  }
}

void OnlineGameServices::saveOutboxLocked() {
  if (!eng::files::writeDocument(kOutbox, outbox_.dump())) eng::console("leaderboard: the outbox cannot be written");
}

// Takes m_ itself, so it must be called with the lock released; std::mutex is not recursive.
// ensurePlayer, which holds the lock, pushes to answers_ directly.
void OnlineGameServices::deliver(std::function<void()> onFrame) {
  std::lock_guard<std::mutex> lock(m_);
  answers_.push_back(std::move(onFrame));
}

void OnlineGameServices::applyAnswers() {
  std::deque<std::function<void()>> todo;
  {
    std::lock_guard<std::mutex> lock(m_);
    // The queue is swapped out so that the closures run without the lock. Several of them lock m_
    // themselves and would deadlock otherwise. An answer that arrives meanwhile waits for the next
    // call.
    todo.swap(answers_);
  }
  for (auto& fn : todo) fn();
}

// ---- the network thread (in the browser, the frame thread between frames): nothing below ----
// ---- touches the engine or a file; what it changes is handed to the frame thread (answers_) --

// One exchange, with m_ released while it lasts. A transport that blocks has the answer before
// the conversation would wait; one that answers later resumes the conversation with it.
struct OnlineGameServices::Exchange {
  OnlineGameServices* self;
  std::unique_lock<std::mutex>* lock;
  HttpRequest request;
  HttpTransport* via;
  HttpAnswer answer;

  bool await_ready() {
    self->inFlight_ = true;
    if (via->answersLater()) return false;
    lock->unlock();
    answer = via->exchange(request);
    lock->lock();
    return true;
  }
  bool await_suspend(co::coroutine_handle<> h) {
    lock->unlock();
    // An answer given before start() returns goes on without suspending.
    auto state = std::make_shared<int>(0);  // 0 waiting, 1 answered at once, 2 suspended
    via->start(request, [this, h, state](HttpAnswer a) mutable {
      answer = std::move(a);
      if (*state == 0) {
        *state = 1;
        return;
      }
      h.resume();
    });
    if (*state == 1) return false;
    *state = 2;
    return true;
  }
  HttpAnswer await_resume() {
    if (!lock->owns_lock()) lock->lock();
    self->inFlight_ = false;
    self->cv_.notify_all();
    return std::move(answer);
  }
};

// A rest: on the network thread a wait on the condition (woken early by any change); in the
// browser a suspension that the next frame ends (the conversation takes an early waking as a
// condition variable's, and looks again).
struct OnlineGameServices::Rest {
  OnlineGameServices* self;
  std::unique_lock<std::mutex>* lock;
  double seconds;

  bool await_ready() {
    if (self->transport_->answersLater()) return false;
    self->cv_.wait_for(*lock, std::chrono::duration<double>(seconds));
    return true;
  }
  void await_suspend(co::coroutine_handle<> h) {
    self->resting_ = h;
    lock->unlock();
  }
  void await_resume() {
    if (!lock->owns_lock()) lock->lock();
  }
};

OnlineGameServices::Exchange OnlineGameServices::exchange(std::unique_lock<std::mutex>& lock, HttpRequest r,
                                                          HttpTransport* via) {
  return Exchange{this, &lock, std::move(r), via ? via : transport_.get(), {}};
}

OnlineGameServices::Rest OnlineGameServices::rest(std::unique_lock<std::mutex>& lock, double seconds) {
  return Rest{this, &lock, seconds};
}

void OnlineGameServices::resumeNetwork() {
  if (!resting_) return;
  std::exchange(resting_, {}).resume();
}

void OnlineGameServices::failed(const std::string& what) {
  // Every failure, whatever it was, makes the next request wait: 2 s doubling to 5 minutes,
  // a fifth either way so that many games do not come back at once.
  static thread_local std::minstd_rand jitter{std::random_device{}()};
  ++failures_;
  const double base = std::min(opts_.lastRetrySeconds, opts_.firstRetrySeconds * std::pow(2.0, std::min(failures_ - 1, 30)));
  const double wait = base * std::uniform_real_distribution<double>(0.8, 1.2)(jitter);
  quietUntil_ = steadyNow() + wait;
  (void)what;
}

void OnlineGameServices::succeeded() { failures_ = 0; }

static HttpRequest signedRequest(const std::string& method, const std::string& path, const std::string& body,
                          const std::string& id, const std::string& secret) {
  const std::string nonce = online::randomHex(16);
  const int64_t t = nowSeconds();
  HttpRequest r{method, path, {}, body};
  r.headers = {{"X-Brawlorix-Player", id},
               {"X-Brawlorix-Time", std::to_string(t)},
               {"X-Brawlorix-Nonce", nonce},
               {"X-Brawlorix-Signature", online::hmacHex(secret, online::signingText(method, path, t, nonce, body))}};
  return r;
}

NetworkTask<std::optional<BoardRun>> OnlineGameServices::fetchRun(std::unique_lock<std::mutex>& lock, std::string id,
                                                                  std::string* said) {
  HttpRequest ask{"GET", prefix_ + "/v1/runs/" + pathSegment(id), {}, ""};
  HttpAnswer a = co_await exchange(lock, std::move(ask), runTransport_.get());
  std::string why;
  std::optional<BoardRun> got = a.status == 200 ? validRunAnswer(a.body, &why) : std::nullopt;
  if (!got) {
    *said = a.status == 404 ? "The board no longer has this run" : "The run cannot be fetched";
    co_return std::nullopt;
  }
  if (got->run.build != online::buildId()) {
    // The service replays runs of its own build only: one of another build may play
    // differently here.
    *said = "recorded on another version";
    co_return std::nullopt;
  }
  co_return got;
}

NetworkTask<std::optional<DailyChallenge>> OnlineGameServices::fetchDay(std::unique_lock<std::mutex>& lock) {
  if (day_ && nowSeconds() < dayEnds_) co_return day_;
  HttpRequest ask{"GET", prefix_ + "/v1/daily", {}, ""};
  HttpAnswer a = co_await exchange(lock, std::move(ask));
  int64_t ends = 0;
  std::optional<DailyChallenge> d = a.status == 200 ? validDailyAnswer(a.body, &ends) : std::nullopt;
  if (d) {
    succeeded();
    day_ = d;
    dayEnds_ = ends;  // 0 (none given): asked again next time
  } else {
    failed("daily");
  }
  co_return d;
}

NetworkTask<bool> OnlineGameServices::ensurePlayer(std::unique_lock<std::mutex>& lock) {
  if (identitySaved_) co_return true;
  if (!canRegister_ || stop_) co_return false;
  if (registering_) {
    while (!stop_ && registering_) co_await rest(lock, 1);
    co_return identitySaved_;
  }
  HttpRequest join{"POST", prefix_ + "/v1/players", {}, "{}"};
  HttpAnswer a = co_await exchange(lock, std::move(join));
  std::optional<std::pair<std::string, std::string>> id;
  if (a.status == 201) id = identityFromText(a.body);
  if (!id) {
    failed("register");
    answers_.push_back([status = a.status] { eng::events().emit("leaderboard", {{"what", "registerFailed"}, {"status", status}}); });
    co_return false;
  }
  succeeded();
  playerId_ = id->first;
  secret_ = id->second;
  registering_ = true;
  const std::string text = json{{"id", playerId_}, {"secret", secret_}}.dump();
  // The identity is used only once it is kept: a score sent under an identity lost at the
  // next launch would be the player's no more. One that cannot be kept ends registering for
  // this launch (a new player a try would fill the board).
  answers_.push_back([this, text] {
    auto w = eng::files::writeDocument(kPlayer, text);
    std::lock_guard<std::mutex> relock(m_);
    identitySaved_ = w.ok;
    registering_ = false;
    if (!w.ok) {
      playerId_.clear(), secret_.clear();
      canRegister_ = false;
      eng::console(std::string("leaderboard: the player's identity cannot be saved in ") + kPlayer + " (" + w.error +
                   "); the world board is off for this launch");
    }
    cv_.notify_all();
  });
  while (!stop_ && registering_) co_await rest(lock, 1);  // the frame thread keeps it first
  co_return identitySaved_;
}

NetworkTask<> OnlineGameServices::networkLoop() {
  std::unique_lock<std::mutex> lock(m_);
  bool toldSignature = false;
  while (!stop_) {
    const double now = steadyNow();
    double next = now + 60;
    for (auto& e : outbox_) next = std::min(next, due_[e["id"].get<std::string>()]);
    next = std::max(next, quietUntil_);
    // The panel is answered at once while the board is being given a rest.
    if (wantBoard_ && (now < quietUntil_ || (!canRegister_ && !identitySaved_))) {
      wantBoard_ = false;
      answers_.push_back([this] {
        eng::events().emit("leaderboard", {{"what", "offline"}});
        if (panel_) panel_->showOffline(local_.scores());
      });
      continue;
    }
    // The daily needs no identity; while the board is given a rest it is offline.
    if (wantDaily_ && now < quietUntil_) {
      wantDaily_ = false;
      answers_.push_back([this] { answerDaily(std::nullopt); });
      continue;
    }
    if (wantDaily_) {
      wantDaily_ = false;
      std::optional<DailyChallenge> d = co_await fetchDay(lock);
      answers_.push_back([this, d] { answerDaily(d); });
      continue;
    }
    if (wantAttract_) {
      wantAttract_ = false;
      std::optional<BoardRun> got;
      std::string said;
      if (steadyNow() >= quietUntil_) {  // (the board's top and runs are anyone's to read)
        std::optional<DailyChallenge> day = co_await fetchDay(lock);
        if (day) {
          HttpRequest topAsk{"GET", prefix_ + "/v1/boards/" + pathSegment(day->board) + "/top?n=1", {}, ""};
          HttpAnswer t = co_await exchange(lock, std::move(topAsk));
          std::optional<json> top = t.status == 200 ? validTopAnswer(t.body) : std::nullopt;
          if (top && !top->empty() && (*top)[0].contains("run")) {
            std::string runId = (*top)[0]["run"].get<std::string>();
            got = co_await fetchRun(lock, std::move(runId), &said);
          }
        }
      }
      answers_.push_back([this, got] {
        level1::Level1* scene = level1::Level1::live();
        auto orElse = std::move(attractElse_);
        attractElse_ = nullptr;
        if (got && scene && scene->demo().wantsAttract() && !scene->watching()) {
          eng::events().emit("leaderboard", {{"what", "attract"}, {"name", got->name}, {"score", got->score}});
          online::watchRun(got->run, got->name, got->score, true);
        } else if (orElse) {
          orElse();
        }
      });
      continue;
    }
    if (wantRun_) {
      const json entry = *wantRun_;
      wantRun_.reset();
      std::string said;
      std::string runId = entry["run"].get<std::string>();
      std::optional<BoardRun> got = co_await fetchRun(lock, std::move(runId), &said);
      std::optional<online::RunRecord> run;
      if (got) run = got->run;
      const std::string name = got ? got->name : entry.value("name", std::string());
      const long score = got ? got->score : 0;
      answers_.push_back([this, run, name, score, said] { watchAnswer(run, name, score, said); });
      continue;
    }
    // No identity and none to be had: nothing goes out for the rest of this launch.
    if (!identitySaved_ && !canRegister_) next = now + 60;
    // One seed ticket kept ready, and so an identity as soon as the board is on.
    const bool wantTicket = (identitySaved_ || canRegister_) && !ticket_ && !ticketsOff_;
    if (wantTicket) next = std::min(next, std::max(now, quietUntil_));
    if (wantName_) next = std::min(next, std::max(now, quietUntil_));
    if (!wantBoard_ && !wantDaily_ && !wantRun_ && !wantAttract_ && ((outbox_.empty() && !wantTicket && !wantName_) || next > now)) {
      co_await rest(lock, std::clamp(next - now, 0.01, 60.0));
      continue;
    }
    bool board = wantBoard_;
    wantBoard_ = false;
    const bool haveId = co_await ensurePlayer(lock);
    if (haveId && steadyNow() >= quietUntil_) {
      json due = json::array();
      for (auto& e : outbox_)
        if (due_[e["id"].get<std::string>()] <= now) due.push_back(e);
      for (auto& e : due) {
        if (stop_) break;
        // Queued on the board (202): its verdict is asked for until it comes; then it is the answer.
        const bool asking = e.contains("pending");
        HttpAnswer a;
        if (asking) {
          const std::string path = prefix_ + "/v1/submissions/" + std::to_string(e["pending"].get<int64_t>());
          HttpRequest ask = signedRequest("GET", path, "", playerId_, secret_);
          a = co_await exchange(lock, std::move(ask));
        } else {
          const std::string body = json{{"id", e["id"]}, {"score", e["score"]}, {"run", e["run"]}}.dump();
          const std::string path = prefix_ + "/v1/boards/" + pathSegment(e["board"].get<std::string>()) + "/scores";
          HttpRequest send = signedRequest("POST", path, body, playerId_, secret_);
          a = co_await exchange(lock, std::move(send));
        }
        std::string code;
        const auto answered = parseAnswer(a.body);
        if (answered && answered->is_object() && answered->contains("error") && (*answered)["error"].is_string())
          code = (*answered)["error"].get<std::string>().substr(0, 64);
        int64_t queuedAs = 0;
        if (a.status == 202 && !asking && answered && answered->is_object() && answered->contains("pending"))
          whole((*answered)["pending"], 1, kMaxWhole, &queuedAs);
        const bool stillPending = asking && a.status == 200 && answered && answered->is_object() &&
                                  answered->contains("state") && (*answered)["state"] == "pending";
        if (queuedAs > 0 || stillPending || (asking && a.status == 404)) {
          // Kept until its verdict, which is asked for shortly (a board that no longer knows the
          // entry gets the submission again: a stored one is acknowledged as a resend).
          const std::string id = e["id"];
          for (auto& o : outbox_) {
            if (o["id"] != id) continue;
            if (queuedAs > 0) o["pending"] = queuedAs;
            if (asking && a.status == 404) o.erase("pending");
            // Asked again after 1 s, then a little later each time (30 s at most): a board whose
            // replays are behind is not asked every second by every waiting game.
            const int64_t polls = stillPending && o.contains("polls") ? o["polls"].get<int64_t>() + 1 : 0;
            if (stillPending) o["polls"] = polls;
            else o.erase("polls");
            due_[id] = steadyNow() + (a.status == 404 ? 0.0 : std::min(30.0, 1.0 + 0.5 * static_cast<double>(polls)));
            break;
          }
          succeeded();
          const size_t left = outbox_.size();
          const long score = e["score"].get<long>();
          const bool save = queuedAs > 0 || a.status == 404;
          answers_.push_back([this, score, left, save, queuedAs] {
            if (save) {
              std::lock_guard<std::mutex> relock(m_);
              saveOutboxLocked();
            }
            if (queuedAs > 0) eng::events().emit("leaderboard", {{"what", "pending"}, {"score", score}, {"pending", left}});
          });
          continue;
        }
        const int status = a.status;
        // Acknowledged, or refused for good: out of the outbox. Anything else: later.
        const bool done = status == 200 || status == 201 || status == 400 || status == 404 || status == 413 ||
                          status == 422 || (status == 409 && code == "duplicate_run");
        const std::string id = e["id"];
        bool removed = false;
        for (size_t i = 0; i < outbox_.size(); ++i) {
          if (outbox_[i]["id"] != id) continue;
          if (done) {
            outbox_.erase(outbox_.begin() + static_cast<long>(i));
            due_.erase(id);
            removed = true;
          } else {
            int64_t attempts = outbox_[i]["attempts"].get<int64_t>() + 1;
            outbox_[i]["attempts"] = attempts;
            outbox_[i].erase("pending");  // sent again next time (a queued one keeps its entry)
            due_[id] = steadyNow() + std::min(opts_.lastRetrySeconds,
                                              opts_.firstRetrySeconds * std::pow(2.0, std::min<int64_t>(attempts - 1, 30)));
          }
          break;
        }
        if (done)
          succeeded();
        else
          failed("submit");
        const bool tellSignature = status == 401 && !toldSignature;
        if (status == 401) toldSignature = true;
        const size_t left = outbox_.size();
        const long score = e["score"].get<long>();
        const std::string what = status == 200 || status == 201 ? "acknowledged" : done ? "refused" : "retry";
        int64_t rank = 0, best = 0;
        if (what == "acknowledged")
          if (auto j = parseAnswer(a.body); j && j->is_object() && j->contains("rank") && whole((*j)["rank"], 1, kMaxWhole, &rank)) {
            if (!j->contains("best") || !whole((*j)["best"], 0, kMaxWhole, &best)) best = score;
          }
        const std::string boardName = e["board"].get<std::string>();
        answers_.push_back([this, what, score, status, code, left, removed, tellSignature, rank, best, boardName] {
          if (removed) {
            std::lock_guard<std::mutex> relock(m_);
            saveOutboxLocked();
          }
          eng::events().emit("leaderboard",
                             {{"what", what}, {"score", score}, {"status", status}, {"error", code}, {"pending", left}});
          if (what == "refused") eng::console("leaderboard: the server refused a score (" + code + ")");
          if (rank > 0 && rankListener_) rankListener_(boardName, static_cast<long>(rank), static_cast<long>(best));
          // The identity stays: a board that does not know this player now may know it again.
          if (tellSignature)
            eng::console("leaderboard: the board does not accept this player's signature (" + code + "); the score waits");
        });
        if (!done) break;  // the board is not well: the rest waits for the next try
      }
    }
    if (haveId && wantName_ && !stop_ && steadyNow() >= quietUntil_) {
      const std::string name = *wantName_;
      const std::string path = prefix_ + "/v1/players/" + pathSegment(playerId_) + "/name";
      HttpRequest put = signedRequest("PUT", path, json{{"name", name}}.dump(), playerId_, secret_);
      HttpAnswer a = co_await exchange(lock, std::move(put));
      std::string code;
      if (auto j = parseAnswer(a.body); j && j->is_object() && j->contains("error") && (*j)["error"].is_string())
        code = (*j)["error"].get<std::string>().substr(0, 64);
      std::string what;
      if (a.status == 200) what = "named";
      else if (a.status == 409 && code == "name_taken") what = "nameTaken";
      else if (a.status == 400 || a.status == 422) what = "nameRefused";
      if (what.empty()) {
        failed("name");  // tried again after the rest
      } else {
        succeeded();
        if (wantName_ == name) wantName_.reset();
        answers_.push_back([this, what, name] { nameOutcome(what, name); });
      }
    }
    if (haveId && !ticket_ && !ticketsOff_ && !stop_ && steadyNow() >= quietUntil_) {
      const std::string path = prefix_ + "/v1/players/" + pathSegment(playerId_) + "/seeds";
      HttpRequest ask = signedRequest("POST", path, "{}", playerId_, secret_);
      HttpAnswer a = co_await exchange(lock, std::move(ask));
      int64_t seed = 0, expires = 0;
      auto j = a.status == 201 ? parseAnswer(a.body) : std::nullopt;
      if (j && j->is_object() && j->contains("seed") && whole((*j)["seed"], 1, 2147483647, &seed) &&
          j->contains("expires") && whole((*j)["expires"], 0, kMaxWhole, &expires) && expires > nowSeconds()) {
        ticket_ = static_cast<uint64_t>(seed);
        // Kept a little short of its end, so a run never starts on a ticket about to lapse.
        ticketExpires_ = steadyNow() + std::max<double>(0, double(expires - nowSeconds()) - 60);
        ticketsOn_ = true;
        succeeded();
      } else if (a.status == 404 && !ticketsOn_) {
        ticketsOff_ = true;  // a board without seed tickets
        succeeded();
      } else {
        failed("seeds");
      }
    }
    if (board) {
      std::optional<json> top, me;
      const bool today = wantToday_;
      std::optional<DailyChallenge> day;
      if (today && haveId && steadyNow() >= quietUntil_) day = co_await fetchDay(lock);
      if (haveId && steadyNow() >= quietUntil_ && (!today || day)) {
        const std::string boardName = pathSegment(today ? day->board : opts_.board);
        HttpRequest topAsk{"GET", prefix_ + "/v1/boards/" + boardName + "/top?n=10&player=" + playerId_, {}, ""};
        HttpAnswer t = co_await exchange(lock, std::move(topAsk));
        if (t.status == 200) top = validTopAnswer(t.body);
        if (top) {
          HttpRequest meAsk{"GET", prefix_ + "/v1/boards/" + boardName + "/players/" + playerId_, {}, ""};
          HttpAnswer m = co_await exchange(lock, std::move(meAsk));
          if (m.status == 200) me = validStandingAnswer(m.body);
        }
        if (top && me)
          succeeded();
        else
          failed("board");
      }
      const bool ok = top && me;
      json topList = ok ? *top : json(), standing = ok ? *me : json();
      const std::string dayName = day ? day->day : "";
      answers_.push_back([this, ok, topList, standing, today, dayName] {
        json told = {{"what", ok ? "world" : "offline"}, {"board", today ? "today" : "allTime"}};
        if (ok) told["rank"] = standing["rank"];
        eng::events().emit("leaderboard", told);
        if (!panel_) return;
        if (ok)
          panel_->showWorld(topList, standing, today, dayName);
        else
          panel_->showOffline(local_.scores());
      });
    }
  }
}

}  // namespace gameservices
