/*
 * Carries out the actions of a fired rule. execute_automation_action hands the action to dispatch,
 * which picks a handler by the action's "type" text, and turns a thrown Error into the returned
 * error text. Actions that need an item are skipped when the event has none. Cell changes go
 * through write_cell, which refreshes the item's search entry and writes an audit row only when
 * the stored text changes. member_of and text_member read action members and give nothing or the
 * fallback for a non-object action.
 */
#include "automation/actions.h"

#include "automation/values.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/ids.h"
#include "core/messages.h"
#include "core/search_index.h"
#include "portability/unicode.h"

namespace velora::automation {

namespace {

// One cell per (item, column) pair: a second write replaces the stored value instead of adding a
// row.
constexpr std::string_view kUpsertCell =
    "INSERT INTO cells(item_id, column_id, value) VALUES (?1,?2,?3)\n"
    "ON CONFLICT(item_id, column_id) DO UPDATE SET value=excluded.value";

using Outcome = std::optional<std::string>;

// An empty item id marks an event that is not about an item; dispatch skips every item action for
// such events.
bool has_item(const AutomationEvent& ev) { return !ev.item_id.empty(); }

// Writes (or with nullopt clears) one cell of the event's item and logs the change, so the
// activity log shows it and undoing the change that fired the rule puts the old value back.
void write_cell(Conn& c, const AutomationEvent& ev, const std::string& column_id,
                const std::optional<Json>& value) {
  // The old value is read first so the audit row holds both sides; both sides go through
  // canonical, so the comparison below is between texts of the same form.
  const Json old = read_cell_value(c, ev.item_id, column_id);
  std::optional<std::string> before;
  // A null old value (no row, a failed read or unparsable text) counts as no value, so clearing an
  // already empty cell writes no audit row.
  if (!old.is_null()) before = canonical(old);
  std::optional<std::string> after;
  if (value) {
    after = canonical(*value);
    c.execute(kUpsertCell, ev.item_id, column_id, *after);
  } else {
    c.execute("DELETE FROM cells WHERE item_id=?1 AND column_id=?2", ev.item_id, column_id);
  }
  // The search entry is refreshed even when the value did not change.
  refresh_search_index(c, ev.item_id);
  if (before != after)
    write_audit(c, ev.board_id, "item", ev.item_id, "update", column_id, before, after);
}

Outcome notify(Conn& c, const AutomationEvent& ev, const Json& a, RunResult& r) {
  // Notify never fails; the rendered text only joins the result's notifications, and a missing or
  // non-string "text" renders "Update".
  r.notifications.push_back(render_automation_template(c, ev, text_member(a, "text", "Update")));
  return std::nullopt;
}

Outcome assign(Conn& c, const AutomationEvent& ev, const Json& a) {
  // With no "column" member the action looks for a column titled "Owner"; a board without one
  // makes assign do nothing, with no error.
  const auto col = resolve_column(c, ev.board_id, text_member(a, "column", "Owner"));
  if (!col) return std::nullopt;
  const std::string person = text_member(a, "person", "");
  // The person is matched by id or by name ignoring case; when several people share a name, LIMIT
  // 1 takes whichever row the query returns first.
  const auto id = try_scalar<std::string>(
      c, "SELECT id FROM people WHERE id=?1 OR lower(name)=lower(?1) LIMIT 1", person);
  if (!id) {
    // The editor offers "me"; a rule that silently assigns nobody would look like it worked.
    if (person == "me") return std::string(msg::kNoPersonMe);
    return std::nullopt;
  }
  Json value = Json::object();
  // The cell becomes {"ids":[id]}, which replaces any people already in it instead of adding one.
  value["ids"] = Json::array({*id});
  write_cell(c, ev, col->id, value);
  return std::nullopt;
}

// A date given as text becomes the ms of that day; the word "today" the local midnight.
Json prepare_value(Json value) {
  // Non-object values, and objects without a text "date", pass unchanged; a date text
  // parse_cell_date rejects also stays as text. For example {"date":"today"} becomes {"date": <ms
  // of local midnight>}.
  if (!value.is_object()) return value;
  const auto it = value.find("date");
  if (it == value.end() || !it->is_string()) return value;
  const std::string& text = it->get_ref<const std::string&>();
  if (text == "today") {
    *it = today_start_ms();
  } else if (const auto ms = parse_cell_date(Json::object({{"date", text}}))) {
    *it = *ms;
  }
  return value;
}

Outcome set_column(Conn& c, const AutomationEvent& ev, const Json& a) {
  const auto col = resolve_column(c, ev.board_id, text_member(a, "column", ""));
  if (!col) return std::nullopt;
  const auto it = a.is_object() ? a.find("value") : a.end();
  // A missing "value" stores JSON null through the upsert path; only clear_column deletes the cell
  // row.
  const Json value = prepare_value(a.is_object() && it != a.end() ? *it : Json(nullptr));
  write_cell(c, ev, col->id, value);
  return std::nullopt;
}

Outcome clear_column(Conn& c, const AutomationEvent& ev, const Json& a) {
  const auto col = resolve_column(c, ev.board_id, text_member(a, "column", ""));
  if (!col) return std::nullopt;
  write_cell(c, ev, col->id, std::nullopt);
  return std::nullopt;
}

Outcome add_update(Conn& c, const AutomationEvent& ev, const Json& a) {
  const std::string body = render_automation_template(c, ev, text_member(a, "text", ""));
  // The update is top-level (no parent) with the author 'Automation'; no audit row or search
  // refresh is written for it.
  c.execute(
      "INSERT INTO updates_(id,item_id,parent_id,author,body,created_at)\n"
      "VALUES (?1,?2,NULL,'Automation',?3,?4)",
      new_id(), ev.item_id, body, now_ms());
  return std::nullopt;
}

Outcome create_item(Conn& c, const AutomationEvent& ev, const Json& a) {
  const std::string name = render_automation_template(c, ev, text_member(a, "name", "New item"));
  // The new item goes on the event's board into the group with the lowest pos; create_item runs
  // even for an event without an item.
  const auto group = first_group_id(c, ev.board_id);
  const std::string id = new_id();
  const int64_t now = now_ms();
  c.execute(
      "INSERT INTO items(id, board_id, group_id, name, pos, created_at, updated_at)\n"
      "VALUES (?1,?2,?3,?4,?5,?6,?6)",
      id, ev.board_id, group, name, static_cast<double>(now), now);
  refresh_search_index(c, id);
  write_audit(c, ev.board_id, "item", id, "create", std::nullopt, std::nullopt, name);
  return std::nullopt;
}

Outcome create_subitems(Conn& c, const AutomationEvent& ev, const Json& a) {
  // Without an array "names" one sub-item "Subtask" is made; non-string entries of a given array
  // are skipped.
  Json names = Json::array({"Subtask"});
  if (const Json* given = member_of(a, "names"); given && given->is_array()) names = *given;
  Stmt parent = c.prepare("SELECT board_id, group_id FROM items WHERE id=?1");
  parent.bind(1, ev.item_id);
  const auto [board_id, group_id] =
      query_row(parent, [](Stmt& s) { return std::make_pair(s.text(0), s.opt_text(1)); });
  // The read statement is released before the inserts run on the same connection.
  parent = Stmt();
  int64_t k = 0;
  for (const Json& name : names) {
    if (!name.is_string()) continue;
    const std::string id = new_id();
    c.execute(
        "INSERT INTO items(id, board_id, group_id, parent_id, name, pos, created_at, updated_at)\n"
        "VALUES (?1,?2,?3,?4,?5,?6,?7,?7)",
        id, board_id, group_id, ev.item_id, name.get<std::string>(), static_cast<double>(k++),
        now_ms());
    refresh_search_index(c, id);
    write_audit(c, board_id, "item", id, "create", std::nullopt, std::nullopt,
                name.get<std::string>());
  }
  return std::nullopt;
}

void move_to_group_id(Conn& c, const AutomationEvent& ev, const std::string& group) {
  // When the item has no group, from is empty and the audit row records no old group.
  const auto from =
      try_scalar<std::string>(c, "SELECT group_id FROM items WHERE id=?1", ev.item_id);
  c.execute("UPDATE items SET group_id=?1, updated_at=?2 WHERE id=?3", group, now_ms(), ev.item_id);
  // The group it left is kept, so the move can be undone.
  write_audit(c, ev.board_id, "item", ev.item_id, "update", "group_id", from, group);
}

Outcome create_group(Conn& c, const AutomationEvent& ev, const Json& a) {
  // The rendered title is trimmed; a title that is only white space creates nothing.
  const std::string title =
      trim_white_space(render_automation_template(c, ev, text_member(a, "group", "New group")));
  if (title.empty()) return std::nullopt;
  // A group whose title matches ignoring case is reused rather than duplicated.
  auto group = try_scalar<std::string>(
      c, "SELECT id FROM groups_ WHERE board_id=?1 AND lower(title)=lower(?2) LIMIT 1", ev.board_id,
      title);
  if (!group) {
    // A new group goes last: groups at pos 1 and 4 give 5, and a board without groups gives 0 + 1
    // = 1; value_or covers a failed read.
    const double pos =
        try_scalar<double>(c, "SELECT COALESCE(MAX(pos), 0) + 1 FROM groups_ WHERE board_id=?1",
                           ev.board_id)
            .value_or(1.0);
    group = new_id();
    c.execute("INSERT INTO groups_(id, board_id, title, color, pos) VALUES (?1,?2,?3,?4,?5)",
              *group, ev.board_id, title, "#579bfc", pos);
    write_audit(c, ev.board_id, "group", *group, "create", std::nullopt, std::nullopt, title);
  }
  const Json* move = member_of(a, "move_item");
  // Moving is the default; only a boolean false keeps the item in place, so "false" as a string
  // still moves it.
  const bool move_item = !(move && move->is_boolean() && !move->get<bool>());
  // create_group is not an item action, so it creates the group even for an itemless event and
  // moves only when there is an item.
  if (move_item && has_item(ev)) move_to_group_id(c, ev, *group);
  return std::nullopt;
}

Outcome move_to_group(Conn& c, const AutomationEvent& ev, const Json& a) {
  // A group that is not found by id or title leaves the item where it is, with no error.
  const auto group = find_group_id(c, ev.board_id, text_member(a, "group", ""));
  if (group) move_to_group_id(c, ev, *group);
  return std::nullopt;
}

Outcome archive(Conn& c, const AutomationEvent& ev) {
  // Archiving only stamps deleted_at; the item's row and cells stay.
  c.execute("UPDATE items SET deleted_at=?1 WHERE id=?2", now_ms(), ev.item_id);
  write_audit(c, ev.board_id, "item", ev.item_id, "delete");
  return std::nullopt;
}

Outcome dispatch(Conn& c, const AutomationEvent& ev, const Json& a, RunResult& r) {
  // A missing or non-string type becomes "" and is reported as an unknown action.
  const std::string type = text_member(a, "type", "");
  if (type == "notify") return notify(c, ev, a, r);
  if (type == "create_item") return create_item(c, ev, a);
  if (type == "create_group") return create_group(c, ev, a);
  if (type == "push_outbox") {
    // This error goes into the result directly and the action returns nullopt, so it is not
    // prefixed with the rule's name.
    r.errors.emplace_back(msg::kOutboxRetired);
    return std::nullopt;
  }
  // Every name here must also have its own branch below: archive is whatever remains after the
  // other checks, so a name without a branch would archive the item.
  static constexpr std::string_view kItemActions[] = {
      "assign",          "set_column",    "clear_column",  "add_update",
      "create_subitems", "move_to_group", "move_to_board", "archive"};
  bool known = false;
  for (std::string_view t : kItemActions) known = known || t == type;
  if (!known) {
    r.errors.push_back(fill(msg::kUnknownAction, type));
    return std::nullopt;
  }
  // A known item action on an itemless event is skipped without an error.
  if (!has_item(ev)) return std::nullopt;
  if (type == "assign") return assign(c, ev, a);
  if (type == "set_column") return set_column(c, ev, a);
  if (type == "clear_column") return clear_column(c, ev, a);
  if (type == "add_update") return add_update(c, ev, a);
  if (type == "create_subitems") return create_subitems(c, ev, a);
  if (type == "move_to_group") return move_to_group(c, ev, a);
  if (type == "move_to_board") {
    return move_item_to_board(c, ev, text_member(a, "board", ""), text_member(a, "group", ""), r);
  }
  return archive(c, ev);
}

}  // namespace

const Json* member_of(const Json& action, const char* key) {
  if (!action.is_object()) return nullptr;
  const auto it = action.find(key);
  // The pointer points into the action and stays valid only while the action does.
  return it == action.end() ? nullptr : &*it;
}

std::string text_member(const Json& action, const char* key, std::string_view fallback) {
  const Json* v = member_of(action, key);
  // A member of another type gives the fallback, so {"text": 5} reads as the fallback text.
  return v && v->is_string() ? v->get<std::string>() : std::string(fallback);
}

std::optional<std::string> find_group_id(Conn& c, std::string_view board_id,
                                         std::string_view text) {
  return try_scalar<std::string>(
      c, "SELECT id FROM groups_ WHERE board_id=?1 AND (id=?2 OR lower(title)=lower(?2)) LIMIT 1",
      board_id, text);
}

std::optional<std::string> first_group_id(Conn& c, std::string_view board_id) {
  // ORDER BY pos picks the first group by position; nullopt for a board without groups.
  return try_scalar<std::string>(c, "SELECT id FROM groups_ WHERE board_id=?1 ORDER BY pos LIMIT 1",
                                 board_id);
}

std::optional<std::string> execute_automation_action(Conn& c, const AutomationEvent& ev,
                                                     const Json& action, RunResult& result) {
  // Only Error is caught here; any other exception reaches the runner, which catches
  // std::exception.
  try {
    return dispatch(c, ev, action, result);
  } catch (const Error& e) {
    return std::string(e.what());
  }
}

}  // namespace velora::automation
