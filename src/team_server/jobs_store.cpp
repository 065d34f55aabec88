/*
 * Reads and checks jobs-board rows. kJobSelect is shared by job_json and job_list, and job_of
 * turns each row into the JSON a given viewer sees. Closedness is computed from the stored flag
 * and the closing date against the caller's `today`. job_fields validates a post body field by
 * field through required and throws HttpError 400 on the first bad field. require_job loads the
 * few columns a route needs to check rights and throws 404 when the id is unknown.
 */
#include "team_server/jobs_store.h"

#include "team_server/messages.h"
#include "team_server/text_fields.h"
#include "team_server/users.h"

namespace velora::team {

namespace {

// The column order is what job_of reads by index, 0 to 14. ?2 is the viewer's id for the
// applied_at subquery, and the trailing space lets callers append a WHERE clause.
constexpr std::string_view kJobSelect =
    "SELECT j.id, j.title, j.location, j.contract, j.salary, j.summary, j.responsibilities, "
    "j.qualifications, j.closing_date, j.closed, COALESCE(j.author_id, ''), u.name, "
    "j.created_at, (SELECT COUNT(*) FROM team_job_applications a WHERE a.job_id = j.id), "
    "(SELECT created_at FROM team_job_applications a WHERE a.job_id = j.id AND a.applicant_id "
    "= ?2) FROM team_jobs j LEFT JOIN team_users u ON u.id = j.author_id ";

// Closed by its poster, or past its closing date.
bool closed_on(bool closed, std::string_view closing_date, int64_t today) {
  // An unparsable closing date gives no day, so only the flag counts. With closing day 100, today
  // 100 is still open and today 101 is closed.
  const auto day = day_of_date(closing_date);
  return closed || (day && *day < today);
}

Json job_of(const Stmt& st, const Actor& a, int64_t today) {
  const std::string author = st.text(10);
  // COALESCE turns a missing author into "", and the empty check keeps that from matching an actor
  // whose id is also empty.
  const bool owner = !author.empty() && author == a.id;
  Json j{{"id", st.text(0)},
         {"title", st.text(1)},
         {"location", st.text(2)},
         {"contract", st.text(3)},
         {"salary", st.text(4)},
         {"summary", st.text(5)},
         {"responsibilities", st.text(6)},
         {"qualifications", st.text(7)},
         {"closing_date", st.text(8)},
         {"is_closed", closed_on(st.i64(9) != 0, st.text(8), today)},
         {"is_owner", owner},
         {"can_remove", owner || a.is_admin()},
         {"author", Json{{"name", st.is_null(11) ? "Former member" : st.text(11)}}},
         {"created_at", st.i64(12)},
         {"application_count", st.i64(13)}};
  // applied_at is set only when the viewer has an application; otherwise the key is absent.
  if (!st.is_null(14)) j["applied_at"] = st.i64(14);
  return j;
}

std::string required(Call& call, const char* key, size_t max) {
  const Json& b = call.body();
  const auto it = b.find(key);
  // A missing or null field passes on to the empty check and gets kJobFieldsRequired; a number or
  // object gets kBodyFieldType.
  if (it != b.end() && !it->is_null() && !it->is_string()) {
    throw HttpError{400, std::string(msg::kBodyFieldType)};
  }
  std::string v = trim_blanks(call.text(key));
  if (v.empty()) throw HttpError{400, std::string(msg::kJobFieldsRequired)};
  // The length is measured with utf8_length after trimming, so `max` is not a byte count of the
  // raw input.
  if (utf8_length(v) > max) throw HttpError{400, std::string(msg::kJobFieldTooLong)};
  return v;
}

}  // namespace

// Every role whose rank is at or above commenter may post.
bool may_post_jobs(const Actor& a) { return role_rank(a.role) >= role_rank("commenter"); }

JobFields job_fields(Call& call) {
  JobFields f;
  f.title = required(call, "title", kJobShortMax);
  f.location = required(call, "location", kJobShortMax);
  f.contract = required(call, "contract", kJobShortMax);
  f.salary = required(call, "salary", kJobShortMax);
  f.summary = required(call, "summary", kJobLongMax);
  f.responsibilities = required(call, "responsibilities", kJobLongMax);
  f.qualifications = required(call, "qualifications", kJobLongMax);
  // The date is length-checked like any short field, then parsed; a date before today is not
  // refused here.
  f.closing_date = required(call, "closing_date", kJobShortMax);
  const auto day = day_of_date(f.closing_date);
  if (!day) throw HttpError{400, std::string(msg::kClosingDateBad)};
  f.closing_day = *day;
  return f;
}

JobRow require_job(Conn& c, std::string_view id, int64_t today) {
  Stmt st = c.prepare(
      "SELECT COALESCE(author_id, ''), title, closed, closing_date FROM team_jobs WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) throw HttpError{404, std::string(msg::kJobGone)};
  // is_closed uses the same closed_on rule as job_of, so a route's check and the JSON agree.
  return JobRow{std::string(id), st.text(0), st.text(1),
                closed_on(st.i64(2) != 0, st.text(3), today)};
}

Json job_json(Conn& c, std::string_view id, const Actor& a, int64_t today) {
  Stmt st = c.prepare(std::string(kJobSelect) + "WHERE j.id = ?1");
  st.bind_all(id, a.id);
  return st.step() ? job_of(st, a, today) : Json();
}

Json job_list(Conn& c, const Actor& a, int64_t today) {
  Stmt st =
      c.prepare(std::string(kJobSelect) + "WHERE ?1 = ?1 ORDER BY j.created_at DESC, j.rowid DESC");
  st.bind_all("", a.id);
  Json out = Json::array();
  while (st.step()) out.push_back(job_of(st, a, today));
  return out;
}

}  // namespace velora::team
