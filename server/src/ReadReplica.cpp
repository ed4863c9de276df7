#include "ReadReplica.h"

#include <unistd.h>

#include <pqxx/pqxx>

#include "Log.h"

namespace board {

namespace {

long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The replica's sessions: a statement may take 200 ms (a replica read is one short query), a
// connection two seconds to open (libpq's least); a replica that stops answering is cut after
// 1.4 s, and a read it loses goes to the primary without trying the replica again.
Db::Timeouts replicaTimeouts() {
  Db::Timeouts t;
  t.connectSeconds = 2;
  t.statementMs = 200;
  t.lockMs = 200;
  t.retryLostConnection = false;
  return t;
}

std::string writerName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return std::string(host) + ":" + std::to_string(getpid());
}

}  // namespace

ReadReplica::ReadReplica(Db& primary, std::string replicaUrl, int connections, int maxLagMs)
    : primary_(primary), replica_(std::move(replicaUrl), connections, replicaTimeouts()), maxLagMs_(maxLagMs),
      writer_(writerName()), monitor_([this] { monitor(); }) {}

ReadReplica::~ReadReplica() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stopping_ = true;
  }
  cv_.notify_all();
  monitor_.join();
  try {
    auto l = primary_.lease();
    pqxx::nontransaction(*l).exec_params("DELETE FROM replica_heartbeat WHERE writer = $1", writer_);
  } catch (const std::exception&) {
  }
}

Db* ReadReplica::usable() {
  const long long now = nowMs();
  const long lag = lagMs_.load();
  if (now - lastAnswerMs_.load() > 1000 || lag < 0 || lag > maxLagMs_) return nullptr;
  return &replica_;
}

void ReadReplica::monitor() {
  bool wasUsable = false;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_);
      if (cv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; })) return;
    }
    try {
      auto l = primary_.lease();
      pqxx::nontransaction(*l).exec_params(
          "INSERT INTO replica_heartbeat (writer, at_ms) VALUES ($1, $2) "
          "ON CONFLICT (writer) DO UPDATE SET at_ms = EXCLUDED.at_ms",
          writer_, nowMs());
    } catch (const std::exception&) {
      // The primary is away: the replica's lag cannot be told, and grows as it ages.
    }
    try {
      auto l = replica_.lease();
      try {
        auto r = pqxx::nontransaction(*l).exec_params("SELECT at_ms FROM replica_heartbeat WHERE writer = $1", writer_);
        if (!r.empty()) {
          lagMs_ = static_cast<long>(nowMs() - r[0][0].as<long long>());
          lastAnswerMs_ = nowMs();
        }
      } catch (const pqxx::broken_connection&) {
        l.broken = true;
        replica_.dropIdle();
        throw;
      }
    } catch (const std::exception&) {
      down();
    }
    const bool nowUsable = usable() != nullptr;
    if (nowUsable != wasUsable)
      log("info", nowUsable ? "reads from the replica" : "reads from the primary", {{"lagMs", lagMs_.load()}});
    wasUsable = nowUsable;
  }
}

}  // namespace board
