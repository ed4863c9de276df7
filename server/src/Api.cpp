#include "Api.h"

#include <httplib.h>

#include <cctype>
#include <ctime>
#include <memory>
#include <optional>

#include "Db.h"
#include "Log.h"
#include "Workers.h"
#include "online/Run.h"
#include "online/Sign.h"

namespace board {

using json = nlohmann::json;

bool RateLimiter::allow(const std::string& key) {
  auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(m_);
  if (buckets_.size() > 100000) buckets_.clear();  // bounded memory; a reset only forgives
  auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!fresh) {
    double dt = std::chrono::duration<double>(now - b.at).count();
    b.tokens = std::min(burst_, b.tokens + dt * rate_);
    b.at = now;
  }
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

std::string playerSecret(const std::string& serverKey, const std::string& publicId) {
  return online::hmacHex(serverKey, "player:" + publicId);
}

bool validName(const std::string& name) {
  if (name.empty() || name.size() > 16 || name.front() == ' ' || name.back() == ' ') return false;
  for (unsigned char c : name)
    if (!(std::isalnum(c) || c == ' ' || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

namespace {

bool isHex(const std::string& s, size_t lo, size_t hi) {
  if (s.size() < lo || s.size() > hi) return false;
  for (unsigned char c : s)
    if (!std::isxdigit(c) || std::isupper(c)) return false;
  return true;
}

bool validClientId(const std::string& s) {
  if (s.size() < 8 || s.size() > 64) return false;
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '-')) return false;
  return true;
}

// An answer that ends a request: a status with a JSON body.
struct Refusal {
  int status;
  std::string code, message;
};

void reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void refuse(httplib::Response& res, const Refusal& r) {
  reply(res, r.status, {{"error", r.code}, {"message", r.message}});
}

json parseBody(const httplib::Request& req) {
  auto j = json::parse(req.body, nullptr, false);
  if (j.is_discarded()) throw Refusal{400, "malformed_json", "the body is not valid JSON"};
  if (!j.is_object()) throw Refusal{400, "bad_request", "the body must be a JSON object"};
  return j;
}

int intParam(const httplib::Request& req, const char* name, int fallback, int lo, int hi) {
  if (!req.has_param(name)) return fallback;
  std::string v = req.get_param_value(name);
  try {
    size_t used = 0;
    long n = std::stol(v, &used);
    if (used == v.size() && n >= lo && n <= hi) return static_cast<int>(n);
  } catch (...) {
  }
  throw Refusal{400, "bad_request", std::string(name) + " must be a whole number from " + std::to_string(lo) + " to " +
                                        std::to_string(hi)};
}

json entriesJson(const std::vector<Entry>& v) {
  json a = json::array();
  for (auto& e : v) a.push_back({{"rank", e.rank}, {"name", e.name}, {"score", e.score}, {"you", e.you}});
  return a;
}

struct Context {
  Context(Db& d, Workers& w, const ApiConfig& c)
      : db(d), workers(w), cfg(c), submits(c.submitsPerMinute, c.submitBurst), registers(c.registersPerMinute, c.registerBurst) {}
  Db& db;
  Workers& workers;
  ApiConfig cfg;
  RateLimiter submits, registers;
};

int boardOrRefuse(Context& c, const std::string& name) {
  auto b = c.db.boardId(name);
  if (!b) throw Refusal{404, "unknown_board", "there is no board \"" + name + "\""};
  return *b;
}

int64_t playerOrRefuse(Context& c, const std::string& publicId) {
  auto p = isHex(publicId, 32, 32) ? c.db.playerId(publicId) : std::nullopt;
  if (!p) throw Refusal{404, "unknown_player", "there is no such player"};
  return *p;
}

// The player a signed request comes from, once its signature, time and nonce check out.
int64_t verifySigned(Context& c, const httplib::Request& req) {
  const std::string id = req.get_header_value("X-Brawlorix-Player");
  const std::string timeText = req.get_header_value("X-Brawlorix-Time");
  const std::string nonce = req.get_header_value("X-Brawlorix-Nonce");
  const std::string sig = req.get_header_value("X-Brawlorix-Signature");
  const Refusal bad{401, "bad_signature", "the request's signature does not check out"};
  if (!isHex(id, 32, 32) || !isHex(nonce, 16, 64) || !isHex(sig, 64, 64)) throw bad;
  int64_t t = 0;
  try {
    size_t used = 0;
    t = std::stoll(timeText, &used);
    if (used != timeText.size()) throw bad;
  } catch (const Refusal&) {
    throw;
  } catch (...) {
    throw bad;
  }
  if (std::llabs(t - static_cast<int64_t>(std::time(nullptr))) > c.cfg.clockSkewSeconds)
    throw Refusal{401, "stale_request", "the request's time is too far from the server's"};
  const std::string expect =
      online::hmacHex(playerSecret(c.cfg.serverKey, id), online::signingText(req.method, req.path, t, nonce, req.body));
  if (!online::sameSecret(expect, sig)) throw bad;
  auto p = c.db.playerId(id);
  if (!p) throw bad;
  if (!c.db.useNonce(*p, nonce)) throw Refusal{409, "replayed_request", "this request was received before"};
  return *p;
}

// Run a handler; refusals and failures of the database become their answers.
template <typename Fn>
httplib::Server::Handler guarded(const char* route, Fn fn) {
  return [route, fn](const httplib::Request& req, httplib::Response& res) {
    try {
      fn(req, res);
    } catch (const Refusal& r) {
      refuse(res, r);
    } catch (const std::exception& e) {
      log("error", "request failed", {{"route", route}, {"what", e.what()}});
      refuse(res, {503, "unavailable", "the leaderboard is not available; try again later"});
    }
  };
}

}  // namespace

void installRoutes(httplib::Server& server, Db& db, Workers& workers, const ApiConfig& config) {
  auto c = std::make_shared<Context>(db, workers, config);
  server.set_payload_max_length(config.maxBody);
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 413)
      refuse(res, {413, "too_large", "the body is larger than the server accepts"});
    else if (res.status == 404)
      refuse(res, {404, "not_found", "no such resource"});
    else
      refuse(res, {res.status, "bad_request", "the request was refused"});
  });

  server.Get("/v1/health", guarded("health", [c](const httplib::Request&, httplib::Response& res) {
    bool dbOk = c->db.healthy();
    reply(res, dbOk ? 200 : 503,
          {{"ok", dbOk}, {"database", dbOk}, {"build", online::buildId()}, {"workers", c->workers.count()}});
  }));

  server.Post("/v1/players", guarded("register", [c](const httplib::Request& req, httplib::Response& res) {
    std::string name = "Player";
    if (!req.body.empty()) {
      json j = parseBody(req);
      if (j.contains("name")) {
        if (!j["name"].is_string()) throw Refusal{400, "bad_request", "name must be a string"};
        name = j["name"].get<std::string>();
        if (!validName(name))
          throw Refusal{400, "bad_name", "a name has 1 to 16 letters, digits, spaces, '_', '-' or '.'"};
      }
    }
    if (!c->registers.allow(req.remote_addr)) throw Refusal{429, "too_many_requests", "too many registrations; wait a little"};
    std::string id;
    for (int i = 0; i < 3 && id.empty(); ++i) {
      std::string candidate = online::randomHex(16);
      if (c->db.createPlayer(candidate, name)) id = candidate;
    }
    if (id.empty()) throw std::runtime_error("no free player id");
    log("info", "player registered", {{"player", id}});
    reply(res, 201, {{"id", id}, {"secret", playerSecret(c->cfg.serverKey, id)}, {"name", name}});
  }));

  server.Put(R"(/v1/players/([0-9a-f]{32})/name)", guarded("rename", [c](const httplib::Request& req, httplib::Response& res) {
    int64_t player = verifySigned(*c, req);
    if (req.get_header_value("X-Brawlorix-Player") != req.matches[1].str())
      throw Refusal{401, "bad_signature", "a player renames only themselves"};
    json j = parseBody(req);
    if (!j.contains("name") || !j["name"].is_string()) throw Refusal{400, "bad_request", "name must be a string"};
    std::string name = j["name"].get<std::string>();
    if (!validName(name)) throw Refusal{400, "bad_name", "a name has 1 to 16 letters, digits, spaces, '_', '-' or '.'"};
    c->db.rename(player, name);
    reply(res, 200, {{"name", name}});
  }));

  server.Post(R"(/v1/boards/([^/]{1,64})/scores)", guarded("submit", [c](const httplib::Request& req, httplib::Response& res) {
    int64_t player = verifySigned(*c, req);
    json j = parseBody(req);
    if (!j.contains("id") || !j["id"].is_string() || !validClientId(j["id"].get<std::string>()))
      throw Refusal{400, "bad_request", "id must be 8 to 64 letters, digits or '-'"};
    if (!j.contains("score") || !j["score"].is_number_integer() || j["score"].get<int64_t>() < 0 ||
        j["score"].get<int64_t>() > 1000000000)
      throw Refusal{400, "bad_request", "score must be a whole number >= 0"};
    if (!j.contains("run")) throw Refusal{400, "bad_request", "run is missing"};
    std::string why;
    auto run = online::runFromJson(j["run"], &why);
    if (!run) throw Refusal{400, "bad_run", why};
    const int boardNo = boardOrRefuse(*c, req.matches[1].str());
    const std::string clientId = j["id"].get<std::string>();
    const long score = j["score"].get<long>();
    auto answer = [&](int status, const Submitted& s) {
      reply(res, status, {{"accepted", true}, {"duplicate", s.duplicate}, {"best", s.best}, {"rank", s.rank},
                          {"newBest", s.newBest}});
    };
    // A resend of a stored submission is acknowledged again without another replay.
    if (auto before = c->db.findSubmission(boardNo, player, clientId)) return answer(200, *before);
    if (!c->submits.allow(std::to_string(player)))
      throw Refusal{429, "too_many_requests", "too many submissions; wait a little"};
    if (run->build != online::buildId())
      throw Refusal{409, "unknown_build",
                    "this server checks runs of build " + online::buildId() + ", not " + run->build};
    json verdict = c->workers.replay(j["run"], score);
    if (verdict.value("internal", false)) throw std::runtime_error("replay worker failed");
    if (!verdict.value("ok", false))
      throw Refusal{422, "run_not_verified", "the run does not replay: " + verdict.value("error", std::string())};
    if (verdict.value("score", -1L) != score)
      throw Refusal{422, "run_not_verified", "the run replays to a score of " +
                                                 std::to_string(verdict.value("score", -1L)) + ", not " +
                                                 std::to_string(score)};
    Submitted s = c->db.submit(boardNo, player, clientId, score, run->build, run->seed, verdict.value("frames", 0L), j["run"]);
    log("info", "score stored", {{"player", req.get_header_value("X-Brawlorix-Player")}, {"score", score},
                                  {"duplicate", s.duplicate}, {"replayMs", verdict.value("cpuMs", 0.0)}});
    answer(s.duplicate ? 200 : 201, s);
  }));

  server.Get(R"(/v1/boards/([^/]{1,64})/top)", guarded("top", [c](const httplib::Request& req, httplib::Response& res) {
    const int n = intParam(req, "n", 10, 1, 100);
    const int boardNo = boardOrRefuse(*c, req.matches[1].str());
    std::optional<int64_t> you;
    if (req.has_param("player")) you = playerOrRefuse(*c, req.get_param_value("player"));
    reply(res, 200, {{"entries", entriesJson(c->db.top(boardNo, n, you))}});
  }));

  server.Get(R"(/v1/boards/([^/]{1,64})/players/([^/]{1,64}))",
             guarded("standing", [c](const httplib::Request& req, httplib::Response& res) {
               const int boardNo = boardOrRefuse(*c, req.matches[1].str());
               const int64_t player = playerOrRefuse(*c, req.matches[2].str());
               auto s = c->db.standing(boardNo, player);
               if (!s) return reply(res, 200, {{"rank", nullptr}, {"best", nullptr}});
               reply(res, 200, {{"rank", s->rank}, {"best", s->best}, {"players", s->players}});
             }));

  server.Get(R"(/v1/boards/([^/]{1,64})/players/([^/]{1,64})/around)",
             guarded("around", [c](const httplib::Request& req, httplib::Response& res) {
               const int n = intParam(req, "n", 5, 1, 50);
               const int boardNo = boardOrRefuse(*c, req.matches[1].str());
               const int64_t player = playerOrRefuse(*c, req.matches[2].str());
               reply(res, 200, {{"entries", entriesJson(c->db.around(boardNo, player, n))}});
             }));
}

}  // namespace board
