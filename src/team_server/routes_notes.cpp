// Personal notes and the team's programmes, through the program's own commands. A note
// belongs to the user who wrote it: the program's lists are narrowed to the user's own, and
// reminders the program claims for someone else wait for their owner.
#include <set>

#include "team_server/messages.h"
#include "team_server/route_helpers.h"

namespace velora::team {

namespace {

// Serves personal notes and team programmes by running the program's commands through BoardTx and
// run_read, while note ownership lives in team_note_owners. Reads fetch the program's list and
// keep only the ids the caller owns. Writes check ownership first and record it after a save. A
// due reminder is claimed by whoever asks, parked in team_notes_due against each of its owners,
// and handed out when that owner asks. Programme writes share one helper that refuses roles ranked
// below editor.
std::set<std::string> own_notes(Conn& c, const std::string& user_id) {
  Stmt st = c.prepare("SELECT note_id FROM team_note_owners WHERE user_id = ?1");
  st.bind(1, user_id);
  std::set<std::string> out;
  while (st.step()) out.insert(st.text(0));
  return out;
}

// A note the caller doesn't own answers 404, the same as a note that doesn't exist.
void require_own_note(Conn& c, const std::string& user_id, const std::string& note_id) {
  Stmt st = c.prepare("SELECT 1 FROM team_note_owners WHERE note_id = ?1 AND user_id = ?2");
  st.bind_all(note_id, user_id);
  if (!st.step()) throw HttpError{404, std::string(msg::kNotFound)};
}

Json only_own(const Json& notes, const std::set<std::string>& own) {
  Json out = Json::array();
  for (const Json& n : notes) {
    // The program's order is kept, and only entries whose id is in own pass.
    if (own.contains(n.value("id", std::string()))) out.push_back(n);
  }
  return out;
}

// A write of the user's own notes: no board, no stream event.
template <class F>
Json note_write(Team& team, const Session& s, F&& f) {
  // BoardTx is built on the write connection with the loaded actor, without naming a board.
  return team.store->write([&](Conn& c) {
    BoardTx tx(team, c, load_actor(c, s));
    return f(tx);
  });
}

Json note_list(Team& team, const Session& s, std::string_view command) {
  return team.store->read([&](Conn& c) {
    // The program's list is narrowed to the caller's notes as recorded in team_note_owners.
    return only_own(run_read(team, command, Json::object()), own_notes(c, s.user_id));
  });
}

}  // namespace

void add_note_routes(Router& r, Team& team) {
  r.add("GET", "/api/notes", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    send_json(res, 200, Json{{"notes", note_list(team, s, "notes_list")}});
  });
  r.add("GET", "/api/notes/deleted", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    send_json(res, 200, Json{{"notes", note_list(team, s, "notes_list_deleted")}});
  });
  r.add("POST", "/api/notes", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    Json note = call.body();
    const Json out = note_write(team, s, [&](BoardTx& tx) {
      const std::string given = note.value("id", std::string());
      // An id in the body means an update, which is allowed only for the caller's own note;
      // without one, the id comes from note_save's result.
      if (!given.empty()) require_own_note(tx.c, tx.actor.id, given);
      const std::string id = tx.run("note_save", Json{{"note", note}}).get<std::string>();
      // INSERT OR IGNORE leaves the owner row of an updated note as it was.
      tx.c.execute("INSERT OR IGNORE INTO team_note_owners (note_id, user_id) VALUES (?1, ?2)", id,
                   tx.actor.id);
      return Json{{"id", id}};
    });
    send_json(res, 200, out);
  });
  r.add("PATCH", "/api/notes/{n}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const Json& b = call.body();
    note_write(team, s, [&](BoardTx& tx) {
      require_own_note(tx.c, tx.actor.id, id);
      // Non-boolean values for deleted or pinned are ignored, and the three changes apply in the
      // order written here.
      if (auto it = b.find("deleted"); it != b.end() && it->is_boolean()) {
        tx.run(it->get<bool>() ? "note_delete" : "note_restore", Json{{"id", id}});
      }
      if (auto it = b.find("pinned"); it != b.end() && it->is_boolean()) {
        tx.run("note_set_pin", Json{{"id", id}, {"pinned", *it}});
      }
      // Any value, null included, replaces reminder_at; only a note present in notes_list is saved
      // again.
      if (auto it = b.find("reminder_at"); it != b.end()) {
        // The next time of a repeating reminder: the note as it is, with that time.
        for (Json n : run_read(team, "notes_list", Json::object())) {
          if (n.value("id", std::string()) != id) continue;
          n["reminder_at"] = *it;
          tx.run("note_save", Json{{"note", n}});
        }
      }
      return Json();
    });
    send_json(res, 200, Json{{"ok", true}});
  });
  r.add("POST", "/api/notes/reorder", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json& b = call.body();
    note_write(team, s, [&](BoardTx& tx) {
      const std::set<std::string> own = own_notes(tx.c, tx.actor.id);
      Json ids = Json::array();
      // Ids that aren't strings or aren't owned are dropped silently, and the rest keep their
      // order.
      for (const Json& id : b.value("ids", Json::array())) {
        if (id.is_string() && own.contains(id.get<std::string>())) ids.push_back(id);
      }
      return tx.run("notes_reorder", Json{{"ids", ids}});
    });
    send_json(res, 200, Json{{"ok", true}});
  });
  // One deleted note (?id=), or all the user's deleted notes.
  r.add("POST", "/api/notes/purge", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    // An empty id purges every deleted note the caller owns.
    const std::string only = call.req.param("id");
    const Json out = note_write(team, s, [&](BoardTx& tx) {
      int64_t purged = 0;
      for (const Json& n : only_own(run_read(team, "notes_list_deleted", Json::object()),
                                    own_notes(tx.c, tx.actor.id))) {
        const std::string id = n["id"];
        // Only owned notes that are already deleted are reached, so a given id that isn't both
        // purges nothing.
        if (!only.empty() && id != only) continue;
        // purged sums the counts the program reports.
        purged += tx.run("notes_purge", Json{{"id", id}}).get<int64_t>();
        tx.c.execute("DELETE FROM team_note_owners WHERE note_id = ?1", id);
      }
      return Json{{"purged", purged}};
    });
    send_json(res, 200, out);
  });
  r.add("POST", "/api/notes/due", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = note_write(team, s, [&](BoardTx& tx) {
      // The program claims every reminder due; each one not the caller's waits for its owner.
      for (const Json& n : tx.run("notes_due", Json::object())) {
        const std::string id = n.value("id", std::string());
        // One row is written for each owner of the note, so a claimed note with no owner row gets
        // none.
        tx.c.execute(
            "INSERT OR REPLACE INTO team_notes_due (note_id, user_id, note, claimed_at) SELECT "
            "note_id, user_id, ?2, ?3 FROM team_note_owners WHERE note_id = ?1",
            id, dump(n), team.clock.now_ms());
      }
      // Pending reminders come out oldest claim first, with the note id breaking ties.
      Stmt st = tx.c.prepare(
          "SELECT note FROM team_notes_due WHERE user_id = ?1 ORDER BY claimed_at, note_id");
      st.bind(1, tx.actor.id);
      Json claimed = Json::array();
      while (st.step()) claimed.push_back(st.json(0));
      // The statement is released before the DELETE runs on the same connection.
      st = Stmt();
      tx.c.execute("DELETE FROM team_notes_due WHERE user_id = ?1", tx.actor.id);
      // Both keys carry the same array.
      return Json{{"claimed", claimed}, {"notes", claimed}};
    });
    send_json(res, 200, out);
  });

  // ---- programmes: the team's, read by everyone and changed by editors and above.
  r.add("GET", "/api/programmes", [&team](Call& call, http::Response& res) {
    // Any signed-in role may list programmes.
    require_session(team, call.req);
    const Json list =
        team.store->read([&](Conn&) { return run_read(team, "programmes_list", Json::object()); });
    send_json(res, 200, Json{{"programmes", list}});
  });
  const auto programme_write = [&team](Call& call, const char* command, Json args) {
    const Session s = require_session(team, call.req);
    return note_write(team, s, [&](BoardTx& tx) {
      // Roles ranked below editor are refused with 403.
      if (role_rank(tx.actor.role) < role_rank("editor")) {
        throw HttpError{403, std::string(msg::kReadOnlyRole)};
      }
      return tx.run(command, args);
    });
  };
  r.add("POST", "/api/programmes", [programme_write](Call& call, http::Response& res) {
    // Only the body's programme field is passed on, and a missing one sends an empty object.
    const Json id =
        programme_write(call, "programme_save",
                        Json{{"programme", call.body().value("programme", Json::object())}});
    send_json(res, 200, Json{{"id", id}});
  });
  r.add("DELETE", "/api/programmes/{p}", [programme_write](Call& call, http::Response& res) {
    programme_write(call, "programme_delete", Json{{"id", call.params[0]}});
    send_json(res, 200, Json{{"ok", true}});
  });
  r.add("POST", "/api/programmes/{p}/archive", [programme_write](Call& call, http::Response& res) {
    programme_write(call, "programme_set_archived",
                    Json{{"id", call.params[0]}, {"archived", call.flag("archived", true)}});
    send_json(res, 200, Json{{"ok", true}});
  });
}

}  // namespace velora::team
