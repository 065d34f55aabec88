#pragma once
// The server's one database: the program's board schema and the team tables beside it, in
// --data-dir (folder 0700, files 0600, WAL). Every request that writes runs in one
// BEGIN IMMEDIATE transaction, so a write that was answered is on disk before the answer.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/db.h"
#include "core/wal_checkpointer.h"

namespace velora::team {

class Store;

// The writes of one request joined into one transaction, while the request runs on this
// thread: the first write begins it, each write is a savepoint in it (a refused write undoes
// only its own part), and the request's end commits it, together with the answer kept for the
// request, or rolls it back. What announces a write (stream events, mail) waits for the commit.
class JoinedWrites {
 public:
  explicit JoinedWrites(Store& store);
  ~JoinedWrites();  // rolls back what was not committed
  JoinedWrites(const JoinedWrites&) = delete;
  JoinedWrites& operator=(const JoinedWrites&) = delete;

  // Whether a write began the transaction, and the request did not leave it.
  bool open() const { return lease_.has_value(); }
  bool left() const { return left_; }
  // Runs `keep` inside the transaction, commits, then runs what waited for the commit. Throws
  // velora::Error when either fails; the transaction is then rolled back.
  void commit(const std::function<void(Conn&)>& keep);
  void rollback();
  // For a request that runs long (a backup): what it wrote so far commits now, its later writes
  // commit one by one, and its answer is not kept.
  static void leave(Store& store);

 private:
  friend class Store;
  friend class StoreTurn;
  static JoinedWrites* here(const Store& store);
  void begin();
  void finish();

  Store& store_;
  JoinedWrites* outer_;
  std::optional<DbState::Lease> lease_;
  std::vector<std::function<void()>> after_;
  bool left_ = false;
};

// One turn at the store for the steps of one request that all need it (its session's check,
// then its write): the request queues once instead of once a step. What waits for a commit
// runs once the turn has ended. Inside a request's joined writes, or on a thread that already
// holds the store, it does nothing.
class StoreTurn {
 public:
  explicit StoreTurn(Store& store);
  ~StoreTurn();  // lets the store go, then runs what waited
  StoreTurn(const StoreTurn&) = delete;
  StoreTurn& operator=(const StoreTurn&) = delete;

 private:
  friend class Store;
  static StoreTurn* here(const Store& store);

  Store& store_;
  StoreTurn* outer_;
  std::optional<DbState::Lease> lease_;
  std::vector<std::function<void()>> after_;
};

class Store {
 public:
  // Creates the folder and the database as needed; throws velora::Error.
  static std::unique_ptr<Store> open(const std::filesystem::path& data_dir);
  // Checkpoints the log on a thread of its own, so that no write waits for one.
  Store(std::unique_ptr<Conn> conn, const std::filesystem::path& db_path);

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
    if (JoinedWrites* joined = JoinedWrites::here(*this)) {
      joined->begin();
      auto lease = db_.lock();
      lease->exec("SAVEPOINT team_write");
      Undo undo{*lease};
      if constexpr (std::is_void_v<decltype(f(*lease))>) {
        f(*lease);
        lease->exec("RELEASE team_write");
        undo.done = true;
        return;
      } else {
        auto out = f(*lease);
        lease->exec("RELEASE team_write");
        undo.done = true;
        return out;
      }
    }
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

  // Runs `f` once what was written has committed: at once outside a request's joined writes
  // and turns, else after the joined writes' commit (and never when they roll back) or at the
  // turn's end.
  void after_commit(std::function<void()> f);

  // Checkpoints the log's thread has run (for tests).
  int64_t checkpoints() const { return checkpointer_.runs(); }

  // Empties every team table and the boards (the control API's reset).
  void clear_team_tables();

  // The locked connection the program's command handlers are handed. A handler run inside
  // write() takes an inner lease, so its statements join the request's transaction.
  DbState& state() { return db_; }

 private:
  friend class JoinedWrites;
  friend class StoreTurn;
  struct Undo {
    Conn& c;
    bool done = false;
    ~Undo() {
      if (!done && c.in_transaction()) {
        sqlite3_exec(c.raw(), "ROLLBACK TO team_write; RELEASE team_write", nullptr, nullptr,
                     nullptr);
      }
    }
  };
  struct Rollback {
    Conn& c;
    bool done = false;
    ~Rollback() {
      if (!done && c.in_transaction()) sqlite3_exec(c.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
  };
  DbState db_;
  // Declared last: its thread stops before the connections close.
  WalCheckpointer checkpointer_;
};

}  // namespace velora::team
