// A person's notifications: listed newest first with the unread count, read one by one or all
// at once, and cleared.
#include "team_server/bulletin.h"
#include "team_server/messages.h"
#include "team_server/route_helpers.h"

namespace velora::team {

namespace {

// A stored field of the record's data, or null.
Json field(const Json& data, const char* key) {
  // Answers a copy of the stored value, or a null Json when the key is absent, so a missing key
  // still shows up in the answer as null: data {"title":"Hi"} gives title "Hi" and body null.
  auto it = data.find(key);
  return it == data.end() ? Json() : *it;
}

}  // namespace

void add_notification_routes(Router& r, Team& team) {
  // Lists only the caller's rows, at most 500, newest first; rowid breaks ties so two
  // notifications with the same created_at come newest-inserted first.
  r.add("GET", "/api/notifications", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = board_read(team, s, [](Conn& c, const Actor& a) {
      Stmt st = c.prepare(
          "SELECT id, kind, data, created_at, read_at FROM team_notifications "
          "WHERE user_id = ?1 ORDER BY created_at DESC, rowid DESC LIMIT 500");
      st.bind(1, a.id);
      Json items = Json::array();
      int64_t unread = 0;
      while (st.step()) {
        Json data = st.json(2);
        // Data that is not a JSON object, such as an array or null, is treated as empty, so every
        // field below reads as null.
        if (!data.is_object()) data = Json::object();
        // A row counts as read when read_at is set, and unread is counted only over the rows
        // returned: with 600 unread it reports 500.
        const bool is_read = !st.is_null(4);
        if (!is_read) ++unread;
        items.push_back(Json{{"id", st.text(0)},
                             {"kind", st.text(1)},
                             {"title", field(data, "title")},
                             {"body", field(data, "body")},
                             {"created_at", st.i64(3)},
                             {"read_at", is_read ? Json(st.i64(4)) : Json()},
                             {"board_id", field(data, "board_id")},
                             {"item_id", field(data, "item_id")},
                             {"thread_id", field(data, "thread_id")},
                             {"user_id", field(data, "user_id")}});
      }
      return Json{{"items", items}, {"unread", unread}};
    });
    send_json(res, 200, out);
  });

  r.add("POST", "/api/notifications/read", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    call.body();
    team.store->write([&](Conn& c) {
      // Only rows still unread are stamped, so notifications read earlier keep their first read
      // time.
      c.execute("UPDATE team_notifications SET read_at = ?2 WHERE user_id = ?1 AND read_at IS NULL",
                s.user_id, team.clock.now_ms());
    });
    // Called only after the write has finished, with the caller's id.
    tell_changed(team, {s.user_id});
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("POST", "/api/notifications/clear", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    call.body();
    // Only the exact text "true" deletes everything; any other value, or none, deletes only the
    // rows already read.
    const bool all = call.req.param("all") == "true";
    const int64_t cleared = team.store->write([&](Conn& c) {
      // The value execute answers becomes the write's result and is sent back as cleared.
      return all ? c.execute("DELETE FROM team_notifications WHERE user_id = ?1", s.user_id)
                 : c.execute(
                       "DELETE FROM team_notifications WHERE user_id = ?1 AND read_at IS NOT NULL",
                       s.user_id);
    });
    tell_changed(team, {s.user_id});
    send_json(res, 200, Json{{"ok", true}, {"cleared", cleared}});
  });

  // Someone else's notification reads as missing.
  r.add("POST", "/api/notifications/{n}/read", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    call.body();
    team.store->write([&](Conn& c) {
      // The lookup binds both the id and the caller, so an unknown id and another user's id both
      // stop at the 404 below, before anything is written.
      Stmt st = c.prepare("SELECT 1 FROM team_notifications WHERE id = ?1 AND user_id = ?2");
      st.bind_all(id, s.user_id);
      if (!st.step()) throw HttpError{404, std::string(msg::kNotFound)};
      // Replaces the statement with an empty one, so the select is finished before the update runs
      // on the same connection.
      st = Stmt();
      // COALESCE keeps an earlier read time, so reading twice changes nothing: a first read at
      // 1000 and a second at 2000 leave 1000.
      c.execute("UPDATE team_notifications SET read_at = COALESCE(read_at, ?2) WHERE id = ?1", id,
                team.clock.now_ms());
    });
    tell_changed(team, {s.user_id});
    send_json(res, 200, Json{{"ok", true}});
  });
}

}  // namespace velora::team
