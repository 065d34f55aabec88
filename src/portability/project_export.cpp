// Writing a board into a single-project archive.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <set>
#include <unordered_set>

#include "core/clock.h"
#include "core/error.h"
#include "core/json_writer.h"
#include "core/messages.h"
#include "portability/path_rules.h"
#include "portability/project_archive.h"
#include "portability/project_folders.h"
#include "portability/zip_io.h"

namespace velora::files {

namespace fs = std::filesystem;

namespace {

// The board's own rows, each with its columns in the order selected.
struct ListQuery {
  std::string_view key;
  std::string_view sql;
  std::vector<std::string> names;
};

const std::vector<ListQuery>& list_queries() {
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
const std::vector<std::string> kBoardNames = {
    "id", "name", "icon", "color", "kind", "description", "created_at", "updated_at", "archived"};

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
  std::vector<size_t> order(names.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
  const bool readable = sqlite3_column_count(st.raw()) >= static_cast<int>(names.size());
  w.begin_array();
  for (;;) {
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
    if (each) each(st);
  }
  w.end_array();
}

void add_cell_rels(std::string_view value, std::vector<std::string>& rels) {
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

// Where a stored file of this `rel` lies: directly under the root, else in its board's project
// folder (active, then archived); nullopt when it is not there or leads outside the root.
std::optional<fs::path> locate_stored_file(const fs::path& root, const SortedJson& registry,
                                           const fs::path& accepted) {
  std::error_code ec;
  fs::path located = root / accepted;
  if (!fs::exists(fs::symlink_status(located, ec))) {
    auto it = accepted.begin();
    const std::string board = it->string();
    fs::path rest;
    for (++it; it != accepted.end(); ++it) rest /= *it;
    const auto reg = registry.find(board);
    if (rest.empty() || reg == registry.end() || !reg->is_string() ||
        !is_plain_folder_name(reg->get<std::string>())) {
      return std::nullopt;
    }
    const std::string folder = reg->get<std::string>();
    located = root / folder / "files" / rest;
    if (!fs::exists(fs::symlink_status(located, ec))) {
      located = root / kArchivedProjects / folder / "files" / rest;
    }
  }
  if (!path_within(root, located) || !resolves_within(root, located)) return std::nullopt;
  if (!fs::is_regular_file(located, ec)) return std::nullopt;
  if (::access(located.c_str(), R_OK) != 0) return std::nullopt;
  return located;
}

SortedJson read_registry(const fs::path& root) {
  FILE* f = std::fopen((root / ".projects.json").c_str(), "rb");
  if (!f) return SortedJson::object();
  std::string text;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  SortedJson j = SortedJson::parse(text, nullptr, false);
  return j.is_object() ? j : SortedJson::object();
}

}  // namespace

uint64_t fnv1a64(std::string_view bytes) {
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
  write_rows(w, c, sql, board_id, names, {});
  return Json::parse(w.text());
}

ProjectData build_project_data(Conn& c, std::string_view board_id) {
  ProjectData out;
  const Json board = query_rows_as_json(c, kBoardSql, board_id, kBoardNames);
  if (board.empty()) throw Error(std::string(msg::kArchiveBoardNotFound));
  out.board = board[0];

  std::unordered_set<std::string> file_columns;
  {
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
    w.key(q.key);
    std::function<void(Stmt&)> each;
    if (q.key == "files") {
      each = [&](Stmt& s) {
        if (sqlite3_column_type(s.raw(), 5) == SQLITE_TEXT) record_rels.push_back(s.text(5));
      };
    } else if (q.key == "cells" && !file_columns.empty()) {
      each = [&](Stmt& s) {
        if (sqlite3_column_type(s.raw(), 2) == SQLITE_TEXT && file_columns.count(s.text(1))) {
          add_cell_rels(s.text(2), cell_rels);
        }
      };
    }
    write_rows(w, c, q.sql, board_id, q.names, each);
  }
  w.end_object();
  out.json = std::move(w.text());
  std::set<std::string> seen;
  for (auto* list : {&record_rels, &cell_rels}) {
    for (std::string& rel : *list) {
      if (seen.insert(rel).second) out.rels.push_back(std::move(rel));
    }
  }
  return out;
}

std::string export_project_archive(Conn& c, std::string_view board_id, const fs::path& dest,
                                   const fs::path& files_root, const Progress& progress) {
  const ProjectData data = build_project_data(c, board_id);
  char checksum[17];
  std::snprintf(checksum, sizeof checksum, "%016llx",
                static_cast<unsigned long long>(fnv1a64(data.json)));
  SortedJson manifest;
  manifest["app"] = "Velora";
  manifest["appVersion"] = VELORA_VERSION;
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
  const fs::path root = fs::canonical(files_root, ec);
  const SortedJson registry = ec ? SortedJson::object() : read_registry(root);
  std::set<std::string> names;
  for (const std::string& rel : data.rels) {
    if (ec) break;
    const auto accepted = sanitize_entry_path(rel);
    if (!accepted) continue;
    const auto located = locate_stored_file(root, registry, *accepted);
    if (!located) continue;
    const std::string name = "files/" + to_forward_slashes(accepted->generic_string());
    if (!names.insert(name).second) continue;
    if (auto e = zip.add_file(name, *located)) throw Error(*e);
  }
  if (progress) zip.on_progress(progress);
  if (auto e = zip.close()) throw Error(*e);
  return dest.string();
}

}  // namespace velora::files
