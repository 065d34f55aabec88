#include "team_server/board_writes.h"

#include <algorithm>
#include <map>

#include "team_server/router.h"
#include "team_server/storage_trouble.h"
#include "team_server/text_limits.h"

namespace velora::team {

int status_of_refusal(std::string_view text) {
  const auto has = [&](std::string_view part) { return text.find(part) != std::string_view::npos; };
  if (has("no rows") || has("not found") || has("no longer exists") || has("does not exist")) {
    return 404;
  }
  if (has("database is locked") || has("busy")) return 503;
  return 400;
}

Json BoardTx::run(std::string_view command, const Json& args) {
  // The program keeps texts of any length; the server keeps each to its field's limit.
  check_text_lengths(args);
  const CommandResult r = invoke(command_table(), team.ctx, command, args);
  if (!r.ok()) {
    // The program's handlers give SQLite's own words; a failing store is said as such.
    if (auto t = storage_trouble(r.error())) throw HttpError{t->status, std::string(t->sentence)};
    throw HttpError{status_of_refusal(r.error()), r.error()};
  }
  return r.value();
}

void BoardTx::touch(std::string_view board_id, std::string_view kind) {
  c.execute("UPDATE team_boards SET seq = seq + 1 WHERE board_id = ?1", board_id);
  c.execute(
      "INSERT INTO team_board_changes (board_id, seq, kind, data, user_id, at) SELECT board_id, "
      "seq, ?4, board_id, ?2, ?3 FROM team_boards WHERE board_id = ?1",
      board_id, actor.id, team.clock.now_ms(), kind);
}

BoardWriteRun::Marks BoardWriteRun::begin(BoardTx& tx) {
  Conn& c = tx.c;
  c.execute("DELETE FROM temp.team_actor");
  c.execute("INSERT INTO temp.team_actor (user_id, at) VALUES (?1, ?2)",
            tx.actor.id.empty() ? std::nullopt : std::optional(tx.actor.id), team.clock.now_ms());
  Marks m{};
  Stmt st = c.prepare("SELECT COALESCE(MAX(rowid), 0) FROM team_board_changes");
  if (st.step()) m.change_rowid = st.i64(0);
  st = c.prepare("SELECT COALESCE(MAX(id), 0) FROM audit");
  if (st.step()) m.audit_id = st.i64(0);
  return m;
}

std::vector<BoardEvent> BoardWriteRun::end(BoardTx& tx, const Marks& m) {
  Conn& c = tx.c;
  // The program writes its activity rows as "Me" at its own clock; on the server they name the
  // user and carry the server's time, as the change log does. What the rules did in answer
  // stays the rules' ("Automation").
  c.execute("UPDATE audit SET ts = ?2 WHERE id > ?1", m.audit_id, team.clock.now_ms());
  if (!tx.actor.id.empty()) {
    c.execute("UPDATE audit SET actor = ?2 WHERE id > ?1 AND actor = 'Me'", m.audit_id,
              tx.actor.name.empty() ? tx.actor.email : tx.actor.name);
  }
  struct Touched {
    int64_t changes = 0;
    int64_t seq = 0;
    std::string kind;  // the one kind changed, or "" for several
    bool mixed = false;
  };
  std::map<std::string, Touched> boards;
  {
    // The rows this write appended, read by their rowid range: the cost follows the write,
    // not the length of the log.
    Stmt st = c.prepare(
        "SELECT board_id, seq, kind FROM team_board_changes WHERE rowid > ?1 ORDER BY rowid");
    st.bind(1, m.change_rowid);
    while (st.step()) {
      Touched& t = boards[st.text(0)];
      const std::string kind = st.text(2);
      if (t.changes == 0) {
        t.kind = kind;
      } else if (!t.mixed && t.kind != kind) {
        t.mixed = true;
        t.kind.clear();
      }
      ++t.changes;
      t.seq = std::max(t.seq, st.i64(1));
    }
  }
  std::vector<BoardEvent> events;
  for (const auto& [board_id, t] : boards) {
    c.execute("UPDATE team_boards SET version = version + 1 WHERE board_id = ?1", board_id);
    int64_t version = 0;
    Stmt st = c.prepare("SELECT version FROM team_boards WHERE board_id = ?1");
    st.bind(1, board_id);
    if (st.step()) version = st.i64(0);
    const bool resync = tx.bulk_ || t.changes > kResyncChanges;
    Json data{{"board_id", board_id},
              {"actor_id", tx.actor.id.empty() ? Json() : Json(tx.actor.id)},
              {"entity", entity.empty() ? (t.kind.empty() ? "board" : t.kind) : entity},
              {"seq", t.seq},
              {"version", version},
              {"changes", t.changes}};
    if (!entity_id.empty()) data["entity_id"] = entity_id;
    events.push_back(BoardEvent{board_id, resync ? "resync" : "change", std::move(data),
                                session ? session->id : std::string()});
  }
  c.execute("DELETE FROM temp.team_actor");
  return events;
}

void BoardWriteRun::publish(const std::vector<BoardEvent>& events) {
  if (events.empty()) return;
  team.store->after_commit([&hub = team.hub, events] {
    for (const BoardEvent& e : events) {
      hub.publish_by("board:" + e.board_id, e.event, e.data, e.actor_session);
    }
  });
}

}  // namespace velora::team
