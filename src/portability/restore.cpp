// Reading full backups back: inspecting one, and restoring its projects, notes and
// programmes next to what is there.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <tuple>

#include "core/clock.h"
#include "core/error.h"
#include "core/helpers.h"
#include "core/messages.h"
#include "portability/backup.h"
#include "portability/files_root.h"
#include "portability/json_rows.h"
#include "portability/path_rules.h"
#include "portability/zip_io.h"

namespace velora::files {

namespace fs = std::filesystem;

namespace {

using namespace rows;

// A project archive inside a backup holds no more than one import reads: its manifest, its
// data and its files, with room for their entries' headers.
constexpr uint64_t kMaxProjectEntry =
    kMaxManifestBytes + kMaxDataBytes + kMaxImportBytes + kMaxImportFiles * 1024;
// Its own entries are compressed already, so one that inflates to many times its stored size
// was not written by a backup. Small entries may inflate as they like.
constexpr uint64_t kMaxProjectRatio = 20;
constexpr uint64_t kRatioFloor = 1024 * 1024;

// The most a project entry may inflate to, or nullopt when its declared size is past it: the
// entries are measured before any is inflated, and one that holds more than it declared is
// cut off at its cap.
std::optional<uint64_t> project_entry_cap(const ZipReader& zip, int64_t index) {
  const auto declared = zip.declared_size(index);
  const auto stored = zip.compressed_size(index);
  if (!declared || !stored) return std::nullopt;
  const uint64_t by_ratio =
      *stored > kMaxProjectEntry / kMaxProjectRatio ? kMaxProjectEntry : *stored * kMaxProjectRatio;
  const uint64_t cap = std::min(kMaxProjectEntry, std::max(kRatioFloor, by_ratio));
  if (*declared > cap) return std::nullopt;
  return cap;
}

ZipReader open_backup(const fs::path& src) {
  auto file = open_regular_file(src);
  if (auto* e = std::get_if<std::error_code>(&file)) {
    throw Error("Cannot open that file: " + os_error_text(*e));
  }
  auto opened = ZipReader::open(src);
  if (std::holds_alternative<std::string>(opened)) {
    throw Error("That file is not a valid Velora backup (.zip) archive.");
  }
  return std::get<ZipReader>(std::move(opened));
}

bool is_project_entry(std::string_view name) {
  if (name.size() < 7) return false;
  std::string tail(name.substr(name.size() - 7));
  for (char& ch : tail) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return tail == ".velora";
}

std::string project_name(std::string_view entry) {
  const auto slash = entry.rfind('/');
  return trim_backup_extension(slash == std::string_view::npos ? entry : entry.substr(slash + 1));
}

std::optional<Json> read_json(const ZipReader& zip, std::string_view name) {
  const auto index = zip.find(name);
  if (!index) return std::nullopt;
  auto r = zip.read(*index, kMaxManifestBytes * 64);
  if (!std::holds_alternative<std::string>(r)) return std::nullopt;
  const std::string& text = std::get<std::string>(r);
  // Values are copied and written by recursion: nothing deeper than a command's arguments.
  if (text_deeper_than(text, kMaxJsonDepth)) throw Error(fill(msg::kEntryTooDeep, name));
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

bool row_exists(Conn& c, std::string_view count_sql, const std::string& id) {
  try {
    Stmt st = c.prepare(count_sql);
    st.bind(1, id);
    return st.step() && st.i64(0) > 0;
  } catch (const Error&) {
    return false;
  }
}

std::string row_id(const Json& row) {
  const Json& id = member(row, "id");
  return id.is_string() ? id.get<std::string>() : std::string();
}

// The ids of the listed rows that are there before anything is restored.
std::set<std::string> present_rows(Conn& c, const Json& list, std::string_view count_sql) {
  std::set<std::string> present;
  if (!list.is_array()) return present;
  for (const Json& row : list) {
    const std::string id = row_id(row);
    if (!id.empty() && row_exists(c, count_sql, id)) present.insert(id);
  }
  return present;
}

// Adds the rows whose id is not there yet; answers {restored, skipped}. A row that was not
// there before the restore but is now came back with its project, and counts as restored.
std::pair<int64_t, int64_t> restore_rows(Conn& c, const Json& list, std::string_view count_sql,
                                         const std::set<std::string>& present_before,
                                         const std::function<void(const Json&)>& insert) {
  int64_t restored = 0, skipped = 0;
  if (!list.is_array()) return {0, 0};
  for (const Json& row : list) {
    const std::string id = row_id(row);
    if (id.empty()) continue;
    if (row_exists(c, count_sql, id)) {
      ++(present_before.count(id) ? skipped : restored);
      continue;
    }
    try {
      insert(row);
      ++restored;
    } catch (const Error&) {
      ++skipped;
    }
  }
  return {restored, skipped};
}

// The notes' links and the programmes' board lists are JSON texts read back by recursion.
void check_global_depth(const Json& global) {
  for (const auto& [list, key] : {std::pair<std::string_view, std::string_view>{"notes", "links"},
                                  {"programmes", "board_ids"}}) {
    const Json& rows = member(global, list);
    if (!rows.is_array()) continue;
    for (const Json& row : rows) {
      const Json& v = member(row, key);
      if (v.is_string() && text_deeper_than(v.get_ref<const std::string&>(), kMaxJsonDepth)) {
        throw Error(fill(msg::kEntryTooDeep, "global.json"));
      }
    }
  }
}

}  // namespace

std::string trim_backup_extension(std::string_view name) {
  while (name.ends_with(".velora")) name.remove_suffix(7);
  return std::string(name);
}

Json inspect_backup(const fs::path& src) {
  const ZipReader zip = open_backup(src);
  SortedJson out;
  const auto manifest = read_json(zip, "manifest.json");
  out["manifest"] = manifest ? SortedJson::parse(dump(*manifest)) : SortedJson(nullptr);
  bool globals = false;
  std::vector<std::string> projects;
  for (int64_t i = 0; i < zip.count(); ++i) {
    const auto name = zip.name(i);
    if (!name) continue;
    std::string lower = *name;
    for (char& ch : lower) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    if (lower == "global.json") {
      globals = true;
    } else if (is_project_entry(*name)) {
      projects.push_back(project_name(*name));
    }
  }
  if (projects.empty() && !globals) {
    throw Error("That archive does not contain any Velora projects or notes.");
  }
  std::sort(projects.begin(), projects.end());
  out["has_globals"] = globals;
  out["project_count"] = projects.size();
  out["projects"] = projects;
  return sorted(out);
}

Json restore_backup(Conn& c, const fs::path& src, const fs::path& files_root,
                    const Progress& progress) {
  const ZipReader zip = open_backup(src);
  // Everything is checked before anything is written: the notes and programmes, and the size
  // of every project archive.
  const auto global = read_json(zip, "global.json");
  if (global) check_global_depth(*global);
  const int64_t n = zip.count();
  std::vector<uint64_t> caps(static_cast<size_t>(std::max<int64_t>(n, 0)), 0);
  for (int64_t i = 0; i < n; ++i) {
    const auto name = zip.name(i);
    if (!name || !is_project_entry(*name)) continue;
    const auto cap = project_entry_cap(zip, i);
    if (!cap) throw Error(fill(msg::kNestedArchiveTooLarge, project_name(*name)));
    caps[static_cast<size_t>(i)] = *cap;
  }
  // A project brings back the notes and programmes it belongs to, before the backup's own
  // lists are read: what was there before counts as left alone.
  static constexpr std::string_view kNoteCount = "SELECT COUNT(*) FROM notes WHERE id=?1";
  static constexpr std::string_view kProgrammeCount = "SELECT COUNT(*) FROM programmes WHERE id=?1";
  const bool has_lists = global && global->is_object();
  const std::set<std::string> notes_before =
      has_lists ? present_rows(c, member(*global, "notes"), kNoteCount) : std::set<std::string>{};
  const std::set<std::string> programmes_before =
      has_lists ? present_rows(c, member(*global, "programmes"), kProgrammeCount)
                : std::set<std::string>{};
  std::error_code ec;
  fs::create_directories(files_root, ec);
  const int64_t started = now_ms();
  int64_t projects_restored = 0;
  Json failed = Json::array();
  for (int64_t i = 0; i < n; ++i) {
    if (progress) progress(0.95 * double(i) / double(std::max<int64_t>(n, 1)));
    const auto name = zip.name(i);
    if (!name || !is_project_entry(*name)) continue;
    const std::string project = project_name(*name);
    const fs::path temp = files_root / ("velora-restore-" + std::to_string(started) + "-" +
                                        std::to_string(i) + ".velora");
    // The entry is streamed to its own new file, never held whole.
    auto created = create_file_beneath(files_root, temp.filename(), 0600);
    if (std::holds_alternative<std::error_code>(created)) {
      failed.push_back(project);
      continue;
    }
    Fd fd = std::get<Fd>(std::move(created));
    bool write_failed = false;
    auto r = zip.stream(i, caps[static_cast<size_t>(i)], [&](std::string_view piece) {
      write_failed = static_cast<bool>(write_all(fd.get(), piece));
      return !write_failed;
    });
    ::close(fd.release());
    struct Unlink {
      const fs::path& p;
      ~Unlink() { ::unlink(p.c_str()); }
    } unlink_temp{temp};
    if (std::holds_alternative<ZipReader::Failure>(r) || std::get<uint64_t>(r) == 0) {
      failed.push_back(project);
      continue;
    }
    // Its own savepoint: a project that fails leaves no rows and no files behind.
    ImportedFiles written;
    try {
      c.exec("SAVEPOINT restore_project");
      std::string id;
      try {
        id = import_project_archive(c, temp, files_root, written);
        const std::string current =
            try_scalar<std::string>(c, "SELECT name FROM boards WHERE id=?1", id).value_or("");
        // Only the suffix this import added is renamed.
        std::string renamed = current;
        if (renamed.ends_with(" (imported)")) renamed.resize(renamed.size() - 11);
        try {
          c.execute("UPDATE boards SET name=?2 WHERE id=?1", id, renamed + " (Restored)");
        } catch (const Error&) {
        }
        c.exec("RELEASE restore_project");
      } catch (...) {
        c.exec("ROLLBACK TO restore_project");
        c.exec("RELEASE restore_project");
        throw;
      }
      written.keep();
      ++projects_restored;
    } catch (const Error& e) {
      std::fprintf(stderr, "restore: project '%s' failed: %s\n", project.c_str(), e.what());
      failed.push_back(project);
    }
  }

  int64_t notes_restored = 0, notes_skipped = 0, programmes_restored = 0, programmes_skipped = 0;
  if (has_lists) {
    const int64_t now = now_ms();
    std::tie(notes_restored, notes_skipped) =
        restore_rows(c, member(*global, "notes"), kNoteCount, notes_before, [&](const Json& n) {
          c.execute(
              "INSERT INTO notes(id,title,body,color,pinned,pos,reminder_at,reminder_fired,links,"
              "created_at,updated_at,deleted_at,repeat)VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,"
              "?12,?13)",
              text_or(n, "id", ""), text_or(n, "title", ""), text_or(n, "body", ""),
              text_or(n, "color", ""), integer(n, "pinned").value_or(0), number_or(n, "pos", 0.0),
              integer(n, "reminder_at"), integer(n, "reminder_fired").value_or(0),
              text_or(n, "links", "[]"), integer(n, "created_at").value_or(now),
              integer(n, "updated_at").value_or(now), integer(n, "deleted_at"),
              text_or(n, "repeat", ""));
        });
    std::tie(programmes_restored, programmes_skipped) = restore_rows(
        c, member(*global, "programmes"), kProgrammeCount, programmes_before, [&](const Json& p) {
          c.execute(
              "INSERT INTO programmes(id,name,color,board_ids,pos,created_at,updated_at)VALUES(?1,"
              "?2,?3,?4,?5,?6,?7)",
              text_or(p, "id", ""), text_or(p, "name", "Programme"), text_or(p, "color", ""),
              text_or(p, "board_ids", "[]"), number_or(p, "pos", 0.0),
              integer(p, "created_at").value_or(now), integer(p, "updated_at").value_or(now));
        });
    // What is set here already stays: a restore adds beside what is there.
    const Json& settings = member(*global, "settings");
    for (const Json& s : settings.is_array() ? settings : Json::array()) {
      const std::string key = text_or(s, "key", "");
      if (std::find(kCarriedSettings.begin(), kCarriedSettings.end(), key) ==
          kCarriedSettings.end()) {
        continue;
      }
      c.execute(
          "INSERT INTO settings(key,value) VALUES (?1,?2) ON CONFLICT(key) DO UPDATE SET "
          "value=excluded.value WHERE settings.value=''",
          key, text_or(s, "value", ""));
    }
  }
  if (progress) progress(1.0);
  if (projects_restored == 0 && notes_restored == 0 && programmes_restored == 0) {
    throw Error("Nothing could be restored from that archive.");
  }
  SortedJson out;
  out["notes_restored"] = notes_restored;
  out["notes_skipped"] = notes_skipped;
  out["programmes_restored"] = programmes_restored;
  out["programmes_skipped"] = programmes_skipped;
  out["projects_failed"] = SortedJson::parse(dump(failed));
  out["projects_restored"] = projects_restored;
  return sorted(out);
}

}  // namespace velora::files
