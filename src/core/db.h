#pragma once
// Thin layer over SQLite: connections with a statement cache, statements with strict column
// readers, transactions, and the locked database state the command handlers share.
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/error.h"
#include "core/fair_mutex.h"
#include "core/json.h"

namespace velora {

class Conn;

class Stmt {
 public:
  Stmt() = default;
  Stmt(Stmt&& o) noexcept { *this = std::move(o); }
  Stmt& operator=(Stmt&& o) noexcept;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt();

  Stmt& bind(int idx, std::string_view v);
  Stmt& bind(int idx, const char* v) { return bind(idx, std::string_view(v)); }
  Stmt& bind(int idx, const std::string& v) { return bind(idx, std::string_view(v)); }
  Stmt& bind(int idx, int64_t v);
  Stmt& bind(int idx, int v) { return bind(idx, static_cast<int64_t>(v)); }
  Stmt& bind(int idx, double v);
  Stmt& bind(int idx, std::nullptr_t);
  template <class T>
  Stmt& bind(int idx, const std::optional<T>& v) {
    return v ? bind(idx, *v) : bind(idx, nullptr);
  }
  // Binds ?1, ?2, ... in order.
  template <class... A>
  Stmt& bind_all(const A&... a) {
    int i = 0;
    (bind(++i, a), ...);
    return *this;
  }

  // Advances to the next row: true for a row, false when done. Throws Error with SQLite's text.
  bool step();
  // Runs to completion; answers the number of rows changed.
  int64_t run();

  // Column readers. A value of another storage class fails with the conversion error text.
  bool is_null(int col) const;
  std::string text(int col) const;
  // The same text in place, valid until the next step.
  std::string_view text_view(int col) const;
  std::optional<std::string> opt_text(int col) const;
  std::optional<std::string_view> opt_text_view(int col) const;
  int64_t i64(int col) const;
  std::optional<int64_t> opt_i64(int col) const;
  double f64(int col) const;
  std::optional<double> opt_f64(int col) const;
  // JSON stored as text; text that does not parse (or NULL) reads as null.
  Json json(int col) const;

  sqlite3_stmt* raw() const { return st_; }

 private:
  friend class Conn;
  Stmt(Conn* conn, sqlite3_stmt* st, bool cached) : conn_(conn), st_(st), cached_(cached) {}
  [[noreturn]] void conversion_error(int col) const;
  void check_bind(int rc);

  Conn* conn_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
  bool cached_ = false;
};

class Conn {
 public:
  // Opens read-write-create with URI names and no connection mutex, extended result codes
  // and a 5000 ms busy timeout. A new file is created readable by the user alone.
  static std::unique_ptr<Conn> open(const std::string& path);
  explicit Conn(sqlite3* db) : db_(db) {}
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  ~Conn();

  // Runs a script of one or more statements; stops at the first failure.
  void exec(std::string_view sql);
  // A statement from the cache (or a fresh one if the cached one is in use).
  Stmt prepare(std::string_view sql);
  // Prepare, bind ?1.. in order, run; answers the number of rows changed.
  template <class... A>
  int64_t execute(std::string_view sql, const A&... a) {
    Stmt st = prepare(sql);
    st.bind_all(a...);
    return st.run();
  }
  int64_t last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
  bool in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }
  std::string errmsg() const { return sqlite3_errmsg(db_); }
  sqlite3* raw() const { return db_; }

 private:
  friend class Stmt;
  void give_back(sqlite3_stmt* st);

  sqlite3* db_;
  struct Slot {
    sqlite3_stmt* st = nullptr;
    bool in_use = false;
  };
  // Looked up by the statement's text without copying it: prepare runs on every command.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Slot, TextHash, std::equal_to<>> cache_;
  std::unordered_map<sqlite3_stmt*, std::string> cache_keys_;
};

// The connection settings run on every new connection.
extern const std::string_view kConnectionSettings;
// Opens a connection and applies the connection settings.
std::unique_ptr<Conn> open_configured(const std::string& path);

// The text of the connection's last error: SQLite's own, except that busy and locked give the
// program's sentence.
std::string sqlite_error_text(sqlite3* db);

// BEGIN ... COMMIT; rolls back unless committed. A write transaction takes the write lock at
// BEGIN, waiting out the busy timeout: a deferred one that read first could not take it once
// another connection had committed, and would fail at once. A read transaction only fixes the
// moment its reads see. Inside a transaction already open (a caller that runs several
// commands as one) it is a savepoint: its rollback undoes only its own part, and its commit
// leaves the outer transaction to commit.
class Tx {
 public:
  enum Kind { kWrite, kRead };
  explicit Tx(Conn& c, Kind kind = kWrite) : c_(c), nested_(c.in_transaction()) {
    c_.exec(nested_ ? "SAVEPOINT velora_tx"
                    : (kind == kWrite ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"));
  }
  Tx(const Tx&) = delete;
  Tx& operator=(const Tx&) = delete;
  ~Tx();
  void commit();

 private:
  Conn& c_;
  bool nested_;
  bool done_ = false;
};

// Reads one row with `f`; no row fails with "Query returned no rows".
template <class F>
auto query_row(Stmt& st, F&& f) -> decltype(f(st)) {
  if (!st.step()) throw Error("Query returned no rows");
  return f(st);
}

// Calls `row` for each row: a row whose reading throws Error is left out, an error while
// stepping ends the loop quietly.
template <class F>
void for_each_row(Stmt& st, F&& row) {
  for (;;) {
    try {
      if (!st.step()) break;
    } catch (const Error&) {
      break;
    }
    try {
      row(st);
    } catch (const Error&) {
    }
  }
}

// Reads a list of records with `row`, as for_each_row does.
template <class F>
Json read_list(Stmt& st, F&& row) {
  Json out = Json::array();
  for_each_row(st, [&](Stmt& s) { out.push_back(row(s)); });
  return out;
}

// One connection behind a lock, handed out in the order asked for. A lease rolls back any
// transaction its holder left open. A thread that already holds the lease gets an inner one that
// neither locks nor rolls back, so a caller may hold the connection (and its transaction) across
// the commands it runs.
class DbState {
 public:
  explicit DbState(std::unique_ptr<Conn> conn) : conn_(std::move(conn)) {}

  class Lease {
   public:
    Lease(Lease&& o) noexcept
        : st_(std::exchange(o.st_, nullptr)), lk_(std::move(o.lk_)), inner_(o.inner_) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();
    Conn& operator*() const { return *st_->conn_; }
    Conn* operator->() const { return st_->conn_.get(); }

   private:
    friend class DbState;
    Lease(DbState* st, bool inner) : st_(st), inner_(inner) {
      if (inner_) return;
      lk_ = std::unique_lock(st->mu_);
      st->owner_ = std::this_thread::get_id();
    }
    DbState* st_;
    std::unique_lock<FairMutex> lk_;
    bool inner_ = false;
  };

  Lease lock() { return Lease(this, held_here()); }
  // Whether this thread holds the lease.
  bool held_here() const { return owner_.load() == std::this_thread::get_id(); }
  // Threads waiting for a lease.
  size_t waiting() { return mu_.waiting(); }

 private:
  FairMutex mu_;
  std::atomic<std::thread::id> owner_{};
  std::unique_ptr<Conn> conn_;
};

}  // namespace velora
