// The jobs board: members post project roles; the poster edits, closes and reopens them, and
// the poster or an administrator deletes them with their applications.
#include "core/ids.h"
#include "core/local_time.h"
#include "team_server/jobs_store.h"
#include "team_server/messages.h"
#include "team_server/route_helpers.h"

namespace velora::team {

namespace {

// Serves the jobs board over HTTP: listing, posting, reading, editing and deleting rows of
// team_jobs. Every route resolves the caller's session first, then loads the Actor inside a store
// read or write, so the permission check and the SQL share one connection. Today is taken from the
// team clock as a local day number and handed to the listing, the lookups and the closing-date
// check. The shared column list below binds ?2 to ?9 in the same order as the insert, and the
// update appends ?10 to ?12 after it.
constexpr std::string_view kJobFieldsSql =
    "title = ?2, location = ?3, contract = ?4, salary = ?5, summary = ?6, responsibilities = ?7, "
    "qualifications = ?8, closing_date = ?9";

}  // namespace

void add_job_routes(Router& r, Team& team) {
  r.add("GET", "/api/nexa/jobs", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = team.store->read([&](Conn& c) {
      const Actor a = load_actor(c, s);
      const int64_t today = local_day_of(team.clock.now_ms());
      // can_post only tells the client whether to offer the form; the POST route repeats the same
      // may_post_jobs check itself.
      return Json{{"jobs", job_list(c, a, today)}, {"can_post", may_post_jobs(a)}};
    });
    send_json(res, 200, out);
  });

  r.add("POST", "/api/nexa/jobs", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const JobFields f = job_fields(call);
    const Json out = team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      if (!may_post_jobs(a)) throw HttpError{403, std::string(msg::kCannotPostJobs)};
      const int64_t now = team.clock.now_ms();
      // Whole local days are compared, so a closing date of today is accepted and only an earlier
      // day is refused; with today 20000, a closing day of 19999 gives 400.
      if (f.closing_day < local_day_of(now)) {
        throw HttpError{400, std::string(msg::kClosingDatePast)};
      }
      const std::string id = new_id();
      // ?11 is bound once and fills both created_at and updated_at, so a new job starts with equal
      // timestamps.
      c.execute(
          "INSERT INTO team_jobs (id, title, location, contract, salary, summary, "
          "responsibilities, qualifications, closing_date, author_id, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11)",
          id, f.title, f.location, f.contract, f.salary, f.summary, f.responsibilities,
          f.qualifications, f.closing_date, a.id, now);
      return Json{{"id", id}};
    });
    send_json(res, 200, out);
  });

  r.add("GET", "/api/nexa/jobs/{j}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = team.store->read([&](Conn& c) {
      const Json j =
          job_json(c, call.params[0], load_actor(c, s), local_day_of(team.clock.now_ms()));
      // job_json yields null when no job has this id, which becomes 404.
      if (j.is_null()) throw HttpError{404, std::string(msg::kJobGone)};
      return j;
    });
    send_json(res, 200, out);
  });

  // The poster's edit: every field, and `closed` when sent. A job past its date stays closed
  // whatever `closed` says, until the date moves.
  r.add("PUT", "/api/nexa/jobs/{j}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const JobFields f = job_fields(call);
    const auto closed_it = call.body().find("closed");
    // An explicit null counts the same as leaving closed out.
    const bool has_closed = closed_it != call.body().end() && !closed_it->is_null();
    if (has_closed && !closed_it->is_boolean()) {
      throw HttpError{400, std::string(msg::kBodyFieldType)};
    }
    team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      const int64_t now = team.clock.now_ms();
      const JobRow job = require_job(c, id, local_day_of(now));
      // A job with no recorded author can't be edited by anyone, not even an actor whose id is
      // also empty.
      if (job.author_id.empty() || job.author_id != a.id) {
        throw HttpError{403, std::string(msg::kJobPosterOnly)};
      }
      // ?10 says whether closed was sent and ?11 carries its value: a body without closed binds 0
      // and keeps the column as it was, while {"closed": false} binds 1 and 0 and reopens the job.
      c.execute(std::string("UPDATE team_jobs SET ") + std::string(kJobFieldsSql) +
                    ", closed = CASE WHEN ?10 = 1 THEN ?11 ELSE closed END, updated_at = ?12 "
                    "WHERE id = ?1",
                id, f.title, f.location, f.contract, f.salary, f.summary, f.responsibilities,
                f.qualifications, f.closing_date, has_closed ? 1 : 0,
                has_closed && closed_it->get<bool>() ? 1 : 0, now);
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("DELETE", "/api/nexa/jobs/{j}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      const JobRow job = require_job(c, id, local_day_of(team.clock.now_ms()));
      // The same empty-author guard as the edit, but here an administrator may still delete.
      const bool owner = !job.author_id.empty() && job.author_id == a.id;
      if (!owner && !a.is_admin()) throw HttpError{403, std::string(msg::kJobRemoveRefused)};
      c.execute("DELETE FROM team_jobs WHERE id = ?1", id);
    });
    send_json(res, 200, Json{{"ok", true}});
  });
}

}  // namespace velora::team
