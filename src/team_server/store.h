#pragma once
// The server's one database: the program's board schema and the team tables beside it, in
// --data-dir (folder 0700, files 0600, WAL). Every request that writes runs in one
// BEGIN IMMEDIATE transaction, so a write that was answered is on disk before the answer.
#include <filesystem>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/db.h"

namespace velora::team {

class Store {
 public:
  // Creates the folder and the database as needed; throws velora::Error.
  static std::unique_ptr<Store> open(const std::filesystem::path& data_dir);
  explicit Store(std::unique_ptr<Conn> conn) : db_(std::move(conn)) {}

  // Runs `f(Conn&)` under the lock, without a transaction.
  template <class F>
  auto read(F&& f) -> decltype(f(std::declval<Conn&>())) {
    auto lease = db_.lock();
    return f(*lease);
  }

  // Runs `f(Conn&)` in one BEGIN IMMEDIATE transaction, committed when it returns and
  // rolled back when it throws.
  template <class F>
  auto write(F&& f) -> decltype(f(std::declval<Conn&>())) {
    auto lease = db_.lock();
    lease->exec("BEGIN IMMEDIATE");
    Rollback guard{*lease};
    if constexpr (std::is_void_v<decltype(f(*lease))>) {
      f(*lease);
      lease->exec("COMMIT");
      guard.done = true;
    } else {
      auto out = f(*lease);
      lease->exec("COMMIT");
      guard.done = true;
      return out;
    }
  }

  // Empties every team table and the boards (the control API's reset).
  void clear_team_tables();

  // The locked connection the program's command handlers are handed. A handler run inside
  // write() takes an inner lease, so its statements join the request's transaction.
  DbState& state() { return db_; }

 private:
  struct Rollback {
    Conn& c;
    bool done = false;
    ~Rollback() {
      if (!done && c.in_transaction()) sqlite3_exec(c.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
  };
  DbState db_;
};

}  // namespace velora::team
