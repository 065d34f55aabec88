// Writing full backups, and the automatic schedule.
#include "portability/backup.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include "core/error.h"
#include "core/helpers.h"
#include "core/local_time.h"
#include "core/messages.h"
#include "portability/files_root.h"
#include "portability/path_rules.h"
#include "portability/unicode.h"

namespace velora::files {

namespace fs = std::filesystem;

namespace {

// 24 × 60 × 60 × 1000 milliseconds.
constexpr int64_t kDayMs = 86'400'000;

// A row read into its JSON member: integers as integers, reals as numbers (null when not
// finite), text as text.
Json column_json(const Stmt& st, int col) {
  // A non-finite real becomes null, since JSON has no NaN or infinity; NULL and blob columns also
  // come out as null.
  switch (sqlite3_column_type(st.raw(), col)) {
    case SQLITE_INTEGER:
      return st.i64(col);
    case SQLITE_FLOAT: {
      const double v = st.f64(col);
      return std::isfinite(v) ? Json(v) : Json(nullptr);
    }
    case SQLITE_TEXT:
      return st.text(col);
    default:
      return nullptr;
  }
}

// Every row of `sql` as a map of the named columns; a statement that cannot be prepared is an
// error, a row that cannot be read is left out.
SortedJson read_globals(Conn& c, std::string_view sql, const std::vector<std::string>& names) {
  Stmt st = c.prepare(sql);
  SortedJson out = SortedJson::array();
  for_each_row(st, [&](Stmt& s) {
    SortedJson row = SortedJson::object();
    for (size_t i = 0; i < names.size(); ++i) {
      // Each value is dumped and parsed again to carry it from Json into SortedJson. Columns are
      // named by position, so names must follow the SELECT's column order.
      row[names[i]] = SortedJson::parse(dump(column_json(s, static_cast<int>(i))));
    }
    out.push_back(std::move(row));
  });
  return out;
}

// A folder made for backups is the user's alone.
std::error_code make_private_folder(const fs::path& dir) {
  std::error_code ec;
  // An existing directory is returned as it is, with its permissions untouched; only a folder made
  // here is set to owner-only (0700).
  if (fs::is_directory(dir, ec)) return {};
  fs::create_directories(dir, ec);
  if (ec) return ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  return {};
}

// The backup is written inside a private scratch folder beside its destination and moved
// into place once complete: no one else can read it at any moment, and a failed backup
// leaves nothing behind.
class PrivateScratch {
 public:
  // mkdtemp replaces the X's with a unique suffix and makes the folder owner-only. On failure
  // path_ stays empty and errno holds the reason, which the caller reports. Placing the folder
  // beside the destination keeps the final rename on one filesystem.
  explicit PrivateScratch(const fs::path& dest) {
    const fs::path dir = dest.has_parent_path() ? dest.parent_path() : fs::path(".");
    std::string tmpl = (dir / ".velora-backup-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
  }
  // Removal takes everything left inside, such as board archives and an unfinished zip. After a
  // successful rename the zip is already gone from it.
  ~PrivateScratch() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// On overflow the result is pinned at the end it ran past. Subtracting a negative b can only
// overflow upward, giving max; a positive b can only overflow downward, giving min.
int64_t saturating_sub(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) {
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return r;
}

int64_t setting_number(Conn& c, std::string_view key, int64_t fallback) {
  const std::string text = get_setting(c, key);
  if (text.empty()) return fallback;
  errno = 0;
  char* end = nullptr;
  // The whole text must be a base-10 integer. "7 days" gives the fallback, and so does a value
  // past the long long range, which sets errno to ERANGE.
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0') return fallback;
  return v;
}

}  // namespace

int64_t system_clock_ms() {
  const auto d = std::chrono::system_clock::now().time_since_epoch();
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  // Times before the epoch are reported as 0.
  return ms < 0 ? 0 : ms;
}

// Characters that is_alphanumeric rejects, other than space, hyphen, dot and underscore, become
// underscores. A leading dot gets an underscore before it, and the stem is cut to 80 code points
// and loses trailing dots. Text that is not valid UTF-8 decodes to nothing; that, like a name of
// only dots or spaces, gives "project". For example, "Q3/Plan" gives "Q3_Plan.velora", and a
// second "Q3?Plan" then gives "Q3_Plan (2).velora".
std::string backup_entry_name(std::string_view board_name, std::set<std::string>& taken) {
  std::u32string chars;
  if (auto decoded = decode_utf8(board_name)) chars = *decoded;
  std::u32string mapped;
  for (char32_t ch : chars) {
    const bool keep = is_alphanumeric(ch) || ch == U' ' || ch == U'-' || ch == U'.' || ch == U'_';
    mapped.push_back(keep ? ch : U'_');
  }
  std::string stem = trim_white_space(encode_utf8(mapped));
  if (stem.find_first_not_of('.') == std::string::npos) {
    stem = "project";
  } else {
    if (stem.front() == '.') stem.insert(stem.begin(), '_');
    // stem was just encoded from decoded text, so decoding it again cannot fail.
    std::u32string cut = *decode_utf8(stem);
    if (cut.size() > 80) cut.resize(80);
    while (!cut.empty() && cut.back() == U'.') cut.pop_back();
    stem = trim_white_space(encode_utf8(cut));
    if (stem.empty()) stem = "project";
  }
  std::string name = stem + ".velora";
  // taken is shared across one backup's boards, so entry names stay unique within the archive.
  for (int n = 2; taken.count(name); ++n) name = stem + " (" + std::to_string(n) + ").velora";
  taken.insert(name);
  return name;
}

BackupCounts write_global_backup(Conn& c, const AppPaths& paths, const fs::path& dest,
                                 const Progress& progress) {
  if (dest.has_parent_path() && !fs::exists(dest.parent_path())) {
    if (auto ec = make_private_folder(dest.parent_path())) {
      throw Error("Cannot create backup folder: " + os_error_text(ec));
    }
  }
  // One read transaction: every board, note and programme comes from the same moment.
  c.exec("BEGIN");
  struct EndRead {
    Conn& c;
    ~EndRead() {
      try {
        c.exec("ROLLBACK");
      } catch (const Error&) {
      }
    }
  } end_read{c};

  std::vector<std::pair<std::string, std::string>> boards;
  {
    Stmt st = c.prepare("SELECT id,name FROM boards WHERE deleted_at IS NULL ORDER BY name");
    for_each_row(st, [&](Stmt& s) { boards.emplace_back(s.text(0), s.text(1)); });
  }
  const SortedJson notes = read_globals(
      c,
      "SELECT id,title,body,color,pinned,pos,reminder_at,reminder_fired,links,created_at,"
      "updated_at,deleted_at,repeat FROM notes",
      {"id", "title", "body", "color", "pinned", "pos", "reminder_at", "reminder_fired", "links",
       "created_at", "updated_at", "deleted_at", "repeat"});
  const SortedJson programmes =
      read_globals(c, "SELECT id,name,color,board_ids,pos,created_at,updated_at FROM programmes",
                   {"id", "name", "color", "board_ids", "pos", "created_at", "updated_at"});
  SortedJson settings = SortedJson::array();
  for (std::string_view key : kCarriedSettings) {
    const std::string value = get_setting(c, key);
    if (!value.empty()) settings.push_back({{"key", key}, {"value", value}});
  }
  // A store holding only settings counts as nothing to back up.
  if (boards.empty() && notes.empty() && programmes.empty()) {
    throw Error("There is nothing to back up yet.");
  }
  const fs::path root = ensure_files_root(paths);

  PrivateScratch scratch(dest);
  if (scratch.path().empty()) throw Error("Cannot create backup file: " + os_error_text(errno));
  const fs::path inner = scratch.path() / "backup.zip";
  auto created = ZipWriter::create(inner);
  if (auto* e = std::get_if<std::string>(&created)) throw Error("Cannot create backup file: " + *e);
  ZipWriter zip = std::get<ZipWriter>(std::move(created));

  // Each board's archive is made in the scratch folder and streamed in when the backup is
  // written, so no archive is ever held whole.
  BackupCounts counts;
  counts.total = static_cast<int64_t>(boards.size());
  std::set<std::string> taken;
  std::vector<StoredFile> archives;
  // A board that fails to export is logged and skipped: it stays in total but not in exported, and
  // the backup goes on. Only when every board fails is the whole backup refused.
  for (size_t i = 0; i < boards.size(); ++i) {
    const auto& [id, name] = boards[i];
    const std::string entry = backup_entry_name(name, taken);
    const fs::path temp = scratch.path() / ("velora-backup-" + std::to_string(i) + ".velora");
    try {
      export_project_archive(c, id, temp, root);
    } catch (const Error& e) {
      std::fprintf(stderr, "bulk backup: project '%s' could not be exported: %s\n", name.c_str(),
                   e.what());
      continue;
    }
    std::error_code ec;
    const uintmax_t size = fs::file_size(temp, ec);
    if (ec) continue;
    archives.push_back({entry, temp, size});
    ++counts.exported;
    // Export fills the first half of the progress: with four boards, finishing the second reports
    // 0.25. Skipped boards report nothing.
    if (progress) progress(0.5 * double(i + 1) / double(boards.size()));
  }
  if (counts.total > 0 && counts.exported == 0) {
    throw Error("No projects could be exported, so no backup was written.");
  }
  // Writing maps its own 0 to 1 onto 0.5 to 1.0.
  const Progress writing = [&progress](double done) {
    if (progress) progress(0.5 + 0.5 * done);
  };
  const auto parts = add_stored_files(zip, archives, inner, writing);

  counts.notes = static_cast<int64_t>(notes.size());
  counts.programmes = static_cast<int64_t>(programmes.size());
  SortedJson global;
  global["app_version"] = VELORA_VERSION;
  global["created_at"] = system_clock_ms();
  global["format"] = "velora-global-backup";
  global["notes"] = notes;
  global["programmes"] = programmes;
  global["settings"] = settings;
  global["version"] = 1;
  // The replace handler swaps invalid UTF-8 in stored text for a replacement character instead of
  // letting dump throw.
  const std::string global_text = global.dump(2, ' ', false, SortedJson::error_handler_t::replace);
  SortedJson manifest;
  manifest["created_at"] = system_clock_ms();
  manifest["format"] = "velora-full-backup";
  manifest["notes"] = counts.notes;
  manifest["programmes"] = counts.programmes;
  manifest["projects_exported"] = counts.exported;
  manifest["projects_total"] = counts.total;
  manifest["version"] = 1;
  const std::string manifest_text = manifest.dump(2);
  if (auto e = zip.add_bytes("global.json", global_text))
    throw Error("Backup archive error: " + *e);
  if (auto e = zip.add_bytes("manifest.json", manifest_text)) {
    throw Error("Backup archive error: " + *e);
  }
  if (auto e = zip.close()) throw Error("Could not finalise the backup: " + *e);
  std::error_code ec;
  // The zip is set to 0600 before rename puts it at dest, replacing any file already there. This
  // way dest never holds a half-written archive.
  fs::permissions(inner, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                  ec);
  if (ec || ::rename(inner.c_str(), dest.c_str()) != 0) {
    throw Error("Could not finalise the backup: " + os_error_text(ec ? ec.value() : errno));
  }
  if (progress) progress(1.0);
  return counts;
}

fs::path auto_backup_path(const AppPaths& paths, int64_t now) {
  if (paths.data_dir.empty()) {
    throw Error("Could not resolve the application data folder: " + std::string(msg::kUnknownPath));
  }
  const fs::path dir = paths.data_dir / "backups";
  if (auto ec = make_private_folder(dir)) {
    throw Error("Could not create the backup folder: " + os_error_text(ec));
  }
  // The name carries the local date and time to the second, with every field zero-padded.
  const LocalDateTime t = local_of(now);
  char name[64];
  std::snprintf(name, sizeof name, "Velora-Auto-Backup-%04lld%02d%02d-%02d%02d%02d.zip",
                static_cast<long long>(t.date.year), t.date.month, t.date.day, t.hour, t.minute,
                t.second);
  return dir / name;
}

Json check_auto_backup(Conn& c, const AppPaths& paths, int64_t now, const Progress& progress) {
  SortedJson out;
  if (get_setting(c, "auto_backup_enabled") != "true") {
    out["ran"] = false;
    out["reason"] = "disabled";
    return sorted(out);
  }
  // The interval is clamped to 1 through 365 days, and a missing or unreadable setting means 7. A
  // last time of 0, meaning never run, always counts as due.
  const int64_t days = std::clamp<int64_t>(setting_number(c, "auto_backup_days", 7), 1, 365);
  const int64_t last = setting_number(c, "last_auto_backup", 0);
  // Recorded under the same lock as the check: a second check for this due time sees it.
  if (last > 0 && saturating_sub(now, last) < days * kDayMs) {
    out["last_auto_backup"] = last;
    out["ran"] = false;
    out["reason"] = "not_due";
    return sorted(out);
  }
  const fs::path path = auto_backup_path(paths, now);
  // A failure records nothing, so the next check tries again.
  const BackupCounts counts = write_global_backup(c, paths, path, progress);
  set_setting(c, "last_auto_backup", std::to_string(now));
  // last_backup is set as well, so last_backup_check counts an automatic backup like any other.
  set_setting(c, "last_backup", std::to_string(now));
  out["at"] = now;
  out["exported"] = counts.exported;
  out["notes"] = counts.notes;
  out["path"] = path.string();
  out["programmes"] = counts.programmes;
  out["ran"] = true;
  out["total"] = counts.total;
  return sorted(out);
}

Json last_backup_check(Conn& c, int64_t now) {
  const int64_t last = setting_number(c, "last_backup", 0);
  SortedJson out;
  const bool never = last <= 0;
  // Days are whole and rounded down: 30.9 days since the last backup gives 30 and a reminder.
  // Never having backed up gives days -1 with should_remind true.
  const int64_t days = never ? -1 : saturating_sub(now, last) / kDayMs;
  out["days_since"] = days;
  out["last_backup_ms"] = never ? SortedJson(nullptr) : SortedJson(last);
  out["never"] = never;
  out["should_remind"] = never || days >= 30;
  return sorted(out);
}

}  // namespace velora::files
