// Keeping a board in step: what changed since a number, the board's event stream, desktop
// check-outs (recorded, never a lock), and the activity log.
#include <charconv>

#include "core/ids.h"
#include "team_server/board_read.h"
#include "team_server/board_writes.h"
#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/server_clock.h"

namespace velora::team {

namespace {

// Row caps for the activity log: with no limit 400 rows are asked for, limit=5000 is cut to 2000,
// and limit=0 or a negative value is raised to 1.
constexpr int64_t kMaxActivity = 2000;
constexpr int64_t kDefaultActivity = 400;

// Parses a base-10 integer that must fill the whole string: "12" gives 12 and "-3" gives -3, while
// "", " 12", "12x", "+12" and values beyond int64 give nullopt.
std::optional<int64_t> whole_number(const std::string& text) {
  int64_t v = 0;
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || p != end) return std::nullopt;
  return v;
}

// A check-out is due back within the days the company lets a computer stay offline, counted
// from its holder's latest contact with the server (or its start): only a holder out of touch
// that long is overdue.
int64_t checkout_lease_ms(Conn& c) {
  // A policy without offline_days, or with a non-integer value such as 7.5 or "30", counts as 30
  // days; the result is the day count times kDayMs.
  const Json days = company_policy(c).value("offline_days", Json(30));
  return (days.is_number_integer() ? days.get<int64_t>() : 30) * kDayMs;
}

// Reads columns by position, so their order must match kCheckoutSelect. Column 8 is the later of
// the start and the holder's newest session contact, and the lease is added to it: started at
// 1000, last seen at 5000 and a lease of L gives expires_at 5000 + L.
Json checkout_json(Stmt& st, int64_t lease_ms) {
  return Json{{"id", st.text(0)},
              {"board_id", st.text(1)},
              {"user_id", st.text(2)},
              {"user_name", st.text(3)},
              {"purpose", st.text(4)},
              {"device", st.text(5)},
              {"created_at", st.i64(6)},
              {"released_at", st.is_null(7) ? Json() : Json(st.i64(7))},
              {"expires_at", st.i64(8) + lease_ms}};
}

// Ends with a space so callers append their WHERE clause directly; a holder with no user row gets
// an empty name, and one with no sessions falls back to created_at.
constexpr std::string_view kCheckoutSelect =
    "SELECT k.id, k.board_id, k.user_id, COALESCE(u.name, ''), k.purpose, k.device, k.created_at, "
    "k.released_at, MAX(k.created_at, COALESCE((SELECT MAX(s.last_seen_at) FROM team_sessions s "
    "WHERE s.user_id = k.user_id), 0)) FROM team_checkouts k LEFT JOIN team_users u ON u.id = "
    "k.user_id ";

}  // namespace

void add_board_sync_routes(Router& r, Team& team) {
  r.add("GET", "/api/boards/{b}/changes", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const auto since = whole_number(call.req.param("since"));
    // since is required and must be a whole integer; "abc" or an empty value gives 400.
    if (!since) throw HttpError{400, std::string(msg::kSinceRequired)};
    const Json out = board_read(team, s, [&](Conn& c, const Actor& a) {
      // One deferred transaction keeps the access check and the change read on one snapshot; any
      // exception rolls it back and is rethrown.
      c.exec("BEGIN DEFERRED");
      try {
        Json j = board_changes(c, require_board(c, a, id, Need::kRead), *since);
        c.exec("COMMIT");
        return j;
      } catch (...) {
        c.exec("ROLLBACK");
        throw;
      }
    });
    send_json(res, 200, out);
  });

  // Opened with a stream ticket (see the stream routes).
  r.add("GET", "/api/boards/{b}/events", [&team](Call& call, http::Response& res) {
    // Marked before the checks: access lost between them and the stream's start still ends it.
    const uint64_t admitted_at = team.hub.mark();
    // This route takes a stream ticket in place of the usual session.
    const Session s = require_stream_ticket(team, call.req);
    const std::string& id = call.params[0];
    // Only the read-access check matters here: its result is discarded, and a refusal stops the
    // stream before it opens.
    board_read(team, s,
               [&](Conn& c, const Actor& a) { return require_board(c, a, id, Need::kRead); });
    res.status = 200;
    res.content_type = "text/event-stream; charset=utf-8";
    // Asks reverse proxies that honour this header, such as nginx, not to buffer the event stream.
    res.headers.emplace_back("X-Accel-Buffering", "no");
    const std::string channel = "board:" + id;
    // The stream runs after the handler returns, so channel, session and mark are captured by
    // value; only team is held by reference.
    res.stream = [&team, channel, s, admitted_at](http::StreamWriter& out) {
      team.hub.serve(channel, out, StreamOwner{s.id, s.user_id}, admitted_at);
    };
  });

  r.add("POST", "/api/boards/{b}/checkout", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const std::string purpose = call.text("purpose");
    const std::string device = call.text("device");
    const Json out = team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      // Read access is enough, since a check-out only records who took the board and does not
      // block anyone.
      require_board(c, a, id, Need::kRead);
      const std::string checkout = new_id();
      c.execute(
          "INSERT INTO team_checkouts (id, board_id, user_id, purpose, device, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
          checkout, id, a.id, purpose, device, team.clock.now_ms());
      // The new row is read back through the shared select, so the reply has the same shape and
      // expires_at as the list route.
      Stmt st = c.prepare(std::string(kCheckoutSelect) + "WHERE k.id = ?1");
      st.bind(1, checkout);
      st.step();
      return checkout_json(st, checkout_lease_ms(c));
    });
    send_json(res, 200, Json{{"id", out["id"]}, {"checkout", out}});
  });

  r.add("GET", "/api/boards/{b}/checkouts", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const Json list = board_read(team, s, [&](Conn& c, const Actor& a) {
      require_board(c, a, id, Need::kRead);
      Stmt st = c.prepare(std::string(kCheckoutSelect) +
                          "WHERE k.board_id = ?1 AND k.released_at IS NULL ORDER BY k.created_at");
      st.bind(1, id);
      const int64_t lease = checkout_lease_ms(c);
      Json out = Json::array();
      while (st.step()) out.push_back(checkout_json(st, lease));
      return out;
    });
    send_json(res, 200, Json{{"checkouts", list}});
  });

  // Released by its holder, or forced by the board's owner or an administrator.
  r.add("DELETE", "/api/checkouts/{k}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      Stmt st = c.prepare("SELECT board_id, user_id FROM team_checkouts WHERE id = ?1");
      st.bind(1, id);
      // An unknown check-out id is a 404.
      if (!st.step()) throw HttpError{404, std::string(msg::kCheckoutGone)};
      const std::string board = st.text(0);
      const std::string holder = st.text(1);
      st = Stmt();
      // The holder needs only read access to release their own check-out; anyone else needs manage
      // access on its board.
      require_board(c, a, board, holder == a.id ? Need::kRead : Need::kManage, true);
      // The released_at IS NULL condition keeps the first release time and releaser; a second
      // release changes nothing and still answers ok.
      c.execute(
          "UPDATE team_checkouts SET released_at = ?2, released_by = ?3 WHERE id = ?1 AND "
          "released_at IS NULL",
          id, team.clock.now_ms(), a.id);
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("GET", "/api/boards/{b}/activity", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    // A missing or unparsable limit falls back to the default before clamping.
    int64_t limit = whole_number(call.req.param("limit")).value_or(kDefaultActivity);
    limit = std::clamp<int64_t>(limit, 1, kMaxActivity);
    const Json rows = board_read(team, s, [&](Conn& c, const Actor& a) {
      require_board(c, a, id, Need::kRead);
      // The rows come from the audit_log command; a refusal becomes an HttpError with the status
      // from status_of_refusal and the refusal text.
      const CommandResult r =
          invoke(command_table(), team.ctx, "audit_log", Json{{"boardId", id}, {"limit", limit}});
      if (!r.ok()) throw HttpError{status_of_refusal(r.error()), r.error()};
      return r.value();
    });
    send_json(res, 200, Json{{"rows", rows}});
  });
}

}  // namespace velora::team
