#pragma once
// A statement or a few in a transaction of their own, tried again when the connection is lost
// or PostgreSQL rolls the transaction back (a deadlock, a serialization failure): the board's
// tables and the submission queue use the same two shapes.
#include <pqxx/pqxx>

#include "Db.h"

namespace board {

// How many times a lost connection is met before it is the caller's: once more when the
// service's timeouts allow it (a write whose commit was lost with its connection is tried
// again only where trying again is safe).
inline int lostConnectionTries(const Db& db) { return db.timeouts().retryLostConnection ? 2 : 1; }

// `fn(pqxx::work&)` in a fresh transaction that commits when `fn` returns.
template <typename Fn>
auto withWork(Db& db, Fn fn, int connectionTries = 0) {
  if (connectionTries <= 0) connectionTries = lostConnectionTries(db);
  for (int attempt = 1;; ++attempt) {
    auto l = db.lease();
    try {
      pqxx::work w(*l);
      auto out = fn(w);
      w.commit();
      return out;
    } catch (const pqxx::broken_connection&) {
      l.broken = true;
      db.dropIdle();  // the next attempt connects afresh
      if (attempt >= connectionTries) throw;
    } catch (const pqxx::transaction_rollback&) {
      if (attempt >= 5) throw;
    }
  }
}

// `fn(pqxx::nontransaction&)`: reads of one consistent statement or a few that need no
// snapshot, without the BEGIN and COMMIT round trips.
template <typename Fn>
auto withRead(Db& db, Fn fn, int connectionTries = 0) {
  if (connectionTries <= 0) connectionTries = lostConnectionTries(db);
  for (int attempt = 1;; ++attempt) {
    auto l = db.lease();
    try {
      pqxx::nontransaction w(*l);
      return fn(w);
    } catch (const pqxx::broken_connection&) {
      l.broken = true;
      db.dropIdle();
      if (attempt >= connectionTries) throw;
    }
  }
}

}  // namespace board
