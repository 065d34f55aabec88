/*
 * Provides database routines that work on the caller's connection: writing activity-log rows,
 * reading and writing settings, creating boards and looking up board names. AuditCause sets a
 * thread-local entry id for its lifetime and restores the previous id when it is destroyed, so
 * nested causes unwind in order. write_audit reads that id to choose the actor and whether to fill
 * the cause column. The readers swallow Error and answer a default, while set_setting and
 * insert_board let it propagate.
 */
#include "core/helpers.h"

#include "core/clock.h"
#include "core/ids.h"

namespace velora {

namespace {
// The entry whose rules are running on this thread, 0 for none.
thread_local int64_t g_audit_cause = 0;
}  // namespace

// Keeping the previous value lets an inner cause end without clearing an outer one: with 7 active,
// AuditCause(9) then its destruction leaves 7 active again.
AuditCause::AuditCause(int64_t entry_id) : previous_(g_audit_cause) { g_audit_cause = entry_id; }
AuditCause::~AuditCause() { g_audit_cause = previous_; }

int64_t write_audit(Conn& c, OptText board_id, std::string_view entity, std::string_view entity_id,
                    std::string_view action, OptText field, OptText before, OptText after) {
  try {
    if (g_audit_cause != 0) {
      c.execute(
          "INSERT INTO audit(ts, actor, board_id, entity, entity_id, action, field, before, after, "
          "cause) VALUES (?1, 'Automation', ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
          now_ms(), board_id, entity, entity_id, action, field, before, after, g_audit_cause);
    } else {
      c.execute(
          "INSERT INTO audit(ts, actor, board_id, entity, entity_id, action, field, before, after) "
          "VALUES (?1, 'Me', ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
          now_ms(), board_id, entity, entity_id, action, field, before, after);
    }
    // Read right after the insert on the same connection, so it is the new audit row's id.
    return c.last_insert_rowid();
  } catch (const Error&) {
    return 0;
  }
}

std::string get_setting(Conn& c, std::string_view key) {
  try {
    Stmt st = c.prepare("SELECT value FROM settings WHERE key=?1");
    st.bind(1, key);
    // A missing key answers "" here, and a non-text value also answers "" because text throws
    // Error and the catch below handles it.
    if (!st.step()) return "";
    return st.text(0);
  } catch (const Error&) {
    return "";
  }
}

void set_setting(Conn& c, std::string_view key, std::string_view value) {
  c.execute(
      "INSERT INTO settings(key,value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET "
      "value=excluded.value",
      key, value);
}

std::string insert_board(Conn& c, std::string_view name, std::string_view icon,
                         std::string_view kind) {
  std::string id = new_id();
  // ?5 is bound once and used twice, so created_at and updated_at get the same timestamp.
  c.execute(
      "INSERT INTO boards(id,name,icon,color,kind,description,created_at,updated_at) "
      "VALUES (?1,?2,?3,'#56C271',?4,'',?5,?5)",
      id, name, icon, kind, now_ms());
  return id;
}

std::string board_name(Conn& c, std::string_view board_id) {
  try {
    Stmt st = c.prepare("SELECT name FROM boards WHERE id=?1");
    st.bind(1, board_id);
    if (!st.step()) return "Project";
    return st.text(0);
  } catch (const Error&) {
    return "Project";
  }
}

}  // namespace velora
