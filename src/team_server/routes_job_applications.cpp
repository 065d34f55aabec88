// Applying for a job: one application per person, with an introduction, experience and a C.V.
// (PDF or Word, at most 10 MB), seen only by the job's poster, who is told of each one.
#include "core/ids.h"
#include "core/local_time.h"
#include "portability/base64.h"
#include "team_server/attachment.h"
#include "team_server/jobs_store.h"
#include "team_server/messages.h"
#include "team_server/notifications.h"
#include "team_server/route_helpers.h"
#include "team_server/text_fields.h"
#include "team_server/users.h"

namespace velora::team {

namespace {

// name is the cleaned file name and bytes the decoded file, ready to bind as a blob.
struct Cv {
  std::string name;
  std::string bytes;
};

// Trimmed first, so blanks alone count as empty. The length is in UTF-8 characters, and the caller
// chooses both refusal messages.
std::string answer(Call& call, const char* key, size_t max, std::string_view empty,
                   std::string_view too_long) {
  std::string v = trim_blanks(call.text(key));
  if (v.empty()) throw HttpError{400, std::string(empty)};
  if (utf8_length(v) > max) throw HttpError{400, std::string(too_long)};
  return v;
}

// The C.V. as sent: a name ending in .pdf, .doc or .docx and base64 of at most 10 MB.
Cv cv_field(const Json& body) {
  const auto it = body.find("cv");
  if (it == body.end() || !it->is_object()) throw HttpError{400, std::string(msg::kCvRequired)};
  // A missing name or data reads as an empty string and is refused just below.
  const std::string sent = it->value("name", std::string());
  const std::string data = it->value("data", std::string());
  if (sent.empty() || data.empty()) throw HttpError{400, std::string(msg::kCvRequired)};
  // Only the name itself is kept: never a folder, a drive or a control character.
  Cv cv{file_name_of(sent), {}};
  if (cv.name.empty()) throw HttpError{400, std::string(msg::kFileNameEmpty)};
  if (utf8_length(cv.name) > kCvNameMax) throw HttpError{400, std::string(msg::kFileNameBad)};
  if (!ends_with_any(cv.name, {".pdf", ".doc", ".docx"})) {
    throw HttpError{400, std::string(msg::kCvType)};
  }
  // Over the base64 length of the largest file: refused before anything is decoded.
  if (data.size() > (kCvMaxBytes + 2) / 3 * 4) throw HttpError{400, std::string(msg::kCvTooLarge)};
  auto bytes = base64_decode(data);
  if (!bytes) throw HttpError{400, std::string(msg::kFileDataBad)};
  if (bytes->size() > kCvMaxBytes) throw HttpError{400, std::string(msg::kCvTooLarge)};
  cv.bytes = std::move(*bytes);
  return cv;
}

// The job must be found by require_job for the current local day, and the caller must be its
// author. An empty author_id matches no one.
JobRow poster_job(Conn& c, const Actor& a, const std::string& id, int64_t now_ms) {
  JobRow job = require_job(c, id, local_day_of(now_ms));
  if (job.author_id.empty() || job.author_id != a.id) {
    throw HttpError{403, std::string(msg::kJobPosterOnly)};
  }
  return job;
}

}  // namespace

void add_job_application_routes(Router& r, Team& team) {
  r.add("POST", "/api/nexa/jobs/{j}/apply", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    // Both answers and the C.V. are checked before the write, so a large or malformed upload never
    // opens one.
    const std::string about =
        answer(call, "about", kAboutMax, msg::kAboutRequired, msg::kAboutTooLong);
    const std::string experience = answer(call, "experience", kExperienceMax,
                                          msg::kExperienceRequired, msg::kExperienceTooLong);
    const Cv cv = cv_field(call.body());
    const Json out = team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      const int64_t now = team.clock.now_ms();
      const JobRow job = require_job(c, id, local_day_of(now));
      // A closed job refuses applications with 409, the same status as a second application by the
      // same person.
      if (job.is_closed) throw HttpError{409, std::string(msg::kJobClosed)};
      Stmt had =
          c.prepare("SELECT 1 FROM team_job_applications WHERE job_id = ?1 AND applicant_id = ?2");
      had.bind_all(id, a.id);
      if (had.step()) throw HttpError{409, std::string(msg::kAlreadyApplied)};
      // Ends the lookup before the insert on the same connection.
      had = Stmt();
      const std::string app = new_id();
      Stmt st = c.prepare(
          "INSERT INTO team_job_applications (id, job_id, applicant_id, about, experience, "
          "cv_name, cv_size, cv_bytes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
      st.bind_all(app, id, a.id, about, experience, cv.name, static_cast<int64_t>(cv.bytes.size()));
      // SQLITE_STATIC leaves the bytes in cv. This holds because cv is const and outlives st.run,
      // which happens within this call.
      sqlite3_bind_blob(st.raw(), 8, cv.bytes.data(), static_cast<int>(cv.bytes.size()),
                        SQLITE_STATIC);
      st.bind(9, now);
      st.run();
      // A job without an author gets no notification, but the application is still stored.
      // thread_id and job_id both carry the job's id.
      if (!job.author_id.empty()) {
        record_notification(c, job.author_id, "job_application",
                            Json{{"title", msg::fill(msg::kJobApplicationTitle, job.title)},
                                 {"body", msg::fill(msg::kJobApplicationBody, a.name)},
                                 {"thread_id", id},
                                 {"job_id", id},
                                 {"application_id", app}},
                            now);
      }
      return Json{{"ok", true}, {"id", app}};
    });
    send_json(res, 200, out);
  });

  r.add("DELETE", "/api/nexa/jobs/{j}/apply", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      // The job must still be found before a withdrawal; deleting nothing answers 404.
      require_job(c, id, local_day_of(team.clock.now_ms()));
      if (c.execute("DELETE FROM team_job_applications WHERE job_id = ?1 AND applicant_id = ?2", id,
                    a.id) == 0) {
        throw HttpError{404, std::string(msg::kNotApplied)};
      }
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("GET", "/api/nexa/jobs/{j}/applications", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const Json out = team.store->read([&](Conn& c) {
      // Only the poster may list the applications; anyone else is refused before the query.
      poster_job(c, load_actor(c, s), id, team.clock.now_ms());
      // Newest first, with rowid breaking ties between applications made in the same millisecond.
      // Only the C.V.'s name and size are read here, never its bytes.
      Stmt st = c.prepare(
          "SELECT a.id, u.name, a.created_at, a.about, a.experience, a.cv_name, a.cv_size FROM "
          "team_job_applications a JOIN team_users u ON u.id = a.applicant_id WHERE a.job_id = "
          "?1 ORDER BY a.created_at DESC, a.rowid DESC");
      st.bind(1, id);
      Json list = Json::array();
      while (st.step()) {
        list.push_back(Json{{"id", st.text(0)},
                            {"applicant", Json{{"name", st.text(1)}}},
                            {"created_at", st.i64(2)},
                            {"about", st.text(3)},
                            {"experience", st.text(4)},
                            {"cv", Json{{"name", st.text(5)}, {"size", st.i64(6)}}}});
      }
      return Json{{"applications", list}};
    });
    send_json(res, 200, out);
  });

  r.add("GET", "/api/nexa/jobs/{j}/applications/{a}/cv", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    auto [name, bytes] = team.store->read([&](Conn& c) {
      poster_job(c, load_actor(c, s), id, team.clock.now_ms());
      Stmt st = c.prepare(
          "SELECT cv_name, cv_bytes FROM team_job_applications WHERE id = ?1 AND job_id "
          "= ?2");
      // The application must belong to this job, so a poster asking for another job's application
      // through their own job gets 404.
      st.bind_all(call.params[1], id);
      if (!st.step()) throw HttpError{404, std::string(msg::kApplicationGone)};
      const auto* p = static_cast<const char*>(sqlite3_column_blob(st.raw(), 1));
      const int n = sqlite3_column_bytes(st.raw(), 1);
      // Copied while the statement is still open. A null pointer from an empty blob becomes an
      // empty string.
      return std::pair{st.text(0), std::string(p ? p : "", static_cast<size_t>(n))};
    });
    send_attachment(res, std::move(bytes), name);
  });
}

}  // namespace velora::team
