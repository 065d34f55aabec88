// Project contacts: the people outside the tool who matter to a board.
#include <optional>
#include <string>

#include "commands/registry.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/ids.h"
#include "core/messages.h"

namespace velora {

namespace {

// One list_contacts row as a Contact, keys in byte order.
Json read_contact(const Stmt& s) {
  // Each index here matches the column list of the list_contacts query: 0 id, 1 name, 2 role, 3
  // company, 4 email, 5 phone, 6 notes, 7 pos, 8 created_at. Changing that query's columns means
  // changing these indices too.
  Json p = Json::object();
  p["company"] = s.text(3);
  p["created_at"] = s.i64(8);
  p["email"] = s.text(4);
  p["id"] = s.text(0);
  p["name"] = s.text(1);
  p["notes"] = s.text(6);
  p["phone"] = s.text(5);
  p["pos"] = s.f64(7);
  p["role"] = s.text(2);
  return p;
}

// Contacts come ordered by pos, and ties fall back to creation time. A board with no contacts, or
// an unknown board id, gives an empty array.
CommandResult list_contacts(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  auto db = ctx.lock_db();
  Stmt st = db->prepare(
      "SELECT id,name,role,company,email,phone,notes,pos,created_at FROM contacts "
      "WHERE board_id = ?1 ORDER BY pos ASC, created_at ASC");
  st.bind(1, board_id);
  // Unlike the other lists, a row that cannot be read fails the whole list.
  Json out = Json::array();
  while (st.step()) out.push_back(read_contact(st));
  return out;
}

// With an id it edits that contact in place, and without one it creates a new one. Every optional
// field falls back to an empty string, so an edit that leaves out, say, role clears the stored
// role.
CommandResult upsert_contact(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  const auto id = a.opt_text("id");
  const std::string name = a.text("name");
  const std::string role = a.opt_text("role").value_or("");
  const std::string company = a.opt_text("company").value_or("");
  const std::string email = a.opt_text("email").value_or("");
  const std::string phone = a.opt_text("phone").value_or("");
  const std::string notes = a.opt_text("notes").value_or("");

  auto db = ctx.lock_db();
  Conn& c = *db;
  Tx tx(c);
  if (id) {
    const int64_t changed = c.execute(
        "UPDATE contacts SET name=?2, role=?3, company=?4, email=?5, phone=?6, notes=?7 "
        "WHERE id=?1",
        *id, name, role, company, email, phone, notes);
    // An id that matches no row returns here, before the commit and without an audit row.
    if (changed == 0) return Fail{std::string(msg::kContactGone)};
    write_audit(c, board_id, "contact", *id, "update", std::nullopt, std::nullopt, name);
    tx.commit();
    return Json(*id);
  }
  const std::string new_contact = new_id();
  // A new contact goes one past the board's highest pos. The first contact on a board gets 0 + 1 =
  // 1, and 1 is also used if the query fails.
  const double pos =
      try_scalar<double>(c, "SELECT COALESCE(MAX(pos), 0) + 1 FROM contacts WHERE board_id = ?1",
                         board_id)
          .value_or(1.0);
  c.execute(
      "INSERT INTO contacts(id,board_id,name,role,company,email,phone,notes,pos,created_at) "
      "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)",
      new_contact, board_id, name, role, company, email, phone, notes, pos, now_ms());
  write_audit(c, board_id, "contact", new_contact, "create", std::nullopt, std::nullopt, name);
  tx.commit();
  return Json(new_contact);
}

CommandResult delete_contact(AppContext& ctx, const Args& a) {
  const std::string id = a.text("id");
  auto db = ctx.lock_db();
  Conn& c = *db;
  Tx tx(c);
  // The board is read before the delete because the row is gone afterwards. An unknown id deletes
  // nothing but still writes an audit row with no board.
  const auto board_id =
      try_scalar<std::string>(c, "SELECT board_id FROM contacts WHERE id = ?1", id);
  c.execute("DELETE FROM contacts WHERE id = ?1", id);
  write_audit(c, board_id ? OptText(*board_id) : std::nullopt, "contact", id, "delete");
  tx.commit();
  return Json(nullptr);
}

}  // namespace

void register_contact_commands(CommandTable& t) {
  t.add("list_contacts", list_contacts);
  t.add("upsert_contact", upsert_contact);
  t.add("delete_contact", delete_contact);
}

}  // namespace velora
