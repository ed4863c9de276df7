/*
 * Serves the leaderboard's HTTP API: routes() makes one shared Context and binds it to each
 * handler through guarded(), which turns thrown refusals into JSON error answers. A handler checks
 * the request, on signed routes its signature and nonce first, then asks the database, the
 * submission checks or the daily seeds and builds the reply. A submission is replayed while its
 * client waits or, in queue mode, stored as pending and asked about later. Some reads may go to a
 * replica, so the Context remembers who scored in the last seconds and sends their own standing to
 * the primary.
 */
#include "Api.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <filesystem>
#include <memory>
#include <optional>

#include "Daily.h"
#include "Db.h"
#include "Health.h"
#include "Limits.h"
#include "Log.h"
#include "Names.h"
#include "Records.h"
#include "Queue.h"
#include "ReadReplica.h"
#include "Replay.h"
#include "online/RunCheck.h"
#include "Signature.h"
#include "SharedLimits.h"
#include "Submissions.h"
#include "Workers.h"
#include "online/Sign.h"

namespace board {

using json = nlohmann::json;

namespace {

// An answer that ends a request: a status with a JSON error body.
struct Refusal {
  int status;
  std::string code, message;
};

const Refusal kBadName{400, "bad_name", "a name has 1 to 16 letters, digits, spaces, '_', '-' or '.'"};
const Refusal kNameTaken{409, "name_taken", "another player has this name"};
// Used in two places: submit() throws it when the day has no board, and outcomeAnswer() gives it
// when the run itself is turned down, so a client meets one code for both.
const Refusal kNotDaily{422, "not_daily",
                        "a daily board takes its own day's runs, on the day's seed and enemies, while the day lasts"};
const Refusal kUnknownRun{404, "unknown_run", "there is no such run"};

http::Response answer(int status, const json& body) {
  http::Response r;
  r.status = status;
  // With the default strict handler dump() throws on invalid UTF-8; replace writes a substitute
  // character instead. That matters most in guarded(), where refusal() runs inside a catch block
  // and a throw would leave the handler.
  r.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
  return r;
}

http::Response refusal(const Refusal& r) { return answer(r.status, {{"error", r.code}, {"message", r.message}}); }

// A request body nests no deeper than the API's own (a submission: body, run, screen).
constexpr size_t kMaxBodyDepth = 8;

json bodyObject(const http::Request& req) {
  online::BodyError e;
  auto j = online::parseObject(req.body, kMaxBodyDepth, &e);
  if (!j) throw Refusal{400, e.code, e.message};
  return *j;
}

// A missing parameter gives the fallback, but a value out of range is refused rather than clamped:
// top() with n=101 answers 400, not 100 entries.
int intParam(const http::Request& req, const char* name, int fallback, int lo, int hi) {
  const std::string* given = req.queryValue(name);
  if (!given) return fallback;
  if (auto n = http::parseInteger(*given, lo, hi)) return static_cast<int>(*n);
  throw Refusal{400, "bad_request", std::string(name) + " must be a whole number from " + std::to_string(lo) + " to " +
                                        std::to_string(hi)};
}

const std::string& param(const http::Request& req, const char* name) {
  // Static because the function returns a reference, and a local string would be gone by then. A
  // parameter the route lacks thus reads as empty, which boardOrRefuse() turns down as an unknown
  // board.
  static const std::string none;
  const std::string* v = req.param(name);
  return v ? *v : none;
}

json entriesJson(const std::vector<Entry>& v) {
  json a = json::array();
  for (auto& e : v) {
    json j = {{"rank", e.rank}, {"name", e.name}, {"score", e.score}, {"you", e.you}};
    if (!e.run.empty()) j["run"] = e.run;  // a run to watch
    a.push_back(std::move(j));
  }
  return a;
}

// Lets DailySeeds work on the DailyStore interface while the seeds stay in Db. It keeps a
// reference, so the Db must outlive it.
class DbDaily final : public DailyStore {
 public:
  explicit DbDaily(Db& db) : db_(db) {}
  std::optional<int64_t> dailySeed(const std::string& day) override { return db_.dailySeed(day); }
  int64_t drawDailySeed(const std::string& day, int64_t candidate) override { return db_.drawDailySeed(day, candidate); }

 private:
  Db& db_;
};

DailySeeds::Clock dailyClock(const ApiConfig& c) {
  if (c.dailyClock) return c.dailyClock;
  return [] { return static_cast<int64_t>(std::time(nullptr)); };
}

std::vector<std::string> watchedFolders(Db& db, const ApiConfig& cfg) {
  std::vector<std::string> out = cfg.watchDisks;
  if (std::string data = db.dataDirectory(); !data.empty()) out.push_back(data);
  // The scratch folder belongs to one process, so its parent is watched: the place where replaying
  // processes put their folders, /dev/shm where there is one.
  out.push_back(std::filesystem::path(replay::scratchFolder("brawlorix-replay")).parent_path().string());
  return out;
}

// What the handlers share. Members are built in the order they are declared, not in the order of
// the initializer list, so store, checker, dailyStore and daily must stay above submissions, which
// is given references to them.
struct Context {
  // The burst of registersAll is a sixth of its rate per minute, ten seconds' worth, and at least
  // 10: the default 600 a minute gives 100. Health gets the build id and a waiting limit only in
  // queue mode; otherwise the probe is passed no build and the limit is 0.
  Context(Db& d, Workers& w, const ApiConfig& c)
      : db(d), cfg(c), store(storeOn(d)), checker(checkerOn(w)), dailyStore(d), daily(dailyStore, dailyClock(c)),
        records(c.runCacheBytes),
        submissions(*store, *checker, {online::buildId(), c.submitsPerMinute, c.submitBurst, c.bytesPerDay}, &daily),
        registersByAddress(c.registersPerMinute, c.registerBurst),
        registersAll(c.registersPerMinuteAll, std::max(10.0, c.registersPerMinuteAll / 6)),
        health({[&d, q = c.queue] { return d.probe(q ? std::optional<std::string>(online::buildId()) : std::nullopt); },
                [&w] { return w.alive(); }, w.count(), c.queue ? c.maxQueueSeconds : 0.0},
               watchedFolders(d, c), c.minFreeDisk),
        queue(d), limits(d) {
    // Moves the registration and submission limits to database buckets, each under its own scope
    // name. The lambda keeps this, which holds because make_shared builds the Context in place and
    // its mutex keeps it from being moved.
    if (c.sharedLimits) {
      submissions.shareLimits([this](const char* scope) { return limits.scope(scope); });
      registersByAddress.share(limits.scope("registers"));
      registersAll.share(limits.scope("registersAll"));
    }
    // Stays null without a replica URL; reads(), justScored(), scoredJustNow() and health() test
    // for that.
    if (!c.replicaUrl.empty()) replica = std::make_unique<ReadReplica>(d, c.replicaUrl, c.threads, c.replicaMaxLagMs);
  }
  // A read on the replica when one is configured and fresh, else on the primary.
  template <typename Fn>
  auto reads(Fn fn) {
    // fn must read through the Db it is handed, not through c.db, or it would go to the primary
    // whatever was chosen here. Both branches must give the same type.
    return replica ? replica->read(fn) : fn(db);
  }
  // Players whose score this copy stored or told just now: their own standing comes from the
  // primary for a while, so it never shows them an older rank than the one they were given.
  void justScored(const std::string& publicId);
  bool scoredJustNow(const std::string& publicId);
  Db& db;
  ApiConfig cfg;
  std::unique_ptr<SubmissionStore> store;
  std::unique_ptr<RunChecker> checker;
  DbDaily dailyStore;
  DailySeeds daily;
  RecordCache records;
  Submissions submissions;
  RateLimiter registersByAddress, registersAll;
  Health health;
  Queue queue;
  SharedLimits limits;
  std::unique_ptr<ReadReplica> replica;
  // recentM guards recent, which maps a public player id to the moment of that player's last
  // justScored(). The table stays empty when there is no replica.
  std::mutex recentM;
  std::map<std::string, std::chrono::steady_clock::time_point> recent;
};

void Context::justScored(const std::string& publicId) {
  if (!replica) return;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(recentM);
  // The sweep begins at 10001 entries and drops those older than the ten seconds scoredJustNow()
  // looks back, so no entry that still counts is lost. Keep the two spans equal when changing
  // either.
  if (recent.size() > 10000)  // a bounded table: the old ones go first
    for (auto it = recent.begin(); it != recent.end();)
      it = now - it->second > std::chrono::seconds(10) ? recent.erase(it) : std::next(it);
  recent[publicId] = now;
}

// Uses the steady clock, so setting the system time neither stretches nor cuts the ten seconds.
// They are well above the default replicaMaxLagMs of 1000.
bool Context::scoredJustNow(const std::string& publicId) {
  if (!replica) return false;
  std::lock_guard<std::mutex> lock(recentM);
  auto it = recent.find(publicId);
  return it != recent.end() && std::chrono::steady_clock::now() - it->second < std::chrono::seconds(10);
}

int boardOrRefuse(Context& c, const std::string& name) {
  const Refusal unknown{404, "unknown_board", "there is no such board"};
  // Length (64 bytes, not letters) and encoding are checked before the query, so the message below
  // quotes only a name that passed both.
  if (name.empty() || name.size() > 64 || !validUtf8(name)) throw unknown;
  auto b = c.db.boardId(name);
  if (!b) throw Refusal{404, "unknown_board", "there is no board \"" + name + "\""};
  return *b;
}

int64_t playerOrRefuse(Context& c, const std::string& publicId) {
  // Ids are 32 lowercase hexadecimal digits, as randomHex(16) makes them in registerPlayer().
  // Anything else skips the query and gets the same 404 as an id nobody has.
  auto p = isLowerHex(publicId, 32, 32) ? c.db.playerId(publicId) : std::nullopt;
  if (!p) throw Refusal{404, "unknown_player", "there is no such player"};
  return *p;
}

// The player a signed request comes from, once its signature, time and nonce check out.
int64_t verifySigned(Context& c, const http::Request& req) {
  auto header = [&](const char* name) {
    const std::string* v = req.header(name);
    return v ? *v : std::string();
  };
  const SignedHeaders h{header("x-brawlorix-player"), header("x-brawlorix-time"), header("x-brawlorix-nonce"),
                        header("x-brawlorix-signature")};
  // Thrown for a bad signature and, further down, for an unknown player too, so the answer does
  // not tell the two apart.
  const Refusal bad{401, "bad_signature", "the request's signature does not check out"};
  // The signature is checked over the method, the path as it was sent and the raw body, so it must
  // come before anything parses or rewrites them. The server key and the player id suffice for it;
  // no query is made until it passes.
  switch (checkSignature(c.cfg.serverKey, h, req.method, req.rawPath, req.body, std::time(nullptr),
                         c.cfg.clockSkewSeconds)) {
    case SignatureCheck::Bad: throw bad;
    case SignatureCheck::Stale: throw Refusal{401, "stale_request", "the request's time is too far from the server's"};
    case SignatureCheck::Good: break;
  }
  auto p = c.db.playerId(h.player);
  if (!p) throw bad;
  // The nonce is spent last, so a request with a wrong signature or a stale time cannot use up a
  // player's nonces. From here on it stays spent even if the handler refuses, so a retry needs a
  // new nonce and a new signature.
  if (!c.db.useNonce(*p, h.nonce)) throw Refusal{409, "replayed_request", "this request was received before"};
  return *p;
}

// A signed request about the player in the path: only that player may make it.
int64_t verifySelf(Context& c, const http::Request& req) {
  const int64_t player = verifySigned(c, req);
  // The signature proves who sent the request, not that the path names the same player; without
  // this comparison one player could rename another.
  const std::string* signer = req.header("x-brawlorix-player");
  if (!signer || *signer != param(req, "id")) throw Refusal{401, "bad_signature", "a player acts only for themselves"};
  return player;
}

// Run a handler; refusals and failures of the database become their answers.
template <typename Fn>
http::Handler guarded(const char* route, std::shared_ptr<Context> c, Fn fn) {
  // The handler holds its own shared_ptr, so the Context lives as long as any route does.
  return [route, c, fn](const http::Request& req) {
    try {
      return fn(*c, req);
    } catch (const Refusal& r) {
      // Refusal does not derive from std::exception, so it needs this catch of its own.
      return refusal(r);
    } catch (const std::exception& e) {
      // The exception's text goes to the log and the client gets a general 503. Besides database
      // failures this covers a replay without a verdict and registerPlayer() running out of tries.
      log("error", "request failed", {{"route", route}, {"what", e.what()}});
      return refusal({503, "unavailable", "the leaderboard is not available; try again later"});
    }
  };
}

http::Response health(Context& c, const http::Request&) {
  const HealthReport h = c.health.check();
  if (!h.ok()) log("error", "not healthy", {{"problems", h.problems}});
  json body = {{"ok", h.ok()}, {"database", h.database}, {"disk", h.disk}, {"workers", h.workerCount},
               {"workersAlive", h.workersAlive}, {"build", online::buildId()}};
  if (c.cfg.queue) {  // how long the oldest run still waiting for a worker host has waited
    body["queue"] = h.queue;
    body["queueOldestSeconds"] = h.oldestPendingSeconds ? json(*h.oldestPendingSeconds) : json(nullptr);
  }
  if (c.replica) {  // where reads go now, and how far behind the replica was last
    body["reads"] = c.replica->usable() ? "replica" : "primary";
    body["replicaLagMs"] = c.replica->lagMs();
  }
  // The same body goes out with a 503, so a probe can go by the status alone while a person still
  // sees which part failed.
  return answer(h.ok() ? 200 : 503, body);
}

// The name a request body asks for: nothing when it names none.
std::optional<std::string> askedName(const json& j) {
  // Only an absent name counts as none: {"name": null} is present but no string, so it is refused.
  if (!j.contains("name")) return std::nullopt;
  if (!j["name"].is_string()) throw Refusal{400, "bad_request", "name must be a string"};
  std::string name = j["name"].get<std::string>();
  if (!validName(name)) throw kBadName;
  return name;
}

// Without a name of their own, a player is "Player" and eight digits until they choose one.
std::string defaultName() {
  // Four random bytes modulo 90000000, plus 10000000, always give eight digits, from 10000000 to
  // 99999999. Hex 00000005, for example, gives "Player 10000005".
  return "Player " + std::to_string(10000000 + std::stoul(online::randomHex(4), nullptr, 16) % 90000000);
}

http::Response registerPlayer(Context& c, const http::Request& req) {
  const std::optional<std::string> asked = req.body.empty() ? std::nullopt : askedName(bodyObject(req));
  // Checked after the body, so a malformed request costs no allowance. The address comes first and
  // || stops there, so an address over its own limit draws nothing from the allowance everyone
  // shares.
  if (!c.registersByAddress.allow(addressKey(req.remoteAddress)) || !c.registersAll.allow("all"))
    throw Refusal{429, "too_many_requests", "too many registrations; wait a little"};
  for (int i = 0; i < 5; ++i) {
    const std::string id = online::randomHex(16), name = asked ? *asked : defaultName();
    const NameResult r = c.db.createPlayer(id, name, *nameKey(name));
    // A name the player asked for would be just as taken on the next try, so this ends at once. A
    // clash of a drawn id or default name goes round again, up to five times in all.
    if (r == NameResult::NameTaken && asked) throw kNameTaken;
    if (r != NameResult::Done) continue;  // drawn before: draw again
    log("info", "player registered", {{"player", id}});
    // The secret is computed from the server key and the id, so createPlayer() is not given it.
    // Changing the server key would therefore invalidate the secrets already handed out.
    return answer(201, {{"id", id}, {"secret", playerSecret(c.cfg.serverKey, id)}, {"name", name}});
  }
  throw std::runtime_error("no free player id or name");
}

http::Response rename(Context& c, const http::Request& req) {
  const int64_t player = verifySelf(c, req);
  const std::optional<std::string> name = askedName(bodyObject(req));
  if (!name) throw Refusal{400, "bad_request", "name must be a string"};
  if (c.db.rename(player, *name, *nameKey(*name)) == NameResult::NameTaken) throw kNameTaken;
  return answer(200, {{"name", *name}});
}

http::Response issueSeed(Context& c, const http::Request& req) {
  const int64_t player = verifySelf(c, req);
  // The body may be empty; if there is one it must be a JSON object, but nothing in it is used.
  if (!req.body.empty()) bodyObject(req);
  auto t = c.submissions.issueSeed(player);
  if (!t) throw Refusal{429, "too_many_requests", "too many seeds asked for; wait a little"};
  return answer(201, {{"seed", t->seed}, {"expires", t->expires}});
}

}  // namespace

// The answer to a submission's outcome.
http::Response outcomeAnswer(const Outcome& o) {
  // The fields of submitted are read for every kind, but the body made from them goes out only for
  // Stored and Resent.
  const Submitted& s = o.submitted;
  const json stored = {{"accepted", true}, {"duplicate", s.duplicate}, {"best", s.best}, {"rank", s.rank},
                       {"newBest", s.newBest}};
  switch (o.kind) {
    case Outcome::Stored: return answer(201, stored);
    case Outcome::Resent: return answer(200, stored);
    case Outcome::TooMany: return refusal({429, "too_many_requests", "too many submissions; wait a little"});
    case Outcome::OverQuota: return refusal({429, "over_quota", "this player stored as many runs as a day allows"});
    case Outcome::UnknownBuild:
      return refusal({409, "unknown_build", "this server checks runs of build " + online::buildId()});
    case Outcome::DuplicateRun: return refusal({409, "duplicate_run", "this run is on the board already"});
    case Outcome::UnknownSeed: return refusal({422, "unknown_seed", "this run's seed was not issued to this player"});
    case Outcome::NotDaily: return refusal(kNotDaily);
    case Outcome::NotVerified: return refusal({422, "run_not_verified", o.reason});
    // Leaves the switch for the throw below, which guarded() turns into a 503; a caller outside
    // guarded() has to catch it. enqueue() never passes this kind on.
    case Outcome::NoVerdict: break;
  }
  throw std::runtime_error("no replay worker gave a verdict");
}

namespace {

// With --queue: checked as far as it can be without a replay, then stored as pending for the
// replay workers and answered at once; a resend of a queued submission gets its entry again.
http::Response enqueue(Context& c, int boardNo, const std::string& boardName, int64_t player, const std::string& clientId,
                       long score, const online::RunRecord& run) {
  // Looked up before admit(), so a resend of a queued submission is not put through the limits and
  // seed checks a second time.
  std::optional<int64_t> entry = c.queue.queued(player, clientId);
  if (!entry) {
    VerifiedRun v;
    const Outcome o = c.submissions.admit(boardNo, boardName, player, clientId, score, run, &v);
    // Here NoVerdict means that nothing stood in the way and only the replay is left, with v
    // filled for the queue. Any other kind is already the final answer.
    if (o.kind != Outcome::NoVerdict) return outcomeAnswer(o);
    entry = c.queue.enqueue(v);
    log("info", "score queued", {{"player", player}, {"score", score}, {"entry", *entry}});
  }
  return answer(202, {{"pending", *entry}});
}

// A queued submission's state, for its player: pending, or the answer it got.
http::Response submissionStatus(Context& c, const http::Request& req) {
  // The id in this path is a submission's, not a player's, so verifySelf() does not fit. Ownership
  // is checked by passing the player to status(), and an entry it does not find for that player is
  // a 404.
  const int64_t player = verifySigned(c, req);
  const Refusal unknown{404, "unknown_submission", "there is no such submission"};
  const auto id = http::parseInteger(param(req, "id"), 1, std::numeric_limits<int64_t>::max());
  if (!id) throw unknown;
  const auto s = c.queue.status(*id, player);
  if (!s) throw unknown;
  if (s->pending) return answer(200, {{"state", "pending"}});
  // The verdict may come from a worker on another host, so this is where this copy learns of the
  // score. The header is there, since verifySigned() found the player by it.
  if (s->status == 200 || s->status == 201) c.justScored(*req.header("x-brawlorix-player"));
  http::Response r;
  r.status = s->status;
  r.body = s->body;
  return r;
}

http::Response submit(Context& c, const http::Request& req) {
  const int64_t player = verifySigned(c, req);
  const json j = bodyObject(req);
  // A missing id becomes null and fails the string test below. The contains() test is needed
  // because operator[] on a const json must not be given an absent key. The reference keeps the
  // temporary alive.
  const auto& id = j.contains("id") ? j["id"] : json();
  if (!id.is_string() || id.get<std::string>().size() < 8 || id.get<std::string>().size() > 64 ||
      id.get<std::string>().find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
          std::string::npos)
    throw Refusal{400, "bad_request", "id must be 8 to 64 letters, digits or '-'"};
  const auto& sc = j.contains("score") ? j["score"] : json();
  // The range is tested before the value is read as long, and its upper end fits a 32-bit long
  // too. An integer above the int64 range, such as 9223372036854775808, turns negative in the
  // conversion and is refused as well.
  if (!sc.is_number_integer() || sc.get<int64_t>() < 0 || sc.get<int64_t>() > 1000000000)
    throw Refusal{400, "bad_request", "score must be a whole number >= 0"};
  if (!j.contains("run")) throw Refusal{400, "bad_request", "run is missing"};
  std::string why;
  const auto run = online::checkRun(j["run"], &why);
  if (!run) throw Refusal{400, "bad_run", why};
  const std::string& boardName = param(req, "board");
  // A daily board is made with its day's seed: a day nobody asked for has no board and takes no run.
  if (isDailyBoard(boardName) && (boardName.size() > 64 || !validUtf8(boardName) || !c.db.boardId(boardName)))
    throw kNotDaily;
  // Reached by a daily board only when it exists, so the 404 for an unknown board is in practice
  // for the other boards.
  const int boardNo = boardOrRefuse(c, boardName);
  if (c.cfg.queue) return enqueue(c, boardNo, boardName, player, id.get<std::string>(), sc.get<long>(), *run);
  const Outcome o = c.submissions.submit(boardNo, boardName, player, id.get<std::string>(), sc.get<long>(), *run);
  if (o.kind == Outcome::Stored)
    log("info", "score stored", {{"player", player}, {"score", sc.get<long>()}, {"replayMs", o.verdict.cpuMs}});
  if (o.kind == Outcome::Stored || o.kind == Outcome::Resent) c.justScored(*req.header("x-brawlorix-player"));
  return outcomeAnswer(o);
}

http::Response top(Context& c, const http::Request& req) {
  const int n = intParam(req, "n", 10, 1, 100);
  const int boardNo = boardOrRefuse(c, param(req, "board"));
  std::optional<int64_t> you;
  // An unknown player refuses the whole request instead of giving a list with nobody marked. Board
  // and player numbers come from the primary and hold on the replica, which streams the same rows.
  if (const std::string* p = req.queryValue("player")) you = playerOrRefuse(c, *p);
  return answer(200, {{"entries", entriesJson(c.reads([&](Db& d) { return d.top(boardNo, n, you); }))}});
}

http::Response standing(Context& c, const http::Request& req) {
  const int boardNo = boardOrRefuse(c, param(req, "board"));
  const std::string& id = param(req, "id");
  const auto of = [&](Db& d) { return d.standingOf(boardNo, id); };
  // Three ways: a malformed id makes no query, a player who just scored is read from the primary,
  // and anyone else goes through reads().
  auto s = !isLowerHex(id, 32, 32) ? std::nullopt : c.scoredJustNow(id) ? of(c.db) : c.reads(of);
  if (!s) throw Refusal{404, "unknown_player", "there is no such player"};
  // Rank 0 is a known player without a score on this board, answered with nulls; a player who does
  // not exist had the 404 above.
  if (s->rank == 0) return answer(200, {{"rank", nullptr}, {"best", nullptr}});
  json j = {{"rank", s->rank}, {"best", s->best}, {"players", s->players}};
  if (!s->run.empty()) j["run"] = s->run;
  return answer(200, j);
}

http::Response around(Context& c, const http::Request& req) {
  const int n = intParam(req, "n", 5, 1, 50);
  const int boardNo = boardOrRefuse(c, param(req, "board"));
  const int64_t player = playerOrRefuse(c, param(req, "id"));
  const auto of = [&](Db& d) { return d.around(boardNo, player, n); };
  return answer(200, {{"entries", entriesJson(c.scoredJustNow(param(req, "id")) ? of(c.db) : c.reads(of))}});
}

http::Response daily(Context& c, const http::Request&) {
  const DailySeeds::Today t = c.daily.today();
  http::Response r = answer(200, {{"day", t.day}, {"board", t.board}, {"seed", t.seed}, {"ends", t.ends}});
  // The same answer until midnight: caches may keep it that long, an hour at most.
  const int64_t left = std::clamp<int64_t>(t.ends - c.daily.now(), 0, 3600);
  // The clock was read a second time for left, and the clamp to 0 covers midnight passing in
  // between. At 22:30 UTC 5400 seconds remain and max-age is 3600; at 23:50 it is 600.
  r.headers.emplace_back("Cache-Control", "public, max-age=" + std::to_string(left));
  return r;
}

// A stored run never changes: its answer is kept, here and by any cache on the way.
http::Response storedRun(Context& c, const http::Request& req) {
  const std::string& id = param(req, "runId");
  if (!isRunId(id)) throw kUnknownRun;  // no query for what cannot be an id
  RecordCache::Body body = c.records.find(id);
  if (!body) {
    // Read from the primary, so a run stored a moment ago is found even while the replica lags.
    auto s = c.db.storedRun(id);
    if (!s) throw kUnknownRun;
    auto text = runAnswer(*s);
    if (!text) {
      log("error", "a stored run is not a run record", {{"run", id}});
      throw kUnknownRun;
    }
    // The text is shared rather than copied into the cache, so this handler can still use it if
    // the cache drops the entry. Failed lookups are not kept, so an id unknown now is looked up
    // again next time.
    body = std::make_shared<const std::string>(std::move(*text));
    c.records.put(id, body);
  }
  http::Response r;
  r.body = *body;
  r.headers.emplace_back("Cache-Control", "public, max-age=86400, immutable");
  return r;
}

}  // namespace

std::vector<http::Route> routes(Db& db, Workers& workers, const ApiConfig& config) {
  // One Context for all the routes, so limits, caches and the recent table hold across them.
  // Calling routes() twice would give two sets of in-memory limits.
  auto c = std::make_shared<Context>(db, workers, config);
  using http::Cost;
  return {
      {"GET", "/v1/health", Cost::Quick, guarded("health", c, health)},
      {"POST", "/v1/players", Cost::Quick, guarded("register", c, registerPlayer)},
      {"PUT", "/v1/players/{id}/name", Cost::Quick, guarded("rename", c, rename)},
      {"POST", "/v1/players/{id}/seeds", Cost::Quick, guarded("seeds", c, issueSeed)},
      {"POST", "/v1/boards/{board}/scores", Cost::Blocking, guarded("submit", c, submit)},
      {"GET", "/v1/submissions/{id}", Cost::Quick, guarded("submission", c, submissionStatus)},
      {"GET", "/v1/boards/{board}/top", Cost::Quick, guarded("top", c, top)},
      {"GET", "/v1/boards/{board}/players/{id}", Cost::Quick, guarded("standing", c, standing)},
      {"GET", "/v1/boards/{board}/players/{id}/around", Cost::Quick, guarded("around", c, around)},
      {"GET", "/v1/daily", Cost::Quick, guarded("daily", c, daily)},
      {"GET", "/v1/runs/{runId}", Cost::Quick, guarded("run", c, storedRun)},
  };
}

}  // namespace board
