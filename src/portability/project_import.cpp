// Reading a single-project archive back as a new board.
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "core/clock.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/messages.h"
#include "core/search_index.h"
#include "portability/files_root.h"
#include "portability/json_rows.h"
#include "portability/path_rules.h"
#include "portability/project_archive.h"
#include "portability/project_extras.h"
#include "portability/unicode.h"
#include "portability/zip_io.h"

namespace velora::files {

namespace fs = std::filesystem;

namespace {

using namespace rows;

constexpr std::string_view kClipboard = "\xF0\x9F\x93\x8B";  // U+1F4CB

class IdMap {
 public:
  const std::string& operator()(const std::string& old) {
    auto [it, fresh] = map_.try_emplace(old);
    if (fresh) it->second = new_id();
    return it->second;
  }
  std::optional<std::string> find(const std::string& old) const {
    const auto it = map_.find(old);
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::unordered_map<std::string, std::string> map_;
};

// Where the JSON reader stopped, as "line L, column C", counting characters. `byte` is its
// one-based count of bytes read, one past the end when the text ended too soon.
std::string json_fault_place(std::string_view text, size_t byte) {
  const size_t end = std::min(byte > 0 ? byte : 1, text.size());
  const std::string_view read = text.substr(0, end);
  const size_t newline = read.rfind('\n');
  const size_t line = 1 + static_cast<size_t>(std::count(read.begin(), read.end(), '\n'));
  const std::string_view current =
      newline == std::string_view::npos ? read : read.substr(newline + 1);
  // UTF-8 continuation bytes do not start a character.
  size_t column = static_cast<size_t>(std::count_if(current.begin(), current.end(), [](char ch) {
    return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  }));
  if (byte > text.size()) column += byte - text.size();
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string id_text(const Json& row, std::string_view key) { return text_or(row, key, ""); }
int64_t integer_or(const Json& row, std::string_view key, int64_t def) {
  return integer(row, key).value_or(def);
}

// One row of the cells list, taken out of the document while it is parsed: a board's cells
// far outnumber its other rows, and as plain strings they take a fraction of the memory.
struct CellRow {
  std::string item_id;
  std::string column_id;
  std::string value;
  bool value_given = false;
};

// A JSON entry read whole under its cap, as UTF-8 text, and parsed. With `cells`, the rows
// of the top-level "cells" list go there instead of into the document.
Json read_json_entry(const ZipReader& zip, std::string_view name, uint64_t cap,
                     std::string_view missing, std::vector<CellRow>* cells = nullptr) {
  const auto index = zip.find(name);
  if (!index) throw Error(std::string(missing));
  auto r = zip.read(*index, cap);
  if (auto* f = std::get_if<ZipReader::Failure>(&r)) {
    if (f->kind == ZipReader::Failure::TooLarge) throw Error(fill(msg::kEntryTooLarge, name));
    throw Error(fill(msg::kEntryUnreadable, name) + ": " + f->text + ".");
  }
  const std::string& text = std::get<std::string>(r);
  if (!decode_utf8(text)) throw Error(std::string(name) + " is not valid UTF-8 text");
  // Values are copied and written by recursion later on: nothing deeper than a command's
  // arguments may be let in.
  if (text_deeper_than(text, kMaxJsonDepth)) throw Error(fill(msg::kEntryTooDeep, name));
  try {
    if (!cells) return Json::parse(text);
    bool in_cells = false;
    return Json::parse(text, [&](int depth, Json::parse_event_t ev, Json& parsed) {
      if (depth == 1 && ev == Json::parse_event_t::key) {
        in_cells = parsed.is_string() && parsed.get_ref<const std::string&>() == "cells";
      } else if (in_cells && depth == 2 && ev == Json::parse_event_t::object_end) {
        CellRow row;
        row.item_id = id_text(parsed, "item_id");
        row.column_id = id_text(parsed, "column_id");
        const Json& v = member(parsed, "value");
        row.value_given = v.is_string();
        if (row.value_given) row.value = v.get<std::string>();
        cells->push_back(std::move(row));
        return false;
      }
      return true;
    });
  } catch (const Json::parse_error& e) {
    throw Error(fill(msg::kEntryNotJson, name) + " (" + json_fault_place(text, e.byte) + ").");
  } catch (const Json::exception&) {
    throw Error(fill(msg::kEntryNotJson, name) + ".");
  }
}

// A version is a whole number from 1, also when written as text ("1"); anything else is
// refused with the value as the file gives it.
void check_schema(const Json& manifest) {
  if (!manifest.is_object()) return;
  const auto it = manifest.find("schemaVersion");
  if (it == manifest.end()) return;
  Json version = *it;
  if (version.is_string()) {
    const std::string& text = version.get_ref<const std::string&>();
    // Only a short run of a number's characters is read, never a document.
    if (text.size() <= 64 && text.find_first_not_of("0123456789+-.eE \t") == std::string::npos) {
      Json read = Json::parse(text, nullptr, false);
      if (read.is_number()) version = std::move(read);
    }
  }
  // The whole value counts: a version that only looks like 1 in its low bits is still newer.
  if (version.is_number_unsigned() ||
      (version.is_number_integer() && version.get<int64_t>() >= 1)) {
    const uint64_t v = version.get<uint64_t>();
    if (v > 1) throw Error(fill(msg::kNewerSchema, std::to_string(v)));
    if (v == 1) return;
  }
  // Shown as read, cut short: a refused value may be any size.
  std::string shown = dump(*it);
  if (shown.size() > 40) shown = shown.substr(0, 37) + "...";
  throw Error(fill(msg::kBadSchema, shown));
}

// Stored texts that hold JSON (cells, column settings, rules, views) are read back by
// recursion too, so a project whose texts nest deeper is refused whole.
void check_stored_depth(const Json& data, const std::vector<CellRow>& cells) {
  const auto check = [](std::string_view text) {
    if (text_deeper_than(text, kMaxJsonDepth)) throw Error(fill(msg::kEntryTooDeep, "data.json"));
  };
  for (const CellRow& cell : cells) check(cell.value);
  static constexpr std::pair<std::string_view, std::string_view> kTexts[] = {
      {"columns", "settings"},
      {"automations", "trigger"},
      {"automations", "conditions"},
      {"automations", "actions"},
      {"views", "config"}};
  for (const auto& [list_key, key] : kTexts) {
    for (const Json& row : list(data, list_key)) {
      const Json& v = member(row, key);
      if (v.is_string()) check(v.get_ref<const std::string&>());
    }
  }
}

// A files cell's value with the paths of its files moved to the new board.
std::optional<std::string> rewrite_files_cell(const std::string& value,
                                              const std::string& old_board,
                                              const std::string& new_board) {
  Json v = parse_or_null(value);
  if (!v.is_object() || !v.contains("files") || !v["files"].is_array()) return std::nullopt;
  bool changed = false;
  for (Json& f : v["files"]) {
    if (!f.is_object() || !f.contains("rel") || !f["rel"].is_string()) continue;
    const auto accepted = sanitize_entry_path(f["rel"].get<std::string>());
    if (!accepted) continue;
    f["rel"] = imported_rel(accepted->generic_string(), old_board, new_board);
    changed = true;
  }
  if (!changed) return std::nullopt;
  return canonical(v);
}

struct FileEntry {
  int64_t index;
  fs::path rel;  // accepted path under the root, already moved to the new board
};

}  // namespace

void ImportedFiles::discard() {
  for (const fs::path& p : files_) ::unlink(p.c_str());
  files_.clear();
  if (!folder_.empty()) {
    std::error_code ec;
    fs::remove_all(folder_, ec);
    folder_.clear();
  }
}

std::string imported_rel(std::string_view accepted, std::string_view old_board_id,
                         std::string_view new_board_id) {
  const auto slash = accepted.find('/');
  if (slash != std::string_view::npos && accepted.substr(0, slash) == old_board_id) {
    return std::string(new_board_id) + std::string(accepted.substr(slash));
  }
  return std::string(new_board_id) + "/" + std::string(accepted);
}

std::string import_project_archive(Conn& c, const fs::path& archive, const fs::path& files_root,
                                   ImportedFiles& written, const Progress& progress) {
  auto opened = ZipReader::open(archive);
  if (auto* e = std::get_if<std::string>(&opened)) throw Error(fill(msg::kArchiveUnreadable, *e));
  const ZipReader& zip = std::get<ZipReader>(opened);

  const Json manifest =
      read_json_entry(zip, "manifest.json", kMaxManifestBytes, msg::kManifestMissing);
  check_schema(manifest);
  std::vector<CellRow> cells;
  const Json data = read_json_entry(zip, "data.json", kMaxDataBytes, msg::kDataMissing, &cells);
  if (!data.is_object()) throw Error(std::string(msg::kDataNotObject));
  check_stored_depth(data, cells);

  // The stored files are looked over before any row is written: an archive that would
  // expand past the limits is refused whole.
  const Json& board = member(data, "board");
  const std::string old_board = id_text(board, "id");
  IdMap map;
  const std::string board_id = map(old_board);
  std::vector<FileEntry> entries;
  uint64_t declared_total = 0;
  const int64_t n = zip.count();
  for (int64_t i = 0; i < n; ++i) {
    const auto name = zip.name(i);
    if (!name || name->size() <= 6 || !name->starts_with("files/") || name->ends_with("/") ||
        name->ends_with("\\") || zip.is_link(i)) {
      continue;
    }
    const auto accepted = sanitize_entry_path(std::string_view(*name).substr(6));
    if (!accepted) continue;
    const fs::path rel = imported_rel(accepted->generic_string(), old_board, board_id);
    if (!path_within(files_root, files_root / rel)) continue;
    const uint64_t declared = zip.declared_size(i).value_or(0);
    if (declared > kMaxEntryBytes) continue;  // too large to bring in; the rest still can be
    declared_total += declared;
    entries.push_back({i, rel});
  }
  if (entries.size() > kMaxImportFiles || declared_total > kMaxImportBytes) {
    throw Error(std::string(msg::kArchiveTooLarge));
  }

  const int64_t now = now_ms();
  c.execute(
      "INSERT INTO boards(id,name,icon,color,kind,description,created_at,updated_at,archived)\n"
      "VALUES (?1,?2,?3,?4,?5,?6,?7,?7,0)",
      board_id, text_or(board, "name", "Board") + " (imported)", text_or(board, "icon", kClipboard),
      text_or(board, "color", "#56C271"), text_or(board, "kind", "project"),
      text_or(board, "description", ""), now);
  for (const Json& g : list(data, "groups")) {
    c.execute(
        "INSERT INTO groups_(id,board_id,title,color,pos,collapsed) VALUES (?1,?2,?3,?4,?5,?6)",
        map(id_text(g, "id")), board_id, text_or(g, "title", "Group"),
        text_or(g, "color", "#56C271"), number_or(g, "pos", 0), integer_or(g, "collapsed", 0));
  }
  std::unordered_map<std::string, std::string> column_types;
  for (const Json& col : list(data, "columns")) {
    const std::string type = text_or(col, "type", "text");
    column_types[id_text(col, "id")] = type;
    c.execute(
        "INSERT INTO columns_(id,board_id,title,type,settings,pos,width,hidden) VALUES "
        "(?1,?2,?3,?4,?5,?6,?7,?8)",
        map(id_text(col, "id")), board_id, text_or(col, "title", "Column"), type,
        text_or(col, "settings", "{}"), number_or(col, "pos", 0), integer_or(col, "width", 160),
        integer_or(col, "hidden", 0));
  }
  for (const Json& it : list(data, "items")) {
    const Json& group = member(it, "group_id");
    std::optional<std::string> group_id;
    if (group.is_string()) group_id = map(group.get<std::string>());
    c.execute(
        "INSERT INTO items(id,board_id,group_id,name,pos,created_at,updated_at,deleted_at)\n"
        "VALUES (?1,?2,?3,?4,?5,?6,?6,?7)",
        map(id_text(it, "id")), board_id, group_id, text_or(it, "name", "Item"),
        number_or(it, "pos", 0), now, integer(it, "deleted_at"));
  }
  for (const Json& it : list(data, "items")) {
    const Json& parent = member(it, "parent_id");
    if (!parent.is_string()) continue;
    c.execute("UPDATE items SET parent_id=?1 WHERE id=?2", map(parent.get<std::string>()),
              map(id_text(it, "id")));
  }
  // The rest is brought in row by row; a row that does not fit is left out.
  const auto try_row = [](auto&& f) {
    try {
      f();
    } catch (const Error&) {
    }
  };
  // In key order, so that each insert lands next to the one before.
  struct NewCell {
    std::string item_id;
    std::string column_id;
    std::string* value;
  };
  std::vector<NewCell> new_cells;
  new_cells.reserve(cells.size());
  for (CellRow& cell : cells) {
    if (!cell.value_given) cell.value = "null";
    const auto type = column_types.find(cell.column_id);
    if (type != column_types.end() && type->second == "files") {
      if (auto moved = rewrite_files_cell(cell.value, old_board, board_id)) {
        cell.value = std::move(*moved);
      }
    }
    new_cells.push_back({map(cell.item_id), map(cell.column_id), &cell.value});
  }
  std::stable_sort(new_cells.begin(), new_cells.end(), [](const NewCell& a, const NewCell& b) {
    return a.item_id != b.item_id ? a.item_id < b.item_id : a.column_id < b.column_id;
  });
  for (const NewCell& cell : new_cells) {
    try_row([&] {
      c.execute("INSERT OR REPLACE INTO cells(item_id,column_id,value) VALUES (?1,?2,?3)",
                cell.item_id, cell.column_id, *cell.value);
    });
  }
  new_cells = {};
  cells = {};
  for (const Json& d : list(data, "deps")) {
    try_row([&] {
      c.execute("INSERT OR IGNORE INTO deps(id,pred_id,succ_id,type,lag) VALUES (?1,?2,?3,?4,?5)",
                new_id(), map(id_text(d, "pred_id")), map(id_text(d, "succ_id")),
                text_or(d, "type", "FS"), integer_or(d, "lag", 0));
    });
  }
  std::unordered_map<std::string, std::string> update_ids;
  for (const Json& u : list(data, "updates")) {
    try_row([&] {
      const std::string id = new_id();
      c.execute(
          "INSERT INTO updates_(id,item_id,parent_id,author,body,created_at) VALUES "
          "(?1,?2,?3,?4,?5,?6)",
          id, map(id_text(u, "item_id")), nullptr, text_or(u, "author", "Me"),
          text_or(u, "body", ""), integer_or(u, "created_at", now));
      update_ids[id_text(u, "id")] = id;
    });
  }
  // The updates' file records come along, pointing at the copy's own files.
  for (const Json& f : list(data, "files")) {
    try_row([&] {
      const auto update = update_ids.find(id_text(f, "update_id"));
      if (update == update_ids.end()) return;
      std::string rel = text_or(f, "rel_path", "");
      if (auto accepted = sanitize_entry_path(rel)) {
        rel = imported_rel(accepted->generic_string(), old_board, board_id);
      }
      c.execute(
          "INSERT INTO files_(id,board_id,item_id,update_id,name,rel_path,bytes,mime,added_at) "
          "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)",
          new_id(), board_id, map(id_text(f, "item_id")), update->second,
          text_or(f, "name", "file"), rel, std::max<int64_t>(0, integer_or(f, "bytes", 0)),
          text_or(f, "mime", ""), integer_or(f, "added_at", now));
    });
  }
  for (const Json& a : list(data, "automations")) {
    try_row([&] {
      c.execute(
          "INSERT INTO automations(id,board_id,name,trigger,conditions,actions,enabled) VALUES "
          "(?1,?2,?3,?4,?5,?6,?7)",
          new_id(), board_id, text_or(a, "name", "Rule"), text_or(a, "trigger", "{}"),
          text_or(a, "conditions", "[]"), text_or(a, "actions", "[]"), integer_or(a, "enabled", 1));
    });
  }
  for (const Json& v : list(data, "views")) {
    try_row([&] {
      std::string config = text_or(v, "config", "{}");
      if (auto moved = rewrite_view_config_rels(config, old_board, board_id)) {
        config = std::move(*moved);
      }
      c.execute("INSERT INTO views_(id,board_id,name,kind,config,pos) VALUES (?1,?2,?3,?4,?5,?6)",
                new_id(), board_id, text_or(v, "name", "View"), text_or(v, "kind", "table"), config,
                number_or(v, "pos", 0));
    });
  }
  import_project_extras(
      c, member(data, kProjectExtrasKey),
      {old_board, board_id, [&map](const std::string& old) { return map.find(old); }});

  // Stored files: each a new file under the new board's id, never replacing one.
  std::error_code ec;
  fs::create_directories(files_root, ec);
  const fs::path root = fs::canonical(files_root, ec);
  if (ec) throw Error(os_error_text(ec));
  written.record_folder(root / board_id);
  uint64_t total = 0;
  size_t done = 0;
  for (const FileEntry& e : entries) {
    if (progress) progress(entries.empty() ? 1.0 : double(done) / double(entries.size()));
    ++done;
    auto created = create_file_beneath(root, e.rel, 0600);
    if (std::holds_alternative<std::error_code>(created)) continue;
    Fd fd = std::get<Fd>(std::move(created));
    const fs::path target = root / e.rel;
    bool write_failed = false;
    auto r = zip.stream(e.index, kMaxEntryBytes, [&](std::string_view piece) {
      if (total + piece.size() > kMaxImportBytes) return false;
      total += piece.size();
      write_failed = static_cast<bool>(write_all(fd.get(), piece));
      return !write_failed;
    });
    const bool closed = ::close(fd.release()) == 0;
    if (auto* f = std::get_if<ZipReader::Failure>(&r)) {
      ::unlink(target.c_str());
      if (f->kind == ZipReader::Failure::Open) {
        written.discard();
        throw Error(fill(msg::kStoredFileUnreadable, f->text));
      }
      // Past the total: the archive holds more than its directory declared.
      if (f->kind == ZipReader::Failure::Read && !write_failed && f->text.empty()) {
        written.discard();
        throw Error(std::string(msg::kArchiveTooLarge));
      }
      continue;
    }
    if (!closed) {
      ::unlink(target.c_str());
      continue;
    }
    written.record_file(target);
  }
  if (progress) progress(1.0);

  Stmt st = c.prepare("SELECT id FROM items WHERE board_id=?1");
  st.bind(1, board_id);
  std::vector<std::string> ids;
  while (st.step()) ids.push_back(st.text(0));
  st = Stmt();
  for (const std::string& id : ids) refresh_search_index(c, id);
  return board_id;
}

}  // namespace velora::files
