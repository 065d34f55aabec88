// Company announcements: owners and administrators post, everyone reads and acknowledges.
#include "core/ids.h"
#include "team_server/bulletin.h"
#include "team_server/messages.h"
#include "team_server/route_helpers.h"
#include "team_server/text_limits.h"

namespace velora::team {

namespace {

// Reads an optional millisecond column: SQL NULL becomes JSON null, and any other value becomes
// the 64-bit integer.
Json maybe_ms(Stmt& st, int col) { return st.is_null(col) ? Json() : Json(st.i64(col)); }

// Builds the client's object from one row of the listing query, so the column order must match
// that SELECT. Columns 0–11 come from the announcement. Columns 12 and 13 come from the caller's
// own mark row, which is NULL when absent, so read and acked are then false. Column 14 is the
// acknowledgement count.
Json announcement_json(Stmt& st) {
  return Json{{"id", st.text(0)},
              {"author_id", st.text(1)},
              {"author_name", st.text(2)},
              {"title", st.text(3)},
              {"body", st.text(4)},
              {"kind", st.text(5)},
              {"event_at", maybe_ms(st, 6)},
              {"pinned", st.i64(7) != 0},
              {"ack_required", st.i64(8) != 0},
              {"show_banner", st.i64(9) != 0},
              {"created_at", st.i64(10)},
              {"updated_at", st.i64(11)},
              {"read", !st.is_null(12)},
              {"acked", !st.is_null(13)},
              {"ack_count", st.i64(14)}};
}

// Tells whether a stored announcement has this id. The write routes use it to choose between
// update and insert, or to answer 404.
bool exists(Conn& c, const std::string& id) {
  Stmt st = c.prepare("SELECT 1 FROM team_announcements WHERE id = ?1");
  st.bind(1, id);
  return st.step();
}

// Only actors for whom is_admin() holds may post, edit or delete; any other actor gets 403.
void require_poster(const Actor& a) {
  if (!a.is_admin()) throw HttpError{403, std::string(msg::kPostersOnly)};
}

// A flag counts as set only when the key is present and holds JSON true. A string "true" or a
// number 1 reads as false.
bool flag_of(const Json& b, const char* key) {
  auto it = b.find(key);
  return it != b.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

void add_announcement_routes(Router& r, Team& team) {
  r.add("GET", "/api/announcements", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    // Pinned announcements come first, then the newest. The id breaks ties so that rows with equal
    // timestamps keep a stable order.
    const Json out = board_read(team, s, [](Conn& c, const Actor& a) {
      Stmt st = c.prepare(
          "SELECT n.id, COALESCE(n.author_id, ''), n.author_name, n.title, n.body, n.kind, "
          "n.event_at, n.pinned, n.ack_required, n.show_banner, n.created_at, n.updated_at, "
          "m.read_at, m.acked_at, (SELECT COUNT(*) FROM team_announcement_marks k "
          "WHERE k.announcement_id = n.id AND k.acked_at IS NOT NULL) "
          "FROM team_announcements n LEFT JOIN team_announcement_marks m "
          "ON m.announcement_id = n.id AND m.user_id = ?1 "
          "ORDER BY n.pinned DESC, n.created_at DESC, n.id");
      // ?1 is the caller's id, so the LEFT JOIN picks at most the caller's own mark row for each
      // announcement.
      st.bind(1, a.id);
      Json list = Json::array();
      while (st.step()) list.push_back(announcement_json(st));
      // Replaces the listing statement with an empty one before the next statement is prepared on
      // the same connection.
      st = Stmt();
      Stmt count = c.prepare("SELECT COUNT(*) FROM team_users WHERE status = 'active'");
      // The count of active users is sent beside each ack_count. If the count query yields no row,
      // 1 is used.
      const int64_t members = count.step() ? count.i64(0) : 1;
      return Json{{"announcements", list}, {"members", members}, {"can_post", a.is_admin()}};
    });
    send_json(res, 200, out);
  });

  // Creates, or replaces the announcement with that id.
  r.add("POST", "/api/announcements", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json& b = call.body();
    // The title is trimmed first, so a title made only of spaces is refused with 400.
    const std::string title = trimmed(call.text("title"));
    if (title.empty()) throw HttpError{400, std::string(msg::kAnnouncementTitleNeeded)};
    check_text_length(title, "title");
    check_text_length(call.text("body"), "body");
    // A client-sent id only selects an existing row. An id that matches nothing is dropped for a
    // fresh one, so the answer's id can differ from the one sent.
    const std::string given = call.text("id");
    const std::string kind = announcement_kind(call.text("kind"));
    const auto ev = b.find("event_at");
    // 0 stands for none: NULLIF stores it as NULL.
    const int64_t event_at = ev != b.end() && ev->is_number() ? ev->get<int64_t>() : 0;
    const std::string id = team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      // The poster check uses the actor loaded inside this write, not state taken from the session
      // earlier.
      require_poster(a);
      const int64_t now = team.clock.now_ms();
      const bool update = !given.empty() && exists(c, given);
      const std::string id = update ? given : new_id();
      if (update) {
        // An update keeps author, author_name and created_at. Readers' marks are untouched, so
        // earlier reads and acknowledgements still count after an edit.
        c.execute(
            "UPDATE team_announcements SET title = ?2, body = ?3, kind = ?4, event_at = NULLIF(?5, "
            "0), "
            "pinned = ?6, ack_required = ?7, show_banner = ?8, updated_at = ?9 WHERE id = ?1",
            id, title, call.text("body"), kind, event_at, flag_of(b, "pinned") ? 1 : 0,
            flag_of(b, "ack_required") ? 1 : 0, flag_of(b, "show_banner") ? 1 : 0, now);
      } else {
        // author_name falls back to the email when the name is empty. created_at and updated_at
        // both take ?11, the same now.
        c.execute(
            "INSERT INTO team_announcements (id, author_id, author_name, title, body, kind, "
            "event_at, pinned, ack_required, show_banner, created_at, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULLIF(?7, 0), ?8, ?9, ?10, ?11, ?11)",
            id, a.id, a.name.empty() ? a.email : a.name, title, call.text("body"), kind, event_at,
            flag_of(b, "pinned") ? 1 : 0, flag_of(b, "ack_required") ? 1 : 0,
            flag_of(b, "show_banner") ? 1 : 0, now);
        // The author has read what they wrote.
        c.execute(
            "INSERT INTO team_announcement_marks (announcement_id, user_id, read_at) "
            "VALUES (?1, ?2, ?3)",
            id, a.id, now);
      }
      return id;
    });
    // Clients are told after every create or update; the GET route tells no one.
    tell_everyone_changed(team);
    send_json(res, 200, Json{{"ok", true}, {"id", id}});
  });

  r.add("DELETE", "/api/announcements/{a}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    team.store->write([&](Conn& c) {
      require_poster(load_actor(c, s));
      // Existence is checked inside the same write, so an id that is already gone gets 404 rather
      // than a silent success.
      if (!exists(c, id)) throw HttpError{404, std::string(msg::kNotFound)};
      c.execute("DELETE FROM team_announcements WHERE id = ?1", id);
    });
    tell_everyone_changed(team);
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("POST", "/api/announcements/{a}/read", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    // read defaults to true. Sending false binds 0, which NULLIF turns into NULL, clearing read_at
    // while acked_at stays as it was. Only the caller's own state changes, so nobody else is told.
    const bool read = call.flag("read", true);
    team.store->write([&](Conn& c) {
      if (!exists(c, id)) throw HttpError{404, std::string(msg::kNotFound)};
      c.execute(
          "INSERT INTO team_announcement_marks (announcement_id, user_id, read_at) "
          "VALUES (?1, ?2, NULLIF(?3, 0)) ON CONFLICT (announcement_id, user_id) "
          "DO UPDATE SET read_at = excluded.read_at",
          id, s.user_id, read ? team.clock.now_ms() : int64_t{0});
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  // Acknowledging counts once and reads it too.
  r.add("POST", "/api/announcements/{a}/ack", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    call.body();
    team.store->write([&](Conn& c) {
      if (!exists(c, id)) throw HttpError{404, std::string(msg::kNotFound)};
      const int64_t now = team.clock.now_ms();
      // The COALESCE calls keep the first timestamps. A repeated ack changes neither acked_at nor
      // ack_count, and it fills read_at only if it was still empty.
      c.execute(
          "INSERT INTO team_announcement_marks (announcement_id, user_id, read_at, acked_at) "
          "VALUES (?1, ?2, ?3, ?3) ON CONFLICT (announcement_id, user_id) DO UPDATE SET "
          "read_at = COALESCE(read_at, excluded.read_at), "
          "acked_at = COALESCE(acked_at, excluded.acked_at)",
          id, s.user_id, now);
    });
    tell_everyone_changed(team);
    send_json(res, 200, Json{{"ok", true}});
  });
}

}  // namespace velora::team
