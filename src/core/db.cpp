#include "core/db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/messages.h"

namespace velora {

namespace {

const char* type_name(int t) {
  switch (t) {
    case SQLITE_NULL:
      return "Null";
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    default:
      return "Blob";
  }
}

}  // namespace

std::string sqlite_error_text(sqlite3* db) {
  // Busy and locked mean another connection kept the database past the timeout: the user is
  // told to try again rather than shown the library's words.
  switch (sqlite3_errcode(db) & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return std::string(msg::kDatabaseBusy);
    default:
      return sqlite3_errmsg(db);
  }
}

const std::string_view kConnectionSettings =
    "PRAGMA journal_mode = WAL;\n"
    "PRAGMA synchronous = NORMAL;\n"
    "PRAGMA foreign_keys = ON;\n"
    "PRAGMA temp_store = MEMORY;\n"
    // A small page cache: reads come from the mapping below, so the cache mostly holds pages
    // being written, and a commit that drops pages from it walks the whole cache (a 32 MB
    // cache made every edit on a large board slower than on a small one).
    "PRAGMA cache_size = -4000;\n"
    // Pages of the database file are read through a mapping instead of copied by read():
    // large reads (a whole board, a baseline) no longer pay a system call and a copy per page.
    // The mapping covers the whole file up to the library's largest (just under 2 GB), so a
    // board of 100,000 items (a file near 700 MB) is not read partly through read() instead.
    "PRAGMA mmap_size = 2147418112;\n"
    "PRAGMA busy_timeout = 5000;\n"
    // A log that grew past its bound once (a very large write) is cut back when it restarts.
    "PRAGMA journal_size_limit = 67108864;\n";

// ---- Stmt

Stmt& Stmt::operator=(Stmt&& o) noexcept {
  if (this != &o) {
    this->~Stmt();
    conn_ = std::exchange(o.conn_, nullptr);
    st_ = std::exchange(o.st_, nullptr);
    cached_ = std::exchange(o.cached_, false);
  }
  return *this;
}

Stmt::~Stmt() {
  if (!st_) return;
  if (cached_ && conn_) {
    conn_->give_back(st_);
  } else {
    sqlite3_finalize(st_);
  }
  st_ = nullptr;
}

void Stmt::check_bind(int rc) {
  if (rc != SQLITE_OK) throw Error(sqlite_error_text(sqlite3_db_handle(st_)));
}

Stmt& Stmt::bind(int idx, std::string_view v) {
  check_bind(sqlite3_bind_text64(st_, idx, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}
Stmt& Stmt::bind(int idx, int64_t v) {
  check_bind(sqlite3_bind_int64(st_, idx, v));
  return *this;
}
Stmt& Stmt::bind(int idx, double v) {
  check_bind(sqlite3_bind_double(st_, idx, v));
  return *this;
}
Stmt& Stmt::bind(int idx, std::nullptr_t) {
  check_bind(sqlite3_bind_null(st_, idx));
  return *this;
}

bool Stmt::step() {
  const int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw Error(sqlite_error_text(sqlite3_db_handle(st_)));
}

int64_t Stmt::run() {
  while (step()) {
  }
  return sqlite3_changes64(sqlite3_db_handle(st_));
}

void Stmt::conversion_error(int col) const {
  const char* name = sqlite3_column_name(st_, col);
  throw Error(std::string("Invalid column type ") + type_name(sqlite3_column_type(st_, col)) +
              " at index: " + std::to_string(col) + ", name: " + (name ? name : ""));
}

bool Stmt::is_null(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

std::string Stmt::text(int col) const {
  if (sqlite3_column_type(st_, col) != SQLITE_TEXT) conversion_error(col);
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
  return std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, col)));
}

std::string_view Stmt::text_view(int col) const {
  if (sqlite3_column_type(st_, col) != SQLITE_TEXT) conversion_error(col);
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
  return {p, static_cast<size_t>(sqlite3_column_bytes(st_, col))};
}

std::optional<std::string> Stmt::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}

std::optional<std::string_view> Stmt::opt_text_view(int col) const {
  if (is_null(col)) return std::nullopt;
  return text_view(col);
}

int64_t Stmt::i64(int col) const {
  if (sqlite3_column_type(st_, col) != SQLITE_INTEGER) conversion_error(col);
  return sqlite3_column_int64(st_, col);
}

std::optional<int64_t> Stmt::opt_i64(int col) const {
  if (is_null(col)) return std::nullopt;
  return i64(col);
}

double Stmt::f64(int col) const {
  const int t = sqlite3_column_type(st_, col);
  if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) conversion_error(col);
  return sqlite3_column_double(st_, col);
}

std::optional<double> Stmt::opt_f64(int col) const {
  if (is_null(col)) return std::nullopt;
  return f64(col);
}

Json Stmt::json(int col) const {
  if (sqlite3_column_type(st_, col) != SQLITE_TEXT) return nullptr;
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
  return parse_or_null(std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(st_, col))));
}

// ---- Conn

std::unique_ptr<Conn> Conn::open(const std::string& path) {
  // Create the file ourselves so that it (and the WAL files SQLite gives the same mode) is
  // readable by the user alone.
  if (path.find(':') == std::string::npos && ::access(path.c_str(), F_OK) != 0) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  sqlite3* db = nullptr;
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw Error(msg);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  return std::make_unique<Conn>(db);
}

Conn::~Conn() {
  for (auto& [sql, slot] : cache_) sqlite3_finalize(slot.st);
  sqlite3_close_v2(db_);
}

void Conn::exec(std::string_view sql) {
  std::string text(sql);
  char* err = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    sqlite3_free(err);
    throw Error(sqlite_error_text(db_));
  }
}

Stmt Conn::prepare(std::string_view sql) {
  auto it = cache_.find(sql);
  if (it != cache_.end() && !it->second.in_use) {
    it->second.in_use = true;
    return Stmt(this, it->second.st, true);
  }
  sqlite3_stmt* st = nullptr;
  const bool cache = it == cache_.end();
  const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                    cache ? SQLITE_PREPARE_PERSISTENT : 0, &st, nullptr);
  if (rc != SQLITE_OK) throw Error(sqlite_error_text(db_));
  if (!st) throw Error("not an SQL statement");
  if (!cache) return Stmt(this, st, false);
  auto& slot = cache_[std::string(sql)];
  slot.st = st;
  slot.in_use = true;
  cache_keys_[st] = std::string(sql);
  return Stmt(this, st, true);
}

void Conn::give_back(sqlite3_stmt* st) {
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  auto k = cache_keys_.find(st);
  if (k == cache_keys_.end()) {
    sqlite3_finalize(st);
    return;
  }
  cache_[k->second].in_use = false;
}

std::unique_ptr<Conn> open_configured(const std::string& path) {
  auto conn = Conn::open(path);
  conn->exec(kConnectionSettings);
  return conn;
}

// ---- Tx

Tx::~Tx() {
  if (!done_ && c_.in_transaction()) {
    try {
      c_.exec(nested_ ? "ROLLBACK TO velora_tx; RELEASE velora_tx" : "ROLLBACK");
    } catch (const Error&) {
    }
  }
}

void Tx::commit() {
  c_.exec(nested_ ? "RELEASE velora_tx" : "COMMIT");
  done_ = true;
}

// ---- DbState

DbState::Lease::~Lease() {
  if (!st_ || inner_) return;
  st_->owner_ = std::thread::id();
  Conn& c = *st_->conn_;
  if (c.in_transaction()) {
    try {
      c.exec("ROLLBACK");
    } catch (const Error&) {
    }
  }
}

}  // namespace velora
