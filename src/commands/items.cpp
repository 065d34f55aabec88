/*
 * Item commands create, edit, recycle, restore, duplicate, reorder and move a board's items. Each
 * is a registered lambda that takes the database lock, opens a transaction and commits at the end.
 * Helpers find the board of an item or group and reject a group or parent that belongs to another
 * board. Commands that add, rename, delete or restore items refresh or drop search rows; deletion
 * and restoration also reach the item's direct children through family(). Only creation runs
 * automation rules, under an AuditCause tied to the creation's audit entry.
 */
#include <optional>
#include <string>
#include <vector>

#include "commands/board_structure.h"
#include "commands/registry.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/ids.h"
#include "core/messages.h"
#include "core/search_index.h"

namespace velora {

namespace {

// Any Error thrown by prepare or step becomes nullopt, so a missing row and a failing query look
// the same to callers.
std::optional<std::string> opt_board_of(Conn& c, std::string_view sql, std::string_view id) {
  try {
    Stmt st = c.prepare(sql);
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    return st.opt_text(0);
  } catch (const Error&) {
    return std::nullopt;
  }
}

// nullopt when the item is missing or unreadable.
std::optional<std::string> item_board(Conn& c, std::string_view item_id) {
  return opt_board_of(c, "SELECT board_id FROM items WHERE id = ?1", item_id);
}

std::optional<std::string> group_board(Conn& c, std::string_view group_id) {
  return opt_board_of(c, "SELECT board_id FROM groups_ WHERE id = ?1", group_id);
}

// A group of another board would hide the item from both bundles. A group that does not
// exist is left to the foreign key.
void check_group(Conn& c, std::string_view board_id, const std::optional<std::string>& group_id) {
  if (!group_id) return;
  auto other = group_board(c, *group_id);
  // Only a group found on a different board throws. A group that cannot be read gives nullopt and
  // passes, just like a missing one.
  if (other && *other != board_id) throw Error(std::string(msg::kGroupOfAnotherBoard));
}

// Unlike item_board, errors are not caught here, so a failing lookup reaches the command as an
// Error.
std::string board_of_existing_item(Conn& c, std::string_view item_id) {
  Stmt st = c.prepare("SELECT board_id FROM items WHERE id = ?1");
  st.bind(1, item_id);
  return query_row(st, [](Stmt& s) { return s.text(0); });
}

// The item and its direct children, the rows every one-level command reaches.
std::vector<std::string> family(Conn& c, std::string_view item_id) {
  // The item itself goes in first, so the caller still reaches it even when the children query
  // fails and its error is swallowed.
  std::vector<std::string> ids{std::string(item_id)};
  try {
    Stmt st = c.prepare("SELECT id FROM items WHERE parent_id = ?1");
    st.bind(1, item_id);
    while (st.step()) ids.push_back(st.text(0));
  } catch (const Error&) {
  }
  return ids;
}

void drop_family_rows(Conn& c, std::string_view item_id) {
  for (const auto& id : family(c, item_id)) drop_search_row(c, id);
}

void refresh_family_rows(Conn& c, std::string_view item_id) {
  for (const auto& id : family(c, item_id)) refresh_search_index(c, id);
}

void copy_cells(Conn& c, std::string_view from, std::string_view to) {
  // Copies all cells of `from` onto `to` in one statement. Note that ?1 is the target and ?2 the
  // source.
  c.execute(
      "INSERT INTO cells(item_id, column_id, value) SELECT ?1, column_id, value FROM cells "
      "WHERE item_id = ?2",
      to, from);
}

// One entry of reorder_items: the item's new group and position.
struct Reorder {
  std::string item_id;
  std::string group_id;
  double pos = 0;
};

// Every entry must be a list of exactly (item id, group id, position).
std::vector<Reorder> read_reorders(const Args& a, std::string_view key) {
  const Json* v = a.find(key);
  if (!v) a.missing(key);
  if (!v->is_array()) a.wrong_type(key, *v, "a sequence");
  a.check_list_size(*v);
  std::vector<Reorder> out;
  out.reserve(v->size());
  for (const Json& e : *v) {
    if (!e.is_array()) a.wrong_type(key, e, "a tuple of size 3");
    // The length is checked before the element types, so ["a","g"] reports "invalid length 2,
    // expected a tuple of size 3".
    if (e.size() != 3) {
      a.invalid(key, "invalid length " + std::to_string(e.size()) + ", expected a tuple of size 3");
    }
    if (!e[0].is_string()) a.wrong_type(key, e[0], "a string");
    if (!e[1].is_string()) a.wrong_type(key, e[1], "a string");
    if (!e[2].is_number()) a.wrong_type(key, e[2], "f64");
    out.push_back({e[0].get<std::string>(), e[1].get<std::string>(), e[2].get<double>()});
  }
  return out;
}

}  // namespace

void register_item_commands(CommandTable& t) {
  t.add("create_item", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string board_id = a.text("boardId");
    const std::optional<std::string> group_id = a.opt_text("groupId");
    const std::optional<std::string> parent_id = a.opt_text("parentId");
    const std::string name = a.name("name");
    auto db = ctx.lock_db();
    Conn& c = *db;
    Tx tx(c);

    // The group is checked before the parent, so an input with both wrong reports the group.
    check_group(c, board_id, group_id);
    if (parent_id) {
      // A parent that cannot be read passes unchecked, the same as an unreadable group.
      auto other = item_board(c, *parent_id);
      if (other && *other != board_id) throw Error(std::string(msg::kParentOfAnotherBoard));
    }

    // The new item goes one past the highest pos in the same group, and a missing group is matched
    // through IFNULL to ''. Items at 1 and 2 in group g give 3. Deleted items are not filtered
    // out, so they count toward the maximum.
    const double pos = try_scalar<double>(c,
                                          "SELECT COALESCE(MAX(pos),0)+1 FROM items WHERE "
                                          "board_id=?1 AND IFNULL(group_id,'')=IFNULL(?2,'')",
                                          board_id, group_id)
                           .value_or(1.0);

    const std::string id = new_id();
    const int64_t now = now_ms();
    c.execute(
        "INSERT INTO items(id, board_id, group_id, parent_id, name, pos, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)",
        id, board_id, group_id, parent_id, name, pos, now);
    refresh_search_index(c, id);
    // The audit entry id is kept so the rules' own changes can be recorded as caused by this
    // creation.
    const int64_t entry =
        write_audit(c, board_id, "item", id, "create", std::nullopt, std::nullopt, name);

    AutomationEvent ev;
    ev.board_id = board_id;
    ev.event = "item_created";
    ev.item_id = id;
    // What the rules do in answer is logged as caused by the creation, and undone with it.
    AuditCause cause(entry);
    // The rules run on the same connection and inside the open transaction, so their changes are
    // committed together with the new item.
    ctx.services.runner->run(c, ev);
    tx.commit();
    return Json(id);
  });

  t.add("update_item", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string item_id = a.text("itemId");
    const std::optional<std::string> name = a.opt_name("name");
    const std::optional<std::string> group_id = a.opt_text("groupId");
    const std::optional<double> pos = a.opt_f64("pos");
    auto db = ctx.lock_db();
    Conn& c = *db;
    Tx tx(c);

    // Looked up before any write; the group check that follows needs this board.
    const std::string board_id = board_of_existing_item(c, item_id);
    check_group(c, board_id, group_id);

    if (name) {
      const std::string old_name =
          try_scalar<std::string>(c, "SELECT name FROM items WHERE id = ?1", item_id).value_or("");
      c.execute("UPDATE items SET name = ?2, updated_at = ?3 WHERE id = ?1", item_id, *name,
                now_ms());
      write_audit(c, board_id, "item", item_id, "update", "name", old_name, *name);
    }
    // A group change is not audited, and a pos change below leaves updated_at untouched.
    if (group_id) {
      c.execute("UPDATE items SET group_id = ?2, updated_at = ?3 WHERE id = ?1", item_id, *group_id,
                now_ms());
    }
    if (pos) c.execute("UPDATE items SET pos = ?2 WHERE id = ?1", item_id, *pos);
    // The search row is refreshed even when no field was given.
    refresh_search_index(c, item_id);
    tx.commit();
    return Json(nullptr);
  });

  t.add("delete_item", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string item_id = a.text("itemId");
    auto db = ctx.lock_db();
    Conn& c = *db;
    Tx tx(c);

    const std::string board_id = board_of_existing_item(c, item_id);
    // Marks the item and its direct children with one timestamp; grandchildren are not reached. An
    // item that is already deleted gets a new time.
    c.execute("UPDATE items SET deleted_at = ?2 WHERE id = ?1 OR parent_id = ?1", item_id,
              now_ms());
    // The children go to the recycle bin too, so their rows go with the parent's.
    drop_family_rows(c, item_id);
    write_audit(c, board_id, "item", item_id, "delete");
    tx.commit();
    return Json(nullptr);
  });

  t.add("restore_item", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string item_id = a.text("itemId");
    auto db = ctx.lock_db();
    Conn& c = *db;
    Tx tx(c);

    // An item deleted with its group comes back into a group that exists.
    restore_item_rows(c, item_id);
    // The rows come back after restore_item_rows, so the refresh sees the item and children as
    // restored.
    refresh_family_rows(c, item_id);
    tx.commit();
    return Json(nullptr);
  });

  t.add("duplicate_item", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string item_id = a.text("itemId");
    auto db = ctx.lock_db();
    Conn& c = *db;
    Tx tx(c);

    struct Source {
      std::string board_id;
      std::optional<std::string> group_id, parent_id;
      std::string name;
      double pos;
    };
    // query_row reads the single source row; all copies below take its board, and the top copy
    // also takes its group and parent.
    Stmt st = c.prepare("SELECT board_id, group_id, parent_id, name, pos FROM items WHERE id = ?1");
    st.bind(1, item_id);
    const Source src = query_row(st, [](Stmt& s) {
      return Source{s.text(0), s.opt_text(1), s.opt_text(2), s.text(3), s.f64(4)};
    });
    st = Stmt();

    constexpr std::string_view kInsert =
        "INSERT INTO items(id, board_id, group_id, parent_id, name, pos, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)";
    const std::string copy_id = new_id();
    c.execute(kInsert, copy_id, src.board_id, src.group_id, src.parent_id, src.name + " (copy)",
              src.pos + 0.5, now_ms());
    copy_cells(c, item_id, copy_id);

    std::vector<std::pair<std::string, std::string>> children;
    // Only live children are copied. They keep their names and are all placed at pos 1.0 under the
    // new copy, in the source's group.
    Stmt kids = c.prepare("SELECT id, name FROM items WHERE parent_id = ?1 AND deleted_at IS NULL");
    kids.bind(1, item_id);
    while (kids.step()) children.emplace_back(kids.text(0), kids.text(1));
    kids = Stmt();

    std::vector<std::string> made{copy_id};
    for (const auto& [child_id, child_name] : children) {
      const std::string id = new_id();
      c.execute(kInsert, id, src.board_id, src.group_id, copy_id, child_name, 1.0, now_ms());
      copy_cells(c, child_id, id);
      made.push_back(id);
    }
    // The copied children are live items, so they are searchable like the copy.
    for (const auto& id : made) refresh_search_index(c, id);
    tx.commit();
    return Json(copy_id);
  });

  t.add("reorder_items", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::vector<Reorder> updates = read_reorders(a, "updates");
    auto db = ctx.lock_db();
    Conn& c = *db;
    Tx tx(c);

    const int64_t now = now_ms();
    for (const Reorder& u : updates) {
      // An item that cannot be found skips the check, and its update then changes no row.
      if (auto board = item_board(c, u.item_id)) check_group(c, *board, u.group_id);
      // Every entry of the batch gets the same updated_at.
      c.execute("UPDATE items SET group_id = ?2, pos = ?3, updated_at = ?4 WHERE id = ?1",
                u.item_id, u.group_id, u.pos, now);
    }
    tx.commit();
    return Json(nullptr);
  });

  t.add("bulk_delete_items", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::vector<std::string> item_ids = a.text_list("itemIds");
    auto db = ctx.lock_db();
    Conn& c = *db;
    Tx tx(c);

    const int64_t now = now_ms();
    // Only live items are counted and logged: an id of no item, one already in the bin or
    // one listed twice changes nothing (and keeps the time an earlier deletion gave it).
    int64_t deleted = 0;
    for (const std::string& id : item_ids) {
      std::optional<std::string> board_id, name;
      {
        Stmt st =
            c.prepare("SELECT board_id, name FROM items WHERE id = ?1 AND deleted_at IS NULL");
        st.bind(1, id);
        if (!st.step()) continue;
        board_id = st.opt_text(0);
        name = st.opt_text(1);
      }
      c.execute("UPDATE items SET deleted_at = ?2 WHERE id = ?1 OR parent_id = ?1", id, now);
      drop_family_rows(c, id);
      // Logged as "bulk_delete", with the name as the new value. The result counts these entries:
      // for ["a","a","x"], with only a live, it is 1.
      write_audit(c, board_id, "item", id, "bulk_delete", std::nullopt, std::nullopt, name);
      ++deleted;
    }
    tx.commit();
    return Json(deleted);
  });

  t.add("bulk_move_items", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::vector<std::string> item_ids = a.text_list("itemIds");
    const std::string group_id = a.text("groupId");
    auto db = ctx.lock_db();
    Conn& c = *db;
    Tx tx(c);

    const int64_t now = now_ms();
    // Counts the items whose group changed: not ids of no item, nor items already there.
    int64_t moved = 0;
    for (const std::string& id : item_ids) {
      const auto board = item_board(c, id);
      if (!board) continue;
      // An item whose board differs from the group's throws, which stops the whole command before
      // commit.
      check_group(c, *board, group_id);
      // execute's return value is added as the count of changed rows. IS NOT also matches a NULL
      // group, so an ungrouped item counts as moved. Deleted items are not excluded.
      moved += c.execute(
          "UPDATE items SET group_id = ?2, updated_at = ?3 WHERE id = ?1 AND group_id IS NOT ?2",
          id, group_id, now);
    }
    tx.commit();
    return Json(moved);
  });
}

}  // namespace velora
