// Writing a board into a single-project archive.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>
#include <unordered_set>

#include "core/clock.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/json_writer.h"
#include "core/messages.h"
#include "portability/path_rules.h"
#include "portability/project_archive.h"
#include "portability/project_extras.h"
#include "portability/project_folders.h"
#include "portability/zip_io.h"

namespace velora::files {

namespace fs = std::filesystem;

namespace {

// The board's own rows, each with its columns in the order selected.
struct ListQuery {
  // The member name this list is written under in data.json; the order of the entries in
  // `list_queries` follows these keys.
  std::string_view key;
  // Takes exactly one parameter, ?1, which `write_rows` binds to the board id.
  std::string_view sql;
  // Column names in the order the SELECT returns them: the index of a name is the column it is
  // read from, whatever order the names are written in.
  std::vector<std::string> names;
};

const std::vector<ListQuery>& list_queries() {
  // Kept in byte order of key so that `build_project_data`, writing them in turn and slipping
  // "board" and the project extras in between, produces an object with sorted keys. The people
  // query uses ?1 only so that the single bind has a parameter to fill: ?1=?1 holds for a bound
  // text value, so every person is listed.
  static const std::vector<ListQuery> q = {
      {"automations",
       "SELECT id,board_id,name,trigger,conditions,actions,enabled FROM automations WHERE "
       "board_id=?1",
       {"id", "board_id", "name", "trigger", "conditions", "actions", "enabled"}},
      {"cells",
       "SELECT item_id,column_id,value FROM cells WHERE item_id IN (SELECT id FROM items WHERE "
       "board_id=?1)",
       {"item_id", "column_id", "value"}},
      {"columns",
       "SELECT id,board_id,title,type,settings,pos,width,hidden FROM columns_ WHERE board_id=?1 "
       "ORDER BY pos",
       {"id", "board_id", "title", "type", "settings", "pos", "width", "hidden"}},
      {"deps",
       "SELECT id,pred_id,succ_id,type,lag FROM deps WHERE pred_id IN (SELECT id FROM items "
       "WHERE board_id=?1)",
       {"id", "pred_id", "succ_id", "type", "lag"}},
      {"files",
       "SELECT id,board_id,item_id,update_id,name,rel_path,bytes,mime,added_at FROM files_ "
       "WHERE board_id=?1",
       {"id", "board_id", "item_id", "update_id", "name", "rel_path", "bytes", "mime", "added_at"}},
      {"groups",
       "SELECT id,board_id,title,color,pos,collapsed FROM groups_ WHERE board_id=?1 ORDER BY pos",
       {"id", "board_id", "title", "color", "pos", "collapsed"}},
      {"items",
       "SELECT id,board_id,group_id,parent_id,name,pos,created_at,updated_at,deleted_at FROM "
       "items WHERE board_id=?1",
       {"id", "board_id", "group_id", "parent_id", "name", "pos", "created_at", "updated_at",
        "deleted_at"}},
      {"people",
       "SELECT id,name,email,avatar,color,tz,capacity_hours FROM people WHERE ?1=?1",
       {"id", "name", "email", "avatar", "color", "tz", "capacity_hours"}},
      {"updates",
       "SELECT id,item_id,parent_id,author,body,created_at FROM updates_ WHERE item_id IN "
       "(SELECT id FROM items WHERE board_id=?1)",
       {"id", "item_id", "parent_id", "author", "body", "created_at"}},
      {"views",
       "SELECT id,board_id,name,kind,config,pos FROM views_ WHERE board_id=?1",
       {"id", "board_id", "name", "kind", "config", "pos"}},
  };
  return q;
}

constexpr std::string_view kBoardSql =
    "SELECT id,name,icon,color,kind,description,created_at,updated_at,archived FROM boards WHERE "
    "id=?1";
// Must match the columns of `kBoardSql` one for one and in the same order, since column i is read
// under name i.
const std::vector<std::string> kBoardNames = {
    "id", "name", "icon", "color", "kind", "description", "created_at", "updated_at", "archived"};

// Maps SQLite's storage class to JSON. Infinite or NaN doubles become null because JSON has no
// spelling for them. Blobs and NULL also fall to null.
void write_value(JsonWriter& w, sqlite3_stmt* st, int col) {
  switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
      w.i64(sqlite3_column_int64(st, col));
      break;
    case SQLITE_FLOAT: {
      const double v = sqlite3_column_double(st, col);
      if (std::isfinite(v)) {
        w.f64(v);
      } else {
        w.null();
      }
      break;
    }
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
      // The byte count is taken after `sqlite3_column_text`, so it counts the text just returned,
      // and the view keeps any embedded NUL bytes.
      w.string(std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(st, col))));
      break;
    }
    default:
      w.null();
  }
}

// Writes the rows as a list; `each` sees every written row's statement.
void write_rows(JsonWriter& w, Conn& c, std::string_view sql, std::string_view board_id,
                const std::vector<std::string>& names, const std::function<void(Stmt&)>& each) {
  Stmt st = c.prepare(sql);
  st.bind(1, board_id);
  // Sorts column indexes by name so each object's keys come out in byte order while `i` still
  // selects the column. Example: names {"id","board_id","name"} give order {1,0,2}, written as
  // board_id, id, name.
  std::vector<size_t> order(names.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
  // When the statement yields fewer columns than names, rows are still stepped but none is written
  // and `each` is not called, so the list stays [].
  const bool readable = sqlite3_column_count(st.raw()) >= static_cast<int>(names.size());
  w.begin_array();
  for (;;) {
    // A failing step ends the list with the rows already written instead of failing the whole
    // export.
    try {
      if (!st.step()) break;
    } catch (const Error&) {
      break;
    }
    if (!readable) continue;
    w.begin_object();
    for (size_t i : order) {
      w.key(names[i]);
      write_value(w, st.raw(), static_cast<int>(i));
    }
    w.end_object();
    // Runs after the row's object is closed, so callbacks see only rows that were written.
    if (each) each(st);
  }
  w.end_array();
}

// Where a stored file of this `rel` lies: directly under the root, else in its board's project
// folder (active, then archived); nullopt when it is not there or lies outside the store.
std::optional<fs::path> locate_stored_file(const fs::path& root, const SortedJson& registry,
                                           const fs::path& accepted) {
  std::error_code ec;
  fs::path located = root / accepted;
  // First looks for the file directly under the root. `symlink_status` keeps a link, even a
  // dangling one, from being followed at this step.
  if (!fs::exists(fs::symlink_status(located, ec))) {
    // Otherwise the first component is taken as the board id and the rest as the path inside that
    // board's files folder. Example: "b1/x/a.pdf" gives board "b1" and rest "x/a.pdf", looked up
    // at root/<folder>/files/x/a.pdf.
    auto it = accepted.begin();
    const std::string board = it->string();
    fs::path rest;
    for (++it; it != accepted.end(); ++it) rest /= *it;
    const auto reg = registry.find(board);
    // Gives up when the rel has only one component, the registry does not know the board, or its
    // folder entry is not a plain folder name.
    if (rest.empty() || reg == registry.end() || !reg->is_string() ||
        !is_plain_folder_name(reg->get<std::string>())) {
      return std::nullopt;
    }
    const std::string folder = reg->get<std::string>();
    located = root / folder / "files" / rest;
    if (!fs::exists(fs::symlink_status(located, ec))) {
      // Whether this archived location exists is not checked here; the regular-file test below
      // refuses it when it is missing.
      located = root / kArchivedProjects / folder / "files" / rest;
    }
  }
  // Requires both lexical containment and containment in the store after links are resolved.
  if (!path_within(root, located) || !inside_store(root, registry, located)) return std::nullopt;
  if (!fs::is_regular_file(located, ec)) return std::nullopt;
  // The file must also be readable by this process, so that adding it to the archive does not fail
  // later.
  if (::access(located.c_str(), R_OK) != 0) return std::nullopt;
  return located;
}

// Any failure to read or parse gives an empty registry. Only files lying directly under the root
// can then be located.
SortedJson read_registry(const fs::path& root) {
  FILE* f = std::fopen((root / ".projects.json").c_str(), "rb");
  if (!f) return SortedJson::object();
  std::string text;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  // The nesting depth is checked before parsing.
  if (text_deeper_than(text, kMaxJsonDepth)) return SortedJson::object();
  // The parse does not throw on bad text; its result fails `is_object` and is replaced by an empty
  // object.
  SortedJson j = SortedJson::parse(text, nullptr, false);
  return j.is_object() ? j : SortedJson::object();
}

// Compressing is the slow part of an export: large sets of files are deflated on several
// threads into part archives beside the destination, whose entries are then copied into the
// archive as they stand. The parts are removed in every case.
constexpr uintmax_t kParallelBytes = 8 * 1024 * 1024;

class PartFiles {
 public:
  ~PartFiles() {
    // Removal failures are ignored. Readers opened on the parts keep their data after the unlink.
    for (const fs::path& p : paths) ::unlink(p.c_str());
  }
  std::vector<fs::path> paths;
};

}  // namespace

std::vector<ZipReader> add_stored_files(ZipWriter& zip, const std::vector<StoredFile>& stored,
                                        const fs::path& dest, const Progress& progress) {
  uintmax_t total = 0;
  for (const StoredFile& f : stored) total += f.size;
  // Uses at most one part per file and from one to four threads. `hardware_concurrency` may answer
  // 0, which the clamp raises to 1. Example: 8 threads and 3 files give 3 parts.
  const size_t parts = std::min<size_t>(
      stored.size(), std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4));
  // Below `kParallelBytes` in total, or with a single part, every file goes straight into the
  // archive, which reports progress on its own.
  if (total < kParallelBytes || parts < 2) {
    for (const StoredFile& f : stored) {
      if (auto e = zip.add_file(f.name, f.path)) throw Error(*e);
    }
    if (progress) zip.on_progress(progress);
    return {};
  }
  // Largest first, each to the lightest part.
  std::vector<size_t> order(stored.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return stored[a].size > stored[b].size; });
  std::vector<std::vector<size_t>> groups(parts);
  std::vector<uintmax_t> load(parts, 0);
  for (size_t i : order) {
    // `min_element` picks the first of equally light parts. Example: sizes 9,5,4,3 on two parts go
    // 9→0, 5→1, 4→1, then 3→0, giving loads 12 and 9.
    const size_t k = static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    groups[k].push_back(i);
    load[k] += stored[i].size;
  }
  PartFiles part_files;
  // Parts sit beside the destination, so they are on the same file system. The leading dot and
  // random suffix keep two exports to one destination apart, e.g. ".b.velora.<hex>-0.part".
  const fs::path dir = dest.has_parent_path() ? dest.parent_path() : fs::path(".");
  const std::string stem = "." + dest.filename().string() + "." + random_hex(6);
  for (size_t k = 0; k < parts; ++k) {
    part_files.paths.push_back(dir / (stem + "-" + std::to_string(k) + ".part"));
  }
  // `mu` guards `shares`, `reported` and the calls to `progress`. Each `errors[k]` is written only
  // by worker k and read only after all workers are joined.
  std::mutex mu;
  std::vector<double> shares(parts, 0.0);
  double reported = -1;
  std::vector<std::optional<std::string>> errors(parts);
  {
    // `jthread` joins when this block ends, so every worker has finished before `errors` is
    // examined.
    std::vector<std::jthread> workers;
    for (size_t k = 0; k < parts; ++k) {
      workers.emplace_back([&, k] {
        auto created = ZipWriter::create(part_files.paths[k]);
        if (auto* e = std::get_if<std::string>(&created)) {
          errors[k] = *e;
          return;
        }
        ZipWriter part = std::get<ZipWriter>(std::move(created));
        for (size_t i : groups[k]) {
          // Stores the part's first failure and stops; an empty optional lets the loop go on.
          if ((errors[k] = part.add_file(stored[i].name, stored[i].path))) return;
        }
        if (progress) {
          // Weighs each part's share by its byte load and scales the sum to 0.9, reporting only
          // after a rise of at least 0.01. Example: loads 6 and 2 MiB, part 0 half done, part 1
          // not started: 0.9·3/8 = 0.3375. The initial -1 makes the first call report.
          part.on_progress([&, k](double done) {
            std::lock_guard lk(mu);
            shares[k] = done;
            double sum = 0;
            for (size_t j = 0; j < parts; ++j) sum += shares[j] * double(load[j]);
            const double now = 0.9 * sum / double(total);
            if (now - reported >= 0.01) {
              reported = now;
              progress(now);
            }
          });
        }
        errors[k] = part.close();
      });
    }
  }
  // The first failing part's text is thrown. `part_files` then removes every part as the stack
  // unwinds.
  for (const auto& e : errors) {
    if (e) throw Error(*e);
  }
  std::vector<ZipReader> readers;
  for (size_t k = 0; k < parts; ++k) {
    auto opened = ZipReader::open(part_files.paths[k]);
    if (auto* e = std::get_if<std::string>(&opened)) throw Error(*e);
    readers.push_back(std::get<ZipReader>(std::move(opened)));
    for (size_t j = 0; j < groups[k].size(); ++j) {
      // Entry j of part k is the j-th file of `groups[k]`, because the worker added them in that
      // order, so the compressed data is copied under its own name.
      if (auto e = zip.add_compressed(stored[groups[k][j]].name, readers.back(),
                                      static_cast<int64_t>(j))) {
        throw Error(*e);
      }
    }
  }
  // The final archive's own progress fills the last tenth.
  if (progress) zip.on_progress([&progress](double done) { progress(0.9 + 0.1 * done); });
  // The readers must outlive `zip.close()`, since the copied entries are read from them then.
  return readers;
}

namespace {}  // namespace

void add_cell_rels(std::string_view value, std::vector<std::string>& rels) {
  // Text that is not a JSON object, or has no "files" array, adds nothing. Array members without a
  // string "rel" are skipped.
  const Json v = parse_or_null(value);
  if (!v.is_object()) return;
  const auto it = v.find("files");
  if (it == v.end() || !it->is_array()) return;
  for (const Json& f : *it) {
    if (f.is_object() && f.contains("rel") && f["rel"].is_string()) {
      rels.push_back(f["rel"].get<std::string>());
    }
  }
}

uint64_t fnv1a64(std::string_view bytes) {
  // The FNV-1a 64-bit offset basis and prime. Each byte is taken unsigned so that high bytes do
  // not sign-extend into the xor.
  uint64_t h = 0xcbf29ce484222325ull;
  for (char ch : bytes) {
    h ^= static_cast<unsigned char>(ch);
    h *= 0x100000001b3ull;
  }
  return h;
}

Json query_rows_as_json(Conn& c, std::string_view sql, std::string_view board_id,
                        const std::vector<std::string>& names) {
  JsonWriter w;
  // Writes the rows as text and parses them back, so the members come out in the same byte order
  // as in data.json.
  write_rows(w, c, sql, board_id, names, {});
  return Json::parse(w.text());
}

ProjectData build_project_data(Conn& c, std::string_view board_id) {
  ProjectData out;
  const Json board = query_rows_as_json(c, kBoardSql, board_id, kBoardNames);
  // An empty list means no board has this id.
  if (board.empty()) throw Error(std::string(msg::kArchiveBoardNotFound));
  out.board = board[0];

  std::unordered_set<std::string> file_columns;
  {
    // Only cells of `files`-type columns are searched for stored-file rels.
    Stmt st = c.prepare("SELECT id FROM columns_ WHERE board_id=?1 AND type='files'");
    st.bind(1, board_id);
    for_each_row(st, [&](Stmt& s) { file_columns.insert(s.text(0)); });
  }
  std::vector<std::string> record_rels;
  std::vector<std::string> cell_rels;
  JsonWriter w;
  w.begin_object();
  for (const ListQuery& q : list_queries()) {
    if (q.key == "board") continue;
    if (q.key == "cells") {
      // "board" sorts between "automations" and "cells".
      w.key("board");
      w.raw(dump(out.board));
    }
    if (q.key == "updates") {
      // "project" sorts between "people" and "updates".
      w.key(kProjectExtrasKey);
      w.raw(project_extras_json(c, board_id));
    }
    w.key(q.key);
    std::function<void(Stmt&)> each;
    if (q.key == "files") {
      each = [&](Stmt& s) {
        // Column 5 is rel_path; a NULL or non-text value records nothing.
        if (sqlite3_column_type(s.raw(), 5) == SQLITE_TEXT) record_rels.push_back(s.text(5));
      };
    } else if (q.key == "views") {
      each = [&](Stmt& s) {
        // Column 4 is the view's config.
        if (sqlite3_column_type(s.raw(), 4) == SQLITE_TEXT)
          add_view_config_rels(s.text(4), cell_rels);
      };
    } else if (q.key == "cells" && !file_columns.empty()) {
      each = [&](Stmt& s) {
        // Column 1 is column_id and column 2 is value; only cells of files columns are parsed.
        if (sqlite3_column_type(s.raw(), 2) == SQLITE_TEXT && file_columns.count(s.text(1))) {
          add_cell_rels(s.text(2), cell_rels);
        }
      };
    }
    write_rows(w, c, q.sql, board_id, q.names, each);
  }
  w.end_object();
  out.json = std::move(w.text());
  // The saved lists' rels join the cell rels, after everything gathered from the lists.
  add_saved_list_rels(c, board_id, cell_rels);
  // Duplicates are dropped, keeping the first occurrence, so file-record rels come before those
  // only cells, views or saved lists name.
  std::set<std::string> seen;
  for (auto* list : {&record_rels, &cell_rels}) {
    for (std::string& rel : *list) {
      if (seen.insert(rel).second) out.rels.push_back(std::move(rel));
    }
  }
  return out;
}

ProjectData read_project_data(Conn& c, std::string_view board_id) {
  // A savepoint opens a read transaction of its own, or nests in the caller's (the full
  // backup's): either way every list comes from one moment, while others commit.
  c.exec("SAVEPOINT project_read");
  // Releasing in a destructor ends the savepoint even when the build throws. A failing release is
  // swallowed, because a destructor must not throw.
  struct EndRead {
    Conn& c;
    ~EndRead() {
      try {
        c.exec("RELEASE project_read");
      } catch (const Error&) {
      }
    }
  } end_read{c};
  return build_project_data(c, board_id);
}

std::string export_project_archive(Conn& c, std::string_view board_id, const fs::path& dest,
                                   const fs::path& files_root, const Progress& progress) {
  const ProjectData data = read_project_data(c, board_id);
  // Sixteen hex digits and the terminating NUL.
  char checksum[17];
  std::snprintf(checksum, sizeof checksum, "%016llx",
                static_cast<unsigned long long>(fnv1a64(data.json)));
  SortedJson manifest;
  manifest["app"] = "Velora";
  manifest["appVersion"] = VELORA_VERSION;
  // The name is carried over by dumping the Json value and parsing it into the sorted type; a
  // board without a name gets null.
  manifest["boardName"] = data.board.contains("name") ? SortedJson::parse(dump(data.board["name"]))
                                                      : SortedJson(nullptr);
  manifest["checksum"] = checksum;
  manifest["exported"] = now_ms();
  manifest["format"] = "velora";
  manifest["schemaVersion"] = 1;
  const std::string manifest_text =
      manifest.dump(2, ' ', false, SortedJson::error_handler_t::replace);

  auto created = ZipWriter::create(dest);
  if (auto* e = std::get_if<std::string>(&created)) throw Error(*e);
  ZipWriter zip = std::get<ZipWriter>(std::move(created));
  if (auto e = zip.add_bytes("manifest.json", manifest_text)) throw Error(*e);
  if (auto e = zip.add_bytes("data.json", data.json)) throw Error(*e);

  std::error_code ec;
  // When the files root cannot be resolved, `ec` stays set and the loop below adds nothing. The
  // archive then holds only manifest.json and data.json.
  const fs::path root = fs::canonical(files_root, ec);
  const SortedJson registry = ec ? SortedJson::object() : read_registry(root);
  std::vector<StoredFile> stored;
  std::set<std::string> names;
  for (const std::string& rel : data.rels) {
    if (ec) break;
    const auto accepted = sanitize_entry_path(rel);
    // Rels that would escape the root, or are otherwise refused, are left out silently, as are
    // files that cannot be located.
    if (!accepted) continue;
    const auto located = locate_stored_file(root, registry, *accepted);
    if (!located) continue;
    std::string name = "files/" + to_forward_slashes(accepted->generic_string());
    // Two rels that map to the same entry name keep only the first.
    if (!names.insert(name).second) continue;
    std::error_code size_ec;
    // A size that cannot be read counts as 0; sizes only steer the choice and balancing of parts.
    const uintmax_t size = fs::file_size(*located, size_ec);
    stored.push_back({std::move(name), *located, size_ec ? 0 : size});
  }
  // `parts` is kept alive across `close`, as `add_stored_files` requires.
  const std::vector<ZipReader> parts = add_stored_files(zip, stored, dest, progress);
  if (auto e = zip.close()) throw Error(*e);
  return dest.string();
}

}  // namespace velora::files
