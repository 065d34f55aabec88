/*
 * Writes a snapshot of the SQLite database as one JSON document into a ".part" file, hashing every
 * byte as it goes, then renames the file into place. write_team_backup opens its own connection
 * and read transaction, counts boards and items, and lists the tables from the catalogue. Each
 * table not on the skip list goes to write_table, which drops the skipped columns and writes each
 * cell by its stored type through write_cell. Sink buffers the text and feeds the same bytes to
 * the file and to the SHA-256 digest; finish is called once, after the last write.
 */
#include "team_server/backup_writer.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string_view>

#include "core/db.h"
#include "core/error.h"
#include "core/json.h"
#include "portability/base64.h"
#include "share/encoding.h"

namespace velora::team {

namespace fs = std::filesystem;

namespace {

// Tables left out whole, matched by exact name.
constexpr std::array<std::string_view, 7> kSkippedTables = {
    "team_sessions", "team_challenges", "team_recovery_codes", "team_reset_codes",
    "team_backups",  "shares",          "team_kept_answers"};

struct SkippedColumn {
  std::string_view table;
  std::string_view column;
};
// These columns are dropped from the "columns" header and from the SELECT alike, so every row
// array stays aligned with the header.
constexpr std::array<SkippedColumn, 4> kSkippedColumns = {
    {{"team_users", "password_hash"},
     {"team_users", "mfa_secret"},
     {"team_devices", "fingerprint"},
     {"team_device_revocations", "fingerprint"}}};

bool skipped_table(std::string_view t) {
  for (auto s : kSkippedTables) {
    if (s == t) return true;
  }
  return false;
}

bool skipped_column(std::string_view t, std::string_view c) {
  for (const auto& s : kSkippedColumns) {
    if (s.table == t && s.column == c) return true;
  }
  return false;
}

// Names come from the database's own catalogue; quoting keeps any of them one identifier.
std::string sql_identifier(std::string_view name) {
  std::string out = "\"";
  // Embedded quotes are doubled: the name a"b becomes "a""b".
  for (char ch : name) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return out + "\"";
}

// Produces a JSON string literal, quotes and escapes included, through the JSON library.
std::string json_text(std::string_view s) { return dump(Json(std::string(s))); }

// Writes through a buffer to the file, digesting the same bytes.
class Sink {
 public:
  explicit Sink(const fs::path& path) : md_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw Error("cannot create " + path.string());
    f_ = ::fdopen(fd, "wb");
    if (!f_) {
      ::close(fd);
      throw Error("cannot create " + path.string());
    }
    if (!md_ || EVP_DigestInit_ex(md_.get(), EVP_sha256(), nullptr) != 1) {
      throw Error("the checksum could not start");
    }
  }
  ~Sink() {
    if (f_) std::fclose(f_);
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // Text collects in memory until the buffer reaches 1 MiB (1 << 20 bytes), so the file sees a few
  // large writes.
  Sink& operator<<(std::string_view s) {
    buf_.append(s);
    if (buf_.size() >= (1u << 20)) flush();
    return *this;
  }

  // Flushes to disk; answers the digest.
  std::string finish() {
    flush();
    // The data is flushed and fsync'd before the close, and therefore before the caller renames
    // the file.
    if (std::fflush(f_) != 0 || ::fsync(::fileno(f_)) != 0) throw Error("cannot write the backup");
    const int rc = std::fclose(f_);
    f_ = nullptr;
    if (rc != 0) throw Error("cannot write the backup");
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // The digest covers only flushed bytes, which is why finish flushes first.
    EVP_DigestFinal_ex(md_.get(), md, &len);
    return share::hex_encode(std::string_view(reinterpret_cast<const char*>(md), len));
  }
  // Counts bytes still in the buffer too, so it gives the final size even when read before finish.
  int64_t bytes() const { return written_ + static_cast<int64_t>(buf_.size()); }

 private:
  void flush() {
    if (buf_.empty()) return;
    if (std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size()) {
      throw Error("cannot write the backup");
    }
    // The digest is fed only after a complete fwrite, so it covers exactly the bytes in the file.
    EVP_DigestUpdate(md_.get(), buf_.data(), buf_.size());
    written_ += static_cast<int64_t>(buf_.size());
    buf_.clear();
  }

  std::FILE* f_ = nullptr;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md_;
  std::string buf_;
  int64_t written_ = 0;
};

void write_cell(Sink& out, sqlite3_stmt* st, int col) {
  // Follows each cell's stored type, not the column's declared type: integers as decimal, floats
  // through the JSON dumper, text as a JSON string, blobs as {"base64": ...}, and NULL as null.
  switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
      out << std::to_string(sqlite3_column_int64(st, col));
      break;
    case SQLITE_FLOAT:
      out << dump(Json(sqlite3_column_double(st, col)));
      break;
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
      out << json_text(std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(st, col))));
      break;
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(st, col));
      const auto n = static_cast<size_t>(sqlite3_column_bytes(st, col));
      // A zero-length blob can come back as a null pointer; the empty literal keeps the view
      // valid, and it encodes to an empty string.
      out << "{\"base64\":\"" << base64_encode(std::string_view(p ? p : "", n)) << "\"}";
      break;
    }
    default:
      out << "null";
  }
}

void write_table(Conn& c, Sink& out, const std::string& table) {
  std::vector<std::string> columns;
  {
    Stmt st = c.prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
    st.bind(1, table);
    while (st.step()) {
      std::string name = st.text(0);
      if (!skipped_column(table, name)) columns.push_back(std::move(name));
    }
  }
  out << json_text(table) << ":{\"columns\":[";
  std::string select = "SELECT ";
  for (size_t i = 0; i < columns.size(); ++i) {
    out << (i ? "," : "") << json_text(columns[i]);
    select += (i ? ", " : "") + sql_identifier(columns[i]);
  }
  out << "],\"rows\":[";
  // When every column is skipped, the table gets an empty row list instead of a SELECT with no
  // columns.
  if (columns.empty()) {
    out << "]}";
    return;
  }
  select += " FROM " + sql_identifier(table);
  // The mail settings hold a sealed password: it stays on the server.
  if (table == "team_settings") select += " WHERE key <> 'delivery'";
  Stmt st = c.prepare(select);
  bool first = true;
  while (st.step()) {
    out << (first ? "[" : ",[");
    first = false;
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i) out << ",";
      // Result index i matches columns[i] because the SELECT names exactly those columns in that
      // order.
      write_cell(out, st.raw(), static_cast<int>(i));
    }
    out << "]";
  }
  out << "]}";
}

int64_t count_of(Conn& c, std::string_view sql) {
  Stmt st = c.prepare(sql);
  // Answers 0 when the query yields no row.
  return st.step() ? st.i64(0) : 0;
}

}  // namespace

BackupFile write_team_backup(const fs::path& db_path, const fs::path& dest, int64_t now_ms) {
  // The partial file sits next to the destination, so the final rename stays within one directory
  // and dest appears only once complete.
  const fs::path part = dest.string() + ".part";
  BackupFile result;
  try {
    auto conn = open_configured(db_path.string());
    // Counts and table rows are all read in this one transaction, so they describe the same
    // moment.
    Tx tx(*conn, Tx::kRead);
    Sink out(part);
    result.boards = count_of(*conn, "SELECT count(*) FROM boards WHERE deleted_at IS NULL");
    result.items = count_of(*conn,
                            "SELECT count(*) FROM items i JOIN boards b ON b.id = i.board_id"
                            " WHERE i.deleted_at IS NULL AND b.deleted_at IS NULL");
    out << "{\"format\":\"velora-team-backup\",\"version\":1,\"created_at\":"
        << std::to_string(now_ms) << ",\"counts\":{\"boards\":" << std::to_string(result.boards)
        << ",\"items\":" << std::to_string(result.items) << "},\"tables\":{";
    std::vector<std::string> tables;
    {
      // The ESCAPE makes the underscore literal, so only names beginning "sqlite_" are excluded.
      // Sorting by name keeps the table order stable between backups.
      Stmt st = conn->prepare(
          "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table'"
          " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
      while (st.step()) tables.push_back(st.text(0));
    }
    bool first = true;
    for (const auto& t : tables) {
      if (skipped_table(t)) continue;
      if (!first) out << ",";
      first = false;
      write_table(*conn, out, t);
    }
    out << "}}\n";
    // The size is taken before finish, since bytes() already includes the buffer that finish
    // flushes.
    result.bytes = out.bytes();
    result.sha256 = out.finish();
    tx.commit();
    std::error_code ec;
    // The rename runs only after finish has closed the file.
    fs::rename(part, dest, ec);
    if (ec) throw Error("cannot write the backup: " + ec.message());
  } catch (...) {
    std::error_code ec;
    fs::remove(part, ec);
    throw;
  }
  return result;
}

}  // namespace velora::team
