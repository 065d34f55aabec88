// Writing and reading back what a project holds beyond the board's own rows.
#include "portability/project_extras.h"
#include "portability/json_rows.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "core/error.h"
#include "core/helpers.h"
#include "core/ids.h"
#include "core/json_writer.h"
#include "portability/path_rules.h"
#include "portability/project_archive.h"

namespace velora::files {

namespace {

using namespace rows;

// One section of the export: the JSON key its rows go under, the query that selects them with the
// board's id bound as ?1, and the labels given to each row's values, which must follow the
// SELECT's column order.
struct Part {
  std::string_view key;
  std::string_view sql;
  std::vector<std::string> names;
};

// In byte order of the keys; each selected with the board's id as ?1.
const std::vector<Part>& parts() {
  // Built once on first use; project_extras_json writes the keys in this vector's order, so a new
  // part must go where its key sorts to keep that order. The notes and programmes queries match
  // any row whose links or board_ids text contains the id anywhere, and "board" is the one part
  // written as a single object rather than a list.
  static const std::vector<Part> p = {
      {"baseline_items",
       "SELECT baseline_id,item_id,name,start_ms,end_ms,status,fields FROM baseline_items WHERE "
       "baseline_id IN (SELECT id FROM baselines WHERE board_id=?1)",
       {"baseline_id", "item_id", "name", "start_ms", "end_ms", "status", "fields"}},
      {"baselines",
       "SELECT id,name,note,column_id,created_at FROM baselines WHERE board_id=?1",
       {"id", "name", "note", "column_id", "created_at"}},
      {"board", "SELECT budget,currency FROM boards WHERE id=?1", {"budget", "currency"}},
      {"contacts",
       "SELECT id,name,role,company,email,phone,notes,pos,created_at FROM contacts WHERE "
       "board_id=?1",
       {"id", "name", "role", "company", "email", "phone", "notes", "pos", "created_at"}},
      {"notes",
       "SELECT id,title,body,color,pinned,pos,reminder_at,reminder_fired,links,created_at,"
       "updated_at,deleted_at,repeat FROM notes WHERE instr(links,?1)>0",
       {"id", "title", "body", "color", "pinned", "pos", "reminder_at", "reminder_fired", "links",
        "created_at", "updated_at", "deleted_at", "repeat"}},
      // Everyone the board shows, and anyone its people cells or time logs name.
      {"people",
       "SELECT id,name,email,avatar,color,tz,capacity_hours,rate,board_id FROM people p WHERE "
       "board_id IS NULL OR board_id=?1 OR id IN (SELECT person_id FROM time_entries WHERE "
       "item_id IN (SELECT id FROM items WHERE board_id=?1)) OR EXISTS (SELECT 1 FROM cells c "
       "JOIN columns_ k ON k.id=c.column_id WHERE k.board_id=?1 AND k.type='people' AND "
       "instr(c.value,p.id)>0)",
       {"id", "name", "email", "avatar", "color", "tz", "capacity_hours", "rate", "board_id"}},
      {"programmes",
       "SELECT id,name,color,description,board_ids,pos,archived,created_at,updated_at FROM "
       "programmes WHERE instr(board_ids,?1)>0",
       {"id", "name", "color", "description", "board_ids", "pos", "archived", "created_at",
        "updated_at"}},
      {"raid",
       "SELECT id,kind,title,description,owner,impact,likelihood,status,mitigation,due,pos,"
       "created_at,updated_at FROM raid WHERE board_id=?1",
       {"id", "kind", "title", "description", "owner", "impact", "likelihood", "status",
        "mitigation", "due", "pos", "created_at", "updated_at"}},
      {"raid_updates",
       "SELECT id,raid_id,body,prev,author,kind,created_at FROM raid_updates WHERE raid_id IN "
       "(SELECT id FROM raid WHERE board_id=?1)",
       {"id", "raid_id", "body", "prev", "author", "kind", "created_at"}},
      // Settings kept per board end with the board's id (a cover, progress tracking).
      {"settings",
       "SELECT key,value FROM settings WHERE length(key)>length(?1) AND "
       "substr(key,-length(?1))=?1",
       {"key", "value"}},
      {"time_entries",
       "SELECT id,item_id,person_id,started,stopped,seconds,note FROM time_entries WHERE "
       "item_id IN (SELECT id FROM items WHERE board_id=?1)",
       {"id", "item_id", "person_id", "started", "stopped", "seconds", "note"}},
  };
  return p;
}

// Runs one row's work and swallows only Error and Json::exception, so a row that fails to read or
// insert is skipped and the caller's loop goes on; any other exception still propagates to the
// caller.
template <class F>
void try_row(F&& f) {
  try {
    f();
  } catch (const Error&) {
  } catch (const Json::exception&) {
  }
}

// True when the query yields at least one row for the id bound as ?1.
bool exists(Conn& c, std::string_view sql, const std::string& id) {
  Stmt st = c.prepare(sql);
  st.bind(1, id);
  return st.step();
}

// A JSON list of ids as text, read back as strings.
std::vector<std::string> id_list(std::string_view text) {
  // Text that does not parse, or is not an array, gives an empty list; elements that are not
  // strings are dropped, e.g. ["a",3,"b"] gives a and b.
  std::vector<std::string> out;
  const Json v = parse_or_null(text);
  if (!v.is_array()) return out;
  for (const Json& e : v) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

// People: kept under their own ids, so the board's people cells resolve; one who is there
// already but belongs to another board is copied under a new id. Answers the copies' ids.
std::unordered_map<std::string, std::string> import_people(Conn& c, const Json& rows,
                                                           const ImportedIds& ids) {
  std::unordered_map<std::string, std::string> copied;
  for (const Json& p : rows) {
    const std::string id = text_or(p, "id", "");
    // A person row without an id cannot be matched to cells or time logs, so it is skipped.
    if (id.empty()) continue;
    try_row([&] {
      // A person tied to any board in the archive is tied to the new board; one with no board_id
      // stays unscoped (bound as NULL).
      std::optional<std::string> scope = opt_text(p, "board_id");
      if (scope) scope = ids.new_board;
      std::string new_id_text = id;
      Stmt st = c.prepare("SELECT board_id FROM people WHERE id=?1");
      st.bind(1, id);
      // The id is taken already: an unscoped person, or one already on the new board, is reused as
      // is, so nothing is inserted and no mapping is recorded; otherwise the person is copied
      // under a fresh id scoped to the new board.
      if (st.step()) {
        const bool visible =
            sqlite3_column_type(st.raw(), 0) == SQLITE_NULL || st.text(0) == ids.new_board;
        if (visible) return;
        new_id_text = new_id();
        scope = ids.new_board;
      }
      // Drops the SELECT statement before the insert runs on the same connection.
      st = Stmt();
      c.execute(
          "INSERT INTO people(id,name,email,avatar,color,tz,capacity_hours,rate,board_id) VALUES "
          "(?1,?2,?3,?4,?5,?6,?7,?8,?9)",
          new_id_text, text_or(p, "name", "Person"), text_or(p, "email", ""),
          text_or(p, "avatar", ""), text_or(p, "color", "#6C5CE7"),
          text_or(p, "tz", "Europe/London"), number_or(p, "capacity_hours", 40),
          number_or(p, "rate", 0), scope);
      // Only people inserted under a new id get a mapping, and only after their insert succeeded.
      if (new_id_text != id) copied[id] = new_id_text;
    });
  }
  // Runs after all inserts. Swaps each copied id in the new board's people cells, quoted on both
  // sides so an id is not replaced inside a longer one, e.g. "p1" becomes "x9".
  for (const auto& [from, to] : copied) {
    try_row([&] {
      c.execute(
          "UPDATE cells SET value=replace(value,?1,?2) WHERE column_id IN (SELECT id FROM "
          "columns_ WHERE board_id=?3 AND type='people')",
          "\"" + from + "\"", "\"" + to + "\"", ids.new_board);
    });
  }
  // The caller uses these mappings to repoint the archive's time entries at the copies.
  return copied;
}

// Baselines get fresh ids and the archive's baseline ids are mapped to them, so items can then
// follow their baseline; a column id the archive knows is translated, any other is kept as
// written.
void import_baselines(Conn& c, const Json& x, const ImportedIds& ids) {
  std::unordered_map<std::string, std::string> baseline_ids;
  for (const Json& b : list(x, "baselines")) {
    try_row([&] {
      const std::string id = new_id();
      const std::string column = text_or(b, "column_id", "");
      c.execute(
          "INSERT INTO baselines(id,board_id,name,note,column_id,created_at) VALUES "
          "(?1,?2,?3,?4,?5,?6)",
          id, ids.new_board, text_or(b, "name", "Baseline"), text_or(b, "note", ""),
          ids.known(column).value_or(column), integer(b, "created_at").value_or(0));
      // Reached only when the insert did not throw, so items of a baseline that failed to import
      // find no mapping and are skipped.
      baseline_ids[text_or(b, "id", "")] = id;
    });
  }
  for (const Json& bi : list(x, "baseline_items")) {
    try_row([&] {
      const auto baseline = baseline_ids.find(text_or(bi, "baseline_id", ""));
      if (baseline == baseline_ids.end()) return;
      const std::string item = text_or(bi, "item_id", "");
      // Field values are kept by column id.
      std::optional<std::string> fields = opt_text(bi, "fields");
      if (fields) {
        const Json parsed = parse_or_null(*fields);
        // Each key of a fields object is a column id and is translated when the archive knows it;
        // text that is not a JSON object is stored unchanged.
        if (parsed.is_object()) {
          Json moved = Json::object();
          for (const auto& [k, v] : parsed.items()) moved[ids.known(k).value_or(k)] = v;
          fields = canonical(moved);
        }
      }
      c.execute(
          "INSERT INTO baseline_items(baseline_id,item_id,name,start_ms,end_ms,status,fields) "
          "VALUES (?1,?2,?3,?4,?5,?6,?7)",
          baseline->second, ids.known(item).value_or(item), text_or(bi, "name", ""),
          integer(bi, "start_ms"), integer(bi, "end_ms"), opt_text(bi, "status"), fields);
    });
  }
}

// Same two passes as baselines: entries get fresh ids on the new board, with impact and likelihood
// defaulting to 3 and status to open, then updates are attached through the id mapping.
void import_raid(Conn& c, const Json& x, const ImportedIds& ids) {
  std::unordered_map<std::string, std::string> raid_ids;
  for (const Json& r : list(x, "raid")) {
    try_row([&] {
      const std::string id = new_id();
      c.execute(
          "INSERT INTO raid(id,board_id,kind,title,description,owner,impact,likelihood,status,"
          "mitigation,due,pos,created_at,updated_at) VALUES "
          "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)",
          id, ids.new_board, text_or(r, "kind", "risk"), text_or(r, "title", "Entry"),
          text_or(r, "description", ""), text_or(r, "owner", ""), integer(r, "impact").value_or(3),
          integer(r, "likelihood").value_or(3), text_or(r, "status", "open"),
          text_or(r, "mitigation", ""), integer(r, "due"), number_or(r, "pos", 0),
          integer(r, "created_at").value_or(0), integer(r, "updated_at").value_or(0));
      // Recorded only after a successful insert, so updates of an entry that failed are dropped.
      raid_ids[text_or(r, "id", "")] = id;
    });
  }
  // An update whose entry was not imported is skipped; each kept one gets a fresh id and the new
  // board's id.
  for (const Json& u : list(x, "raid_updates")) {
    try_row([&] {
      const auto raid = raid_ids.find(text_or(u, "raid_id", ""));
      if (raid == raid_ids.end()) return;
      c.execute(
          "INSERT INTO raid_updates(id,raid_id,board_id,body,prev,author,kind,created_at) VALUES "
          "(?1,?2,?3,?4,?5,?6,?7,?8)",
          new_id(), raid->second, ids.new_board, text_or(u, "body", ""), text_or(u, "prev", ""),
          text_or(u, "author", ""), text_or(u, "kind", "note"),
          integer(u, "created_at").value_or(0));
    });
  }
}

// Notes keep their ids when free (a restore then finds them already back), with their links
// moved to the new board and its items.
void import_notes(Conn& c, const Json& x, const ImportedIds& ids) {
  for (const Json& n : list(x, "notes")) {
    try_row([&] {
      std::string id = text_or(n, "id", "");
      // A missing or already used id gets a fresh one, so a note present in the database is never
      // overwritten.
      if (id.empty() || exists(c, "SELECT 1 FROM notes WHERE id=?1", id)) id = new_id();
      Json links = parse_or_null(text_or(n, "links", "[]"));
      // Links that do not parse as a list become an empty list.
      if (!links.is_array()) links = Json::array();
      for (Json& l : links) {
        if (!l.is_object()) continue;
        // Only links to the old board are repointed; links to other boards stay, and an item id is
        // replaced only when the archive knows it.
        if (text_or(l, "board_id", "") == ids.old_board) l["board_id"] = ids.new_board;
        if (const auto item = opt_text(l, "item_id")) {
          if (const auto moved = ids.known(*item)) l["item_id"] = *moved;
        }
      }
      c.execute(
          "INSERT INTO notes(id,title,body,color,pinned,pos,reminder_at,reminder_fired,links,"
          "created_at,updated_at,deleted_at,repeat) VALUES "
          "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)",
          id, text_or(n, "title", ""), text_or(n, "body", ""), text_or(n, "color", "default"),
          integer(n, "pinned").value_or(0), number_or(n, "pos", 0), integer(n, "reminder_at"),
          integer(n, "reminder_fired").value_or(0), canonical(links),
          integer(n, "created_at").value_or(0), integer(n, "updated_at").value_or(0),
          integer(n, "deleted_at"), text_or(n, "repeat", ""));
    });
  }
}

// The new board joins each programme the old one was in; a programme not there yet comes
// back with it.
void import_programmes(Conn& c, const Json& x, const ImportedIds& ids) {
  for (const Json& p : list(x, "programmes")) {
    try_row([&] {
      const std::string id = text_or(p, "id", "");
      const auto members = id_list(text_or(p, "board_ids", "[]"));
      // A programme is considered only when its board_ids list the old board, e.g. ["b1","b2"]
      // with old board b1.
      if (id.empty() || std::find(members.begin(), members.end(), ids.old_board) == members.end()) {
        return;
      }
      // Present only when a programme with this id already exists in the database.
      const auto current =
          try_scalar<std::string>(c, "SELECT board_ids FROM programmes WHERE id=?1", id);
      if (current) {
        auto now_members = id_list(*current);
        // The new board is already a member, so the programme is left unchanged.
        if (std::find(now_members.begin(), now_members.end(), ids.new_board) != now_members.end()) {
          return;
        }
        // The other member boards are kept and the new board is appended.
        now_members.push_back(ids.new_board);
        c.execute("UPDATE programmes SET board_ids=?2 WHERE id=?1", id,
                  canonical(Json(now_members)));
        return;
      }
      // A programme missing from the database is recreated under its archive id with the new board
      // as its only member; the archive's other member ids are not carried over.
      c.execute(
          "INSERT INTO programmes(id,name,color,description,board_ids,pos,archived,created_at,"
          "updated_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)",
          id, text_or(p, "name", "Programme"), text_or(p, "color", ""),
          text_or(p, "description", ""), canonical(Json::array({ids.new_board})),
          number_or(p, "pos", 0), integer(p, "archived").value_or(0),
          integer(p, "created_at").value_or(0), integer(p, "updated_at").value_or(0));
    });
  }
}

}  // namespace

// Runs each part's query with the board's id and writes the rows under the part's key. The board
// part is written as its first row, or null when no row matched; every other part is written as a
// list, which may be empty.
std::string project_extras_json(Conn& c, std::string_view board_id) {
  JsonWriter w;
  w.begin_object();
  for (const Part& part : parts()) {
    w.key(part.key);
    const Json rows = query_rows_as_json(c, part.sql, board_id, part.names);
    if (part.key == "board") {
      w.raw(rows.empty() ? "null" : dump(rows[0]));
    } else {
      w.raw(dump(rows));
    }
  }
  w.end_object();
  // Hands back the writer's buffer without copying it.
  return std::move(w.text());
}

// Appends to rels without clearing it; a configuration that does not parse or has no projectFiles
// list adds nothing, and entries without a text rel are skipped.
void add_view_config_rels(std::string_view config, std::vector<std::string>& rels) {
  const Json v = parse_or_null(config);
  const Json& files = member(v, "projectFiles");
  if (!files.is_array()) return;
  for (const Json& f : files) {
    if (const auto rel = opt_text(f, "rel")) rels.push_back(*rel);
  }
}

std::optional<std::string> rewrite_view_config_rels(std::string_view config,
                                                    std::string_view old_board,
                                                    std::string_view new_board) {
  Json v = parse_or_null(config);
  // No projectFiles list means nothing to move, which is answered the same way as no change.
  if (!v.is_object() || !v.contains("projectFiles") || !v["projectFiles"].is_array()) {
    return std::nullopt;
  }
  bool changed = false;
  for (Json& f : v["projectFiles"]) {
    const auto rel = opt_text(f, "rel");
    if (!rel) continue;
    // A rel that fails the archive path rules is left as written; an accepted one is passed on in
    // its slash-separated form.
    const auto accepted = sanitize_entry_path(*rel);
    if (!accepted) continue;
    f["rel"] = imported_rel(accepted->generic_string(), old_board, new_board);
    // Set whenever a rel was rewritten, even if imported_rel gave back the same text.
    changed = true;
  }
  if (!changed) return std::nullopt;
  return canonical(v);
}

namespace {

// Settings whose value is a list of entries that name their board and a saved file.
constexpr std::string_view kSavedLists[] = {"velora.docs.v1.", "velora.reports.v1."};

// Matched against the key after the board id has been cut off, e.g. "velora.docs.v1." matches the
// docs list prefix.
bool is_saved_list(std::string_view key) {
  return std::any_of(std::begin(kSavedLists), std::end(kSavedLists),
                     [&](std::string_view p) { return key.starts_with(p); });
}

// The list with each entry moved to the new board, and its file to where the import put it.
std::string rehome_saved_list(const std::string& text, const ImportedIds& ids) {
  // Text that is not a JSON list is returned unchanged. Entries that are not objects, or that have
  // no file rel, are kept. boardId is replaced only where it is present, and a rel is rewritten
  // only when the archive path rules accept it.
  Json v = parse_or_null(text);
  if (!v.is_array()) return text;
  for (Json& e : v) {
    if (!e.is_object()) continue;
    if (e.contains("boardId")) e["boardId"] = ids.new_board;
    const auto file = e.find("file");
    if (file == e.end()) continue;
    const auto rel = opt_text(*file, "rel");
    if (!rel) continue;
    if (const auto accepted = sanitize_entry_path(*rel)) {
      (*file)["rel"] = imported_rel(accepted->generic_string(), ids.old_board, ids.new_board);
    }
  }
  return dump(v);
}

}  // namespace

// Reads the setting under each prefix followed by the board's id; a setting that is missing or is
// not a list adds nothing to rels.
void add_saved_list_rels(Conn& c, std::string_view board_id, std::vector<std::string>& rels) {
  for (std::string_view prefix : kSavedLists) {
    const Json list = parse_or_null(get_setting(c, std::string(prefix) + std::string(board_id)));
    if (!list.is_array()) continue;
    for (const Json& e : list) {
      if (const auto rel = opt_text(member(e, "file"), "rel")) rels.push_back(*rel);
    }
  }
}

// The order matters: people must come before time entries so that entries can follow copied
// people. Baselines and RAID entries each map their own ids before their child rows, and notes and
// programmes come last. Input that is not an object imports nothing.
void import_project_extras(Conn& c, const Json& x, const ImportedIds& ids) {
  if (!x.is_object()) return;
  const Json& board = member(x, "board");
  if (board.is_object()) {
    try_row([&] {
      // A missing budget becomes 0 and a missing currency becomes GBP.
      c.execute("UPDATE boards SET budget=?2, currency=?3 WHERE id=?1", ids.new_board,
                number_or(board, "budget", 0), text_or(board, "currency", "GBP"));
    });
  }
  for (const Json& s : list(x, "settings")) {
    try_row([&] {
      std::string key = text_or(s, "key", "");
      // Only keys ending with the old board's id are carried; that suffix is swapped, e.g.
      // prefix+old becomes prefix+new.
      if (!key.ends_with(ids.old_board)) return;
      key.resize(key.size() - ids.old_board.size());
      std::string value = text_or(s, "value", "");
      if (is_saved_list(key)) value = rehome_saved_list(value, ids);
      // INSERT OR IGNORE keeps a setting that already exists under the new key.
      c.execute("INSERT OR IGNORE INTO settings(key,value) VALUES (?1,?2)", key + ids.new_board,
                value);
    });
  }
  const auto copied = import_people(c, list(x, "people"), ids);
  for (const Json& t : list(x, "time_entries")) {
    try_row([&] {
      // Entries on items that the archive does not map are dropped.
      const auto item = ids.known(text_or(t, "item_id", ""));
      if (!item) return;
      std::optional<std::string> person = opt_text(t, "person_id");
      if (person) {
        // People copied under a new id are swapped in; any other person id is kept as written.
        if (auto it = copied.find(*person); it != copied.end()) person = it->second;
      }
      c.execute(
          "INSERT INTO time_entries(id,item_id,person_id,started,stopped,seconds,note) VALUES "
          "(?1,?2,?3,?4,?5,?6,?7)",
          new_id(), *item, person, integer(t, "started").value_or(0), integer(t, "stopped"),
          integer(t, "seconds").value_or(0), text_or(t, "note", ""));
    });
  }
  import_baselines(c, x, ids);
  import_raid(c, x, ids);
  // Contacts are always inserted under fresh ids on the new board.
  for (const Json& k : list(x, "contacts")) {
    try_row([&] {
      c.execute(
          "INSERT INTO contacts(id,board_id,name,role,company,email,phone,notes,pos,created_at) "
          "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)",
          new_id(), ids.new_board, text_or(k, "name", "Contact"), text_or(k, "role", ""),
          text_or(k, "company", ""), text_or(k, "email", ""), text_or(k, "phone", ""),
          text_or(k, "notes", ""), number_or(k, "pos", 0), integer(k, "created_at").value_or(0));
    });
  }
  import_notes(c, x, ids);
  import_programmes(c, x, ids);
}

}  // namespace velora::files
