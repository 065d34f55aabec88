// The RAID log: each board's risks, assumptions, issues, dependencies and decisions, with a
// trail of updates that also keeps every earlier status and mitigation text.
#include <algorithm>
#include <optional>
#include <string>

#include "commands/registry.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/ids.h"
#include "core/messages.h"

namespace velora {

namespace {

// An absent value becomes JSON null rather than 0, so "none" stays distinct from zero.
Json opt_int(const std::optional<int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

// One list_raid row as a RaidEntry, keys in byte order.
Json read_raid_entry(const Stmt& s) {
  // Column indexes follow the list_raid SELECT. Column 13 is the number of trail rows and 14 the
  // newest trail time, which is NULL when there are none.
  Json e = Json::object();
  e["created_at"] = s.i64(11);
  e["description"] = s.text(3);
  e["due"] = opt_int(s.opt_i64(9));
  e["id"] = s.text(0);
  e["impact"] = s.i64(5);
  e["kind"] = s.text(1);
  e["last_update"] = opt_int(s.opt_i64(14));
  e["likelihood"] = s.i64(6);
  e["mitigation"] = s.text(8);
  e["owner"] = s.text(4);
  e["pos"] = s.f64(10);
  e["status"] = s.text(7);
  e["title"] = s.text(2);
  e["updated_at"] = s.i64(12);
  e["updates"] = s.i64(13);
  return e;
}

// One raid_updates row (id,raid_id,body,prev,author,kind,created_at) as a RaidUpdate.
Json read_raid_update(const Stmt& s) {
  Json u = Json::object();
  u["author"] = s.text(4);
  u["body"] = s.text(2);
  u["created_at"] = s.i64(6);
  u["id"] = s.text(0);
  u["kind"] = s.text(5);
  u["prev"] = s.text(3);
  u["raid_id"] = s.text(1);
  return u;
}

// Returns entries of every kind for the board as one list, ordered by pos with creation time
// breaking ties.
CommandResult list_raid(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  auto db = ctx.lock_db();
  Stmt st = db->prepare(
      "SELECT id,kind,title,description,owner,impact,likelihood,status,mitigation,due,pos,"
      "created_at,updated_at,"
      "(SELECT COUNT(*) FROM raid_updates u WHERE u.raid_id=raid.id),"
      "(SELECT MAX(created_at) FROM raid_updates u WHERE u.raid_id=raid.id) "
      "FROM raid WHERE board_id=?1 ORDER BY pos, created_at");
  st.bind(1, board_id);
  return read_list(st, read_raid_entry);
}

// Impact and likelihood run from 1 to 5.
int64_t score(const std::optional<int64_t>& v) { return v ? std::clamp<int64_t>(*v, 1, 5) : 3; }

// Trail rows filed here have an empty author. Body is the new text and prev the text it replaced,
// which is how the trail keeps every earlier value.
void add_trail_row(Conn& c, std::string_view raid_id, std::string_view board_id,
                   std::string_view body, std::string_view prev, std::string_view kind) {
  c.execute(
      "INSERT INTO raid_updates(id,raid_id,board_id,body,prev,author,kind,created_at) VALUES "
      "(?1,?2,?3,?4,?5,'',?6,?7)",
      new_id(), raid_id, board_id, body, prev, kind, now_ms());
}

// A trail row filed by the backend itself; its failure does not fail the save.
void try_trail_row(Conn& c, std::string_view raid_id, std::string_view board_id,
                   std::string_view body, std::string_view prev, std::string_view kind) {
  try {
    add_trail_row(c, raid_id, board_id, body, prev, kind);
  } catch (const Error&) {
  }
}

// Updates the entry when a non-empty id is given; otherwise it creates one at the end of the
// board's order. Both paths run in one transaction, write one audit row carrying the title, and
// return the entry id.
CommandResult upsert_raid(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  const auto id = a.opt_text("id");
  const std::string kind = a.text("kind");
  const std::string title = a.text("title");
  const std::string description = a.opt_text("description").value_or("");
  const std::string owner = a.opt_text("owner").value_or("");
  // score clamps to 1..5 and uses 3 when the value is absent, so 9 becomes 5, 0 becomes 1 and an
  // omitted value gives 3.
  const int64_t impact = score(a.opt_i64("impact"));
  const int64_t likelihood = score(a.opt_i64("likelihood"));
  // Omitted fields take their defaults on an update as well. So leaving out status sets it back to
  // open and records that as a status change.
  const std::string status = a.opt_text("status").value_or("open");
  const std::string mitigation = a.opt_text("mitigation").value_or("");
  const auto due = a.opt_i64("due");

  auto db = ctx.lock_db();
  Conn& c = *db;
  Tx tx(c);
  // An empty id is treated like no id and creates a new entry.
  if (id && !id->empty()) {
    std::optional<std::pair<std::string, std::string>> before;
    try {
      Stmt st = c.prepare("SELECT mitigation, status FROM raid WHERE id=?1");
      st.bind(1, *id);
      if (st.step()) before.emplace(st.text(0), st.text(1));
    } catch (const Error&) {
    }
    // The old mitigation and status are read before the update so the trail can record what they
    // replaced. A missing row and a failed read both answer kRaidEntryGone.
    if (!before) return Fail{std::string(msg::kRaidEntryGone)};
    c.execute(
        "UPDATE raid SET kind=?2, title=?3, description=?4, owner=?5, impact=?6, likelihood=?7, "
        "status=?8, mitigation=?9, due=?10, updated_at=?11 WHERE id=?1",
        *id, kind, title, description, owner, impact, likelihood, status, mitigation, due,
        now_ms());
    // Trail rows are filed only when the text actually differs, compared byte for byte.
    if (mitigation != before->first) {
      try_trail_row(c, *id, board_id, mitigation, before->first, "mitigation");
    }
    if (status != before->second) {
      try_trail_row(c, *id, board_id, status, before->second, "status");
    }
    // The audit row uses the boardId passed in, not the board stored on the entry.
    write_audit(c, board_id, "raid", *id, "update", std::nullopt, std::nullopt, title);
    tx.commit();
    return Json(*id);
  }
  const std::string new_entry = new_id();
  // pos is the board's highest pos plus one. It is 1.0 when the board has no entries or the read
  // fails.
  const double pos =
      try_scalar<double>(c, "SELECT COALESCE(MAX(pos),0.0)+1.0 FROM raid WHERE board_id=?1",
                         board_id)
          .value_or(1.0);
  c.execute(
      "INSERT INTO raid(id,board_id,kind,title,description,owner,impact,likelihood,status,"
      "mitigation,due,pos,created_at,updated_at) "
      "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?13)",
      new_entry, board_id, kind, title, description, owner, impact, likelihood, status, mitigation,
      due, pos, now_ms());
  write_audit(c, board_id, "raid", new_entry, "create", std::nullopt, std::nullopt, title);
  tx.commit();
  return Json(new_entry);
}

CommandResult delete_raid(AppContext& ctx, const Args& a) {
  const std::string id = a.text("id");
  auto db = ctx.lock_db();
  Conn& c = *db;
  Tx tx(c);
  // The board is read before the delete so the audit row can name it. An unknown id gives no
  // board, and the deletes match nothing, but an audit row is still written.
  const auto board_id = try_scalar<std::string>(c, "SELECT board_id FROM raid WHERE id=?1", id);
  c.execute("DELETE FROM raid_updates WHERE raid_id=?1", id);
  c.execute("DELETE FROM raid WHERE id=?1", id);
  write_audit(c, board_id ? OptText(*board_id) : std::nullopt, "raid", id, "delete");
  tx.commit();
  return Json(nullptr);
}

// Newest first. rowid orders trail rows created in the same millisecond.
CommandResult list_raid_updates(AppContext& ctx, const Args& a) {
  const std::string raid_id = a.text("raidId");
  auto db = ctx.lock_db();
  Stmt st = db->prepare(
      "SELECT id,raid_id,body,prev,author,kind,created_at FROM raid_updates WHERE raid_id=?1 "
      "ORDER BY created_at DESC, rowid DESC");
  st.bind(1, raid_id);
  return read_list(st, read_raid_update);
}

// Adds a note-style update with empty prev; kind defaults to note when absent or empty. A
// non-empty status that differs from the stored one is applied, and a separate status trail row
// records the old value. The entry's updated_at is bumped either way, and one audit row is
// written.
CommandResult add_raid_update(AppContext& ctx, const Args& a) {
  const std::string raid_id = a.text("raidId");
  const std::string body = a.text("body");
  const std::string author = a.opt_text("author").value_or("");
  std::string kind = a.opt_text("kind").value_or("");
  if (kind.empty()) kind = "note";
  const auto status = a.opt_text("status");

  auto db = ctx.lock_db();
  Conn& c = *db;
  Tx tx(c);
  const auto board_id =
      try_scalar<std::string>(c, "SELECT board_id FROM raid WHERE id=?1", raid_id);
  // The board comes from the entry itself, so an unknown raidId fails before anything is inserted.
  if (!board_id) return Fail{std::string(msg::kRaidEntryGone)};
  const std::string update_id = new_id();
  c.execute(
      "INSERT INTO raid_updates(id,raid_id,board_id,body,prev,author,kind,created_at) VALUES "
      "(?1,?2,?3,?4,'',?5,?6,?7)",
      update_id, raid_id, *board_id, body, author, kind, now_ms());
  if (status && !status->empty()) {
    const std::string current =
        try_scalar<std::string>(c, "SELECT status FROM raid WHERE id=?1", raid_id).value_or("");
    if (*status != current) {
      c.execute("UPDATE raid SET status=?1, updated_at=?2 WHERE id=?3", *status, now_ms(), raid_id);
      try_trail_row(c, raid_id, *board_id, *status, current, "status");
    }
  }
  // This runs even after a status change, so every added update bumps updated_at.
  c.execute("UPDATE raid SET updated_at=?1 WHERE id=?2", now_ms(), raid_id);
  write_audit(c, *board_id, "raid", raid_id, "update", "updates");
  tx.commit();
  return Json(update_id);
}

// Removes one trail row, whether a note or a recorded status or mitigation change, and writes no
// audit row.
CommandResult delete_raid_update(AppContext& ctx, const Args& a) {
  const std::string id = a.text("id");
  auto db = ctx.lock_db();
  db->execute("DELETE FROM raid_updates WHERE id=?1", id);
  return Json(nullptr);
}

}  // namespace

// Binds the six RAID command names to their handlers.
void register_raid_commands(CommandTable& t) {
  t.add("list_raid", list_raid);
  t.add("upsert_raid", upsert_raid);
  t.add("delete_raid", delete_raid);
  t.add("list_raid_updates", list_raid_updates);
  t.add("add_raid_update", add_raid_update);
  t.add("delete_raid_update", delete_raid_update);
}

}  // namespace velora
