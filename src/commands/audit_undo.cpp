// The activity log and the undo of its entries.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/board_structure.h"
#include "commands/registry.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/messages.h"
#include "core/search_index.h"

namespace velora {

namespace {

constexpr int64_t kDefaultAuditLimit = 400;

CommandResult audit_log(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  const int64_t limit = a.opt_i64("limit").value_or(kDefaultAuditLimit);
  // SQLite reads a negative limit as none at all.
  if (limit <= 0) return Fail{std::string(msg::kLimitNotPositive)};
  auto db = ctx.lock_db();
  Stmt st = db->prepare(
      "SELECT id,ts,actor,entity,entity_id,action,field,before,after,undone,cause FROM audit\n"
      "WHERE board_id=?1 ORDER BY ts DESC, id DESC LIMIT ?2");
  st.bind_all(board_id, limit);
  return read_list(st, [](const Stmt& s) {
    auto opt = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
    Json e = Json::object();
    e["id"] = s.i64(0);
    e["ts"] = s.i64(1);
    e["actor"] = s.text(2);
    e["entity"] = s.text(3);
    e["entity_id"] = s.text(4);
    e["action"] = s.text(5);
    e["field"] = opt(s.opt_text(6));
    e["before"] = opt(s.opt_text(7));
    e["after"] = opt(s.opt_text(8));
    e["undone"] = s.i64(9);
    const auto cause = s.opt_i64(10);
    e["cause"] = cause ? Json(*cause) : Json(nullptr);
    return e;
  });
}

struct Entry {
  std::optional<std::string> board_id;
  std::string entity, entity_id, action;
  std::optional<std::string> field, before;
  int64_t undone = 0;
};

Entry read_entry(Conn& c, int64_t id) {
  Stmt st = c.prepare(
      "SELECT board_id,entity,entity_id,action,field,before,undone FROM audit WHERE id=?1");
  st.bind(1, id);
  return query_row(st, [](Stmt& s) {
    return Entry{s.opt_text(0), s.text(1),     s.text(2), s.text(3),
                 s.opt_text(4), s.opt_text(5), s.i64(6)};
  });
}

bool row_exists(Conn& c, std::string_view sql, std::string_view id) {
  Stmt st = c.prepare(sql);
  st.bind(1, id);
  return st.step();
}

void require(Conn& c, std::string_view sql, std::string_view id, std::string_view gone) {
  if (!row_exists(c, sql, id)) throw Error(std::string(gone));
}

void require_item(Conn& c, std::string_view id) {
  require(c, "SELECT 1 FROM items WHERE id=?1", id, msg::kItemGone);
}
void require_group(Conn& c, std::string_view id) {
  require(c, "SELECT 1 FROM groups_ WHERE id=?1", id, msg::kGroupGone);
}
void require_column(Conn& c, std::string_view id) {
  require(c, "SELECT 1 FROM columns_ WHERE id=?1", id, msg::kColumnGone);
}

template <class... A>
std::vector<std::string> select_ids(Conn& c, std::string_view sql, const A&... a) {
  Stmt st = c.prepare(sql);
  st.bind_all(a...);
  std::vector<std::string> ids;
  while (st.step()) ids.push_back(st.text(0));
  return ids;
}

// An item and its direct children, whose state an item undo changes together.
std::vector<std::string> item_and_children(Conn& c, std::string_view id) {
  return select_ids(c, "SELECT id FROM items WHERE id=?1 OR parent_id=?1", id);
}

// Readers of a snapshot's keys with the defaults the undo falls back on.
std::string snap_text(const Json& s, const char* key, std::string_view fallback) {
  if (s.is_object()) {
    auto it = s.find(key);
    if (it != s.end() && it->is_string()) return it->get<std::string>();
  }
  return std::string(fallback);
}
double snap_number(const Json& s, const char* key, double fallback) {
  if (s.is_object()) {
    auto it = s.find(key);
    if (it != s.end() && it->is_number()) return it->get<double>();
  }
  return fallback;
}
std::optional<int64_t> snap_i64(const Json& s, const char* key) {
  if (!s.is_object()) return std::nullopt;
  auto it = s.find(key);
  return it == s.end() ? std::nullopt : json_i64(*it);
}

std::string_view undo_group_delete(Conn& c, const Entry& e) {
  const Json s = parse_snapshot(e.before.value_or(""));
  // An upsert rather than a replace: replacing an existing row would cascade to its items.
  c.execute(
      "INSERT INTO groups_(id,board_id,title,color,pos,collapsed) VALUES (?1,?2,?3,?4,?5,?6) "
      "ON CONFLICT(id) DO UPDATE SET board_id=excluded.board_id,title=excluded.title,"
      "color=excluded.color,pos=excluded.pos,collapsed=excluded.collapsed",
      e.entity_id, snap_text(s, "board_id", ""), snap_text(s, "title", "Group"),
      snap_text(s, "color", "#6C5CE7"), snap_number(s, "pos", 1.0),
      snap_i64(s, "collapsed").value_or(0));
  if (const auto t = snap_i64(s, "items_deleted_at")) {
    // Only the items that still carry the deletion's time come back.
    std::vector<std::string> back;
    const auto listed = s.find("item_ids");
    if (listed != s.end() && listed->is_array()) {
      // The deletion took them out of the group; one restored on its own since has a group.
      for (const Json& id : *listed) {
        if (!id.is_string()) continue;
        if (c.execute("UPDATE items SET deleted_at=NULL, group_id=?1 WHERE id=?2 AND "
                      "deleted_at=?3 AND group_id IS NULL",
                      e.entity_id, id.get<std::string>(), *t) > 0) {
          back.push_back(id.get<std::string>());
        }
      }
    } else {
      // An older deletion left the items naming the removed group.
      back = select_ids(c, "SELECT id FROM items WHERE group_id=?1 AND deleted_at=?2", e.entity_id,
                        *t);
      c.execute("UPDATE items SET deleted_at=NULL WHERE group_id=?1 AND deleted_at=?2", e.entity_id,
                *t);
    }
    for (const auto& id : back) refresh_search_index(c, id);
  }
  return msg::kUndidGroupDelete;
}

std::string_view undo_column_delete(Conn& c, const Entry& e) {
  const Json s = parse_snapshot(e.before.value_or(""));
  c.execute(
      "INSERT INTO columns_(id,board_id,title,type,settings,pos,width,hidden)\n"
      "VALUES (?1,?2,?3,?4,?5,?6,?7,?8) "
      "ON CONFLICT(id) DO UPDATE SET board_id=excluded.board_id,title=excluded.title,"
      "type=excluded.type,settings=excluded.settings,pos=excluded.pos,width=excluded.width,"
      "hidden=excluded.hidden",
      e.entity_id, snap_text(s, "board_id", ""), snap_text(s, "title", "Column"),
      snap_text(s, "type", "text"), snap_text(s, "settings", "{}"), snap_number(s, "pos", 1.0),
      snap_i64(s, "width").value_or(160), snap_i64(s, "hidden").value_or(0));
  std::set<std::string> touched;
  if (s.is_object() && s.contains("cells") && s["cells"].is_array()) {
    for (const Json& cell : s["cells"]) {
      if (!cell.is_object()) continue;
      auto item = cell.find("item_id");
      auto value = cell.find("value");
      if (item == cell.end() || value == cell.end() || !item->is_string() || !value->is_string()) {
        continue;
      }
      const std::string item_id = item->get<std::string>();
      // A cell of an item purged since cannot come back; the rest of the column still can.
      if (!row_exists(c, "SELECT 1 FROM items WHERE id=?1", item_id)) continue;
      c.execute("INSERT OR REPLACE INTO cells(item_id,column_id,value) VALUES (?1,?2,?3)", item_id,
                e.entity_id, value->get<std::string>());
      touched.insert(item_id);
    }
  }
  for (const auto& id : touched) refresh_search_index(c, id);
  return msg::kUndidColumnDelete;
}

std::string_view undo_cell(Conn& c, const Entry& e, const std::string& column_id) {
  require_item(c, e.entity_id);
  require_column(c, column_id);
  if (!e.before) {
    c.execute("DELETE FROM cells WHERE item_id=?1 AND column_id=?2", e.entity_id, column_id);
  } else {
    c.execute(
        "INSERT INTO cells(item_id,column_id,value) VALUES (?1,?2,?3)\n"
        "ON CONFLICT(item_id,column_id) DO UPDATE SET value=excluded.value",
        e.entity_id, column_id, *e.before);
  }
  try {
    c.execute("UPDATE items SET updated_at=?1 WHERE id=?2", now_ms(), e.entity_id);
  } catch (const Error&) {
  }
  refresh_search_index(c, e.entity_id);
  return msg::kUndidValue;
}

// Reverses one entry inside the caller's transaction and answers its sentence; a refusal or
// a failure throws, which rolls everything back.
std::string_view apply_undo(Conn& c, const Entry& e) {
  const std::string field = e.field.value_or("");
  const std::string before = e.before.value_or("");
  const std::string& id = e.entity_id;

  if (e.entity == "group") {
    if (e.action == "create") {
      require_group(c, id);
      recycle_group(c, id);
      return msg::kUndidGroupCreate;
    }
    if (e.action == "delete") return undo_group_delete(c, e);
    if (e.action == "update") {
      if (field != "title" && field != "color")
        throw Error(std::string(msg::kCannotUndoGroupChange));
      require_group(c, id);
      if (field == "title") {
        c.execute("UPDATE groups_ SET title=?1 WHERE id=?2", before, id);
      } else {
        c.execute("UPDATE groups_ SET color=?1 WHERE id=?2", before, id);
      }
      return msg::kUndidGroupUpdate;
    }
  } else if (e.entity == "column") {
    if (e.action == "create") {
      require_column(c, id);
      remove_column(c, id);
      return msg::kUndidColumnCreate;
    }
    if (e.action == "delete") return undo_column_delete(c, e);
    if (e.action == "update") {
      if (field != "title") throw Error(std::string(msg::kCannotUndoColumnChange));
      require_column(c, id);
      c.execute("UPDATE columns_ SET title=?1 WHERE id=?2", before, id);
      return msg::kUndidColumnUpdate;
    }
  } else if (e.entity == "item") {
    if (e.action == "create") {
      require_item(c, id);
      const auto ids = item_and_children(c, id);
      c.execute("UPDATE items SET deleted_at=?1 WHERE id=?2 OR parent_id=?2", now_ms(), id);
      for (const auto& i : ids) refresh_search_index(c, i);
      return msg::kUndidItemCreate;
    }
    if (e.action == "delete" || e.action == "bulk_delete") {
      require_item(c, id);
      restore_item_rows(c, id);
      for (const auto& i : item_and_children(c, id)) refresh_search_index(c, i);
      return msg::kUndidItemDelete;
    }
    if (e.action == "update" || e.action == "bulk_set") {
      if (field.empty()) throw Error(std::string(msg::kNoPreviousValue));
      // A rule's move to another group keeps the group it left; older entries and moves to
      // another board do not, and no cell holds either.
      if (field == "group_id" && !before.empty()) {
        require_item(c, id);
        require_group(c, before);
        c.execute("UPDATE items SET group_id=?1, updated_at=?2 WHERE id=?3", before, now_ms(), id);
        return msg::kUndidMove;
      }
      if (field == "group_id" || field == "board_id") {
        throw Error(std::string(msg::kCannotUndoItemMove));
      }
      if (field == "name") {
        require_item(c, id);
        c.execute("UPDATE items SET name=?1, updated_at=?2 WHERE id=?3", before, now_ms(), id);
        refresh_search_index(c, id);
        return msg::kUndidName;
      }
      return undo_cell(c, e, field);
    }
  }
  throw Error(std::string(msg::kCannotUndoKind));
}

// The pattern with its "{}" replaced by the value.
std::string fill_subject(std::string_view pattern, std::string_view value) {
  std::string out(pattern);
  const auto at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// Marks an entry undone and records the undo, as every successful undo does.
void record_undo(Conn& c, int64_t id, const Entry& e, const std::string& sentence) {
  c.execute("UPDATE audit SET undone=1 WHERE id=?1", id);
  write_audit(c, e.board_id, e.entity, e.entity_id, "undo", e.field, std::nullopt, sentence);
}

// What undoing the rules' answers to an entry came to.
struct Effects {
  int64_t undone = 0;
  std::vector<std::string> kept;  // one phrase per answer left in place
};

// The name of what an entry changed, for the list of answers left in place.
std::string entry_subject(Conn& c, const Entry& e) {
  std::optional<std::string> name;
  if (e.entity == "item") {
    name = try_scalar<std::string>(c, "SELECT name FROM items WHERE id=?1", e.entity_id);
  } else if (e.entity == "group") {
    name = try_scalar<std::string>(c, "SELECT title FROM groups_ WHERE id=?1", e.entity_id);
  }
  return name ? "“" + *name + "”" : std::string(msg::kUndoSubjectUnnamed);
}

// Undoes, newest first, the entries the rules wrote in answer to entry `cause` (and theirs in
// turn). One that cannot be undone is left as it is, with whatever its own undo had begun.
void undo_effects(Conn& c, int64_t cause, Effects& out) {
  std::vector<int64_t> ids;
  try {
    Stmt st = c.prepare(
        "SELECT id FROM audit WHERE cause=?1 AND undone=0 AND action<>'undo' ORDER BY id DESC");
    st.bind(1, cause);
    while (st.step()) ids.push_back(st.i64(0));
  } catch (const Error&) {
    return;  // a log without causes: nothing was written in answer
  }
  for (const int64_t id : ids) {
    undo_effects(c, id, out);
    const Entry e = read_entry(c, id);
    c.exec("SAVEPOINT undo_effect");
    try {
      const std::string sentence(apply_undo(c, e));
      record_undo(c, id, e, sentence);
      c.exec("RELEASE undo_effect");
      ++out.undone;
    } catch (const Error&) {
      c.exec("ROLLBACK TO undo_effect; RELEASE undo_effect");
      out.kept.push_back(e.field == "board_id"
                             ? fill_subject(msg::kKeptBoardMove, entry_subject(c, e))
                             : fill_subject(msg::kKeptChange, entry_subject(c, e)));
    }
  }
}

CommandResult undo_audit(AppContext& ctx, const Args& a) {
  const int64_t id = a.i64("id");
  auto db = ctx.lock_db();
  Conn& c = *db;
  const Entry e = read_entry(c, id);
  if (e.undone != 0) return Fail{std::string(msg::kAlreadyUndone)};

  // The rules' answers go first, newest first, so each undo meets the state it left; then the
  // entry itself. A refusal of the entry itself takes the answers' undos back with it.
  Tx tx(c);
  Effects effects;
  undo_effects(c, id, effects);
  std::string sentence(apply_undo(c, e));
  if (effects.undone > 0 || !effects.kept.empty()) sentence += ".";
  if (effects.undone == 1) sentence += " " + std::string(msg::kUndidOneEffect);
  if (effects.undone > 1) {
    sentence += " " + fill_subject(msg::kUndidEffects, std::to_string(effects.undone));
  }
  if (!effects.kept.empty()) {
    std::string list;
    for (const auto& k : effects.kept) list += (list.empty() ? "" : "; ") + k;
    sentence += " " + fill_subject(msg::kEffectsKept, list);
  }
  record_undo(c, id, e, sentence);
  tx.commit();
  return Json(sentence);
}

}  // namespace

void register_audit_commands(CommandTable& t) {
  t.add("audit_log", audit_log);
  t.add("undo_audit", undo_audit);
}

}  // namespace velora
