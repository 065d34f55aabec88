// The jobs board's routes over HTTP: posts and who may change them, applications with their
// C.V. limits, the poster's view of them and the download.
#include <sqlite3.h>

#include <map>

#include "portability/base64.h"
#include "team_fixture.h"

namespace velora::testing {
namespace {

// Ten mebibytes, 10 × 1024 × 1024 bytes. The C.V. tests send one byte more, which is refused, and
// exactly this size, which is accepted, so the limit includes its own value.
constexpr size_t kTenMb = 10'485'760;

// Helpers that build job and application bodies for the jobs routes. Each test posts its own job
// first, so no test depends on another's data.
class TeamJobs : public TeamServerTest {
 protected:
  // A complete, valid job body. The closing date lies far ahead, so a job posted with it is open.
  // Each test changes only the field it is about.
  static Json fields(const Json& changes = Json::object()) {
    Json f{{"title", "Senior Project Manager"},  {"location", "London (hybrid)"},
           {"contract", "Permanent, full-time"}, {"salary", "£55,000 to £65,000"},
           {"summary", "Lead the programme."},   {"responsibilities", "Plan\nReport"},
           {"qualifications", "PRINCE2"},        {"closing_date", "2099-12-31"}};
    // Json::update replaces top-level keys and adds new ones such as `closed`. A key set to null
    // in `changes` stays in the body as null, which is how a missing-field case is sent.
    f.update(changes);
    return f;
  }
  // Posts fields(changes) as `role` and records a non-fatal failure unless the reply is 200. It
  // returns the new job's id, or "" when the reply has none, so a failed post leaves the test
  // running against a path with no job.
  std::string post_job(const std::string& role, const Json& changes = Json::object()) {
    const Reply r = as(role, "POST", "/api/nexa/jobs", fields(changes));
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body.value("id", "");
  }
  // An apply body whose C.V. is `cv_bytes` copies of 'x', base64-encoded. The server decodes it
  // back to exactly `cv_bytes` bytes, so size cases can sit on either side of kTenMb.
  static Json application(const std::string& cv_name, size_t cv_bytes) {
    return Json{{"about", "I run projects."},
                {"experience", "Ten years."},
                {"cv", {{"name", cv_name}, {"data", base64_encode(std::string(cv_bytes, 'x'))}}}};
  }
  // The server's current UTC date as YYYY-MM-DD. It is taken from server_now_s rather than the
  // machine's clock, so it is the day the server compares closing dates against.
  static std::string today() {
    // Whole days since the epoch. The division drops the time of day, so 90,000 s gives day 1, and
    // multiplying back gives 86,400, the midnight that starts that day.
    const int64_t day = server_now_s() / 86400;
    char buf[16];
    const time_t t = static_cast<time_t>(day * 86400);
    std::tm tm{};
    gmtime_r(&t, &tm);
    // Sixteen bytes hold the ten characters of the date and the terminator.
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
  }
};

TEST_F(TeamJobs, EachPersonSeesWhatTheyMayDo) {
  const std::string id = post_job("editor");
  // What each role should see of the editor's job. Only the poster is the owner. An admin may
  // remove and post without owning the job. A viewer may do neither.
  const struct {
    const char* role;
    bool owner;
    bool remove;
    bool post;
  } seen[] = {
      {"editor", true, true, true}, {"admin", false, true, true}, {"viewer", false, false, false}};
  for (const auto& s : seen) {
    const Reply list = as(s.role, "GET", "/api/nexa/jobs");
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(list.body["can_post"], s.post) << s.role;
    // Every role lists exactly the one job posted above, so seeing a job does not depend on role.
    ASSERT_EQ(list.body["jobs"].size(), 1u);
    const Reply r = as(s.role, "GET", "/api/nexa/jobs/" + id);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body["is_owner"], s.owner) << s.role;
    EXPECT_EQ(r.body["can_remove"], s.remove) << s.role;
    EXPECT_EQ(r.body["author"]["name"], "Editor User");
    EXPECT_EQ(r.body["salary"], "£55,000 to £65,000");
    EXPECT_EQ(r.body["is_closed"], false);
    EXPECT_EQ(r.body["application_count"], 0);
    // `applied_at` appears only once the caller has applied, and nobody has yet.
    EXPECT_FALSE(r.body.contains("applied_at"));
  }
  EXPECT_EQ(as("viewer", "POST", "/api/nexa/jobs", fields()).status, 403);
  // An admin may delete another person's job (see the last test) but may not edit it.
  EXPECT_EQ(as("admin", "PUT", "/api/nexa/jobs/" + id, fields()).status, 403);
  EXPECT_EQ(as("viewer", "DELETE", "/api/nexa/jobs/" + id).status, 403);
  // An unknown id is a 404 even for an admin, not a 403.
  EXPECT_EQ(as("admin", "GET", "/api/nexa/jobs/missing").status, 404);
}

TEST_F(TeamJobs, PostFieldsAreRequiredAndWithinTheirLimits) {
  // Each change to an otherwise valid job, with the exact error it must get. The lengths are one
  // over the limits: 201 for short fields, 10,001 for long ones. Spaces alone count as empty, as
  // does null. A date not in YYYY-MM-DD form gets a format error of its own, apart from the
  // past-date case.
  const struct {
    Json changes;
    const char* error;
  } refused[] = {
      {{{"title", std::string(201, 'a')}},
       "Keep the short fields of a job to 200 characters and "
       "the long ones to 10,000."},
      {{{"salary", std::string(201, 'a')}},
       "Keep the short fields of a job to 200 characters and "
       "the long ones to 10,000."},
      {{{"summary", std::string(10'001, 'a')}},
       "Keep the short fields of a job to 200 characters "
       "and the long ones to 10,000."},
      {{{"location", "  "}}, "Fill in every field of the job."},
      {{{"qualifications", nullptr}}, "Fill in every field of the job."},
      {{{"closing_date", "31/12/2099"}}, "Enter the closing date as a date."},
      {{{"closing_date", "2001-01-01"}}, "Choose a closing date from today on."},
  };
  // The dumped change names the failing case, since every case posts to the same route.
  for (const auto& c : refused) {
    const Reply r = as("editor", "POST", "/api/nexa/jobs", fields(c.changes));
    EXPECT_EQ(r.status, 400) << dump(c.changes);
    EXPECT_EQ(r.body["error"], c.error) << dump(c.changes);
  }
  // At the limits, and closing today.
  post_job("editor", {{"title", std::string(200, 'a')},
                      {"responsibilities", std::string(10'000, 'b')},
                      {"closing_date", today()}});
}

TEST_F(TeamJobs, ClosingReopeningAndThePassingOfTheDate) {
  const std::string id = post_job("editor");
  const std::string path = "/api/nexa/jobs/" + id;
  // PUT takes the whole job body. Adding `closed` to it closes the job without touching the date.
  ASSERT_EQ(as("editor", "PUT", path, fields({{"closed", true}})).status, 200);
  EXPECT_EQ(as("viewer", "GET", path).body["is_closed"], true);
  Reply r = as("viewer", "POST", path + "/apply", application("cv.pdf", 10));
  // Applying to a closed job is a conflict (409), not a bad request.
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.body["error"], "This job is no longer taking applications.");
  // Without `closed`, the flag stays as it was.
  ASSERT_EQ(as("editor", "PUT", path, fields({{"title", "Renamed"}})).status, 200);
  // A PUT without `closed` renamed the job and left it closed.
  r = as("viewer", "GET", path);
  EXPECT_EQ(r.body["title"], "Renamed");
  EXPECT_EQ(r.body["is_closed"], true);
  // An explicit false reopens the job, because the closing date is still ahead.
  ASSERT_EQ(as("editor", "PUT", path, fields({{"closed", false}})).status, 200);
  EXPECT_EQ(as("viewer", "GET", path).body["is_closed"], false);
  // A date that has passed closes it, whatever `closed` says.
  ASSERT_EQ(
      as("editor", "PUT", path, fields({{"closed", false}, {"closing_date", "2001-01-01"}})).status,
      200);
  // The edit route accepted a past closing date that posting refuses. The job now reads as closed
  // even though `closed` was sent false.
  EXPECT_EQ(as("viewer", "GET", path).body["is_closed"], true);
  // A job closed by its date refuses applications just as a closed flag does.
  EXPECT_EQ(as("viewer", "POST", path + "/apply", application("cv.pdf", 10)).status, 409);
}

TEST_F(TeamJobs, ApplicationsAreCheckedBeforeTheyAreKept) {
  const std::string id = post_job("editor");
  const std::string path = "/api/nexa/jobs/" + id + "/apply";
  Json long_about = application("cv.pdf", 10);
  // 5,001 and 8,001 characters are one over the limits for the introduction and the experience.
  long_about["about"] = std::string(5001, 'a');
  Json long_experience = application("cv.pdf", 10);
  long_experience["experience"] = std::string(8001, 'e');
  Json no_about = application("cv.pdf", 10);
  no_about["about"] = " ";
  Json not_base64 = application("cv.pdf", 10);
  // "!!!!" is not valid base64, so the data check is reached with an allowed file name.
  not_base64["cv"]["data"] = "!!!!";
  // Each body, with the exact error it must get. "cv.pdf.exe" is refused, so only the last
  // extension counts. A body with no `cv` at all gets its own message.
  const struct {
    Json body;
    const char* error;
  } refused[] = {
      {application("cv.pdf", kTenMb + 1), "Your C.V. must be 10 MB or smaller."},
      {application("cv.pdf.exe", 10),
       "Please choose a PDF or Word document (.pdf, .doc or .docx)."},
      {application("cv.exe", 10), "Please choose a PDF or Word document (.pdf, .doc or .docx)."},
      {long_about, "Keep the introduction to 5,000 characters."},
      {long_experience, "Keep the experience to 8,000 characters."},
      {no_about, "Please tell them about you and why you'd be a good fit."},
      {Json{{"about", "a"}, {"experience", "b"}}, "Please upload your C.V."},
      {not_base64, "The file's data must be base64."},
  };
  // Every refusal is a 400 with its message. The error text labels the case that failed.
  for (const auto& c : refused) {
    const Reply r = as("viewer", "POST", path, c.body);
    EXPECT_EQ(r.status, 400) << c.error;
    EXPECT_EQ(r.body["error"], c.error);
  }
  // Refused applications left nothing behind: the count is still 0.
  EXPECT_EQ(as("viewer", "GET", "/api/nexa/jobs/" + id).body["application_count"], 0);

  // Exactly kTenMb bytes is accepted, and "CV.PDF" passes, so the extension check ignores case.
  Reply r = as("viewer", "POST", path, application("CV.PDF", kTenMb));
  ASSERT_EQ(r.status, 200) << dump(r.body);
  // A second application by the same person is a 409, even with a different valid file.
  r = as("viewer", "POST", path, application("cv.docx", 10));
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.body["error"], "You have already applied for this job.");
  r = as("viewer", "GET", "/api/nexa/jobs/" + id);
  EXPECT_EQ(r.body["application_count"], 1);
  // Once the viewer has applied, the job carries `applied_at` as a number, and the count is 1.
  EXPECT_TRUE(r.body["applied_at"].is_number());
}

TEST_F(TeamJobs, ThePosterReadsApplicationsDownloadsTheCvAndIsNotified) {
  const std::string id = post_job("editor");
  // Eighteen bytes: "%PDF-1.4\n" (9), a NUL, 0xff and " binary" (7). The explicit length keeps the
  // string from stopping at the NUL, so the download is checked byte for byte on binary data.
  const std::string cv = std::string("%PDF-1.4\n\x00\xff binary", 18);
  // The file name holds double quotes, which the download's Content-Disposition header must not
  // pass through as sent.
  const Reply sent = as("viewer", "POST", "/api/nexa/jobs/" + id + "/apply",
                        {{"about", "Hello"},
                         {"experience", "Lots"},
                         {"cv", {{"name", "Viewer \"CV\".pdf"}, {"data", base64_encode(cv)}}}});
  ASSERT_EQ(sent.status, 200) << dump(sent.body);

  Reply r = as("editor", "GET", "/api/nexa/jobs/" + id + "/applications");
  ASSERT_EQ(r.status, 200);
  ASSERT_EQ(r.body["applications"].size(), 1u);
  const Json& app = r.body["applications"][0];
  EXPECT_EQ(app["applicant"]["name"], "Viewer User");
  // The listing gives the C.V.'s name as sent and its decoded size, 18, and nothing more in that
  // object.
  EXPECT_EQ(app["cv"], (Json{{"name", "Viewer \"CV\".pdf"}, {"size", 18}}));
  EXPECT_EQ(app["about"], "Hello");
  const std::string app_id = app["id"];
  const std::string cv_path = "/api/nexa/jobs/" + id + "/applications/" + app_id + "/cv";
  // Neither the applicant nor an admin may read the applications or download a C.V. Only the
  // poster may.
  for (const char* other : {"viewer", "admin"}) {
    EXPECT_EQ(as(other, "GET", "/api/nexa/jobs/" + id + "/applications").status, 403);
    EXPECT_EQ(as(other, "GET", cv_path).status, 403);
  }
  // An unknown application id under a real job is a 404.
  EXPECT_EQ(as("editor", "GET", "/api/nexa/jobs/" + id + "/applications/nope/cv").status, 404);

  // A plain HTTP client with the editor's bearer token, so the raw body bytes and headers can be
  // checked as they arrive.
  auto c = server().client();
  auto d = c.Get(cv_path, {{"Authorization", "Bearer " + tok("editor")}});
  ASSERT_TRUE(d);
  ASSERT_EQ(d->status, 200);
  // The downloaded bytes match the upload exactly, the NUL and 0xff included.
  EXPECT_EQ(d->body, cv);
  // The client library decodes the header's percent-escapes, so only the quoted form is read
  // as sent.
  EXPECT_TRUE(d->get_header_value("Content-Disposition")
                  .starts_with("attachment; filename=\"Viewer _CV_.pdf\"; filename*=UTF-8''"));

  // The poster's notification, as the notifications page will read it.
  sqlite3* db = nullptr;
  // The database is opened read-only and read directly, since the test reads the stored
  // notification rather than an HTTP reply.
  ASSERT_EQ(sqlite3_open_v2(db_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // The editor's notifications, found through the email of the user they belong to.
  sqlite3_prepare_v2(db,
                     "SELECT n.kind, n.data FROM team_notifications n JOIN team_users u ON u.id "
                     "= n.user_id WHERE u.email = 'editor@example.test'",
                     -1, &st, nullptr);
  // At least one row must exist, and only the first is checked.
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "job_application");
  // The `data` column holds JSON text, parsed here to check its fields.
  const Json data = Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  // `thread_id` carries the job's id.
  EXPECT_EQ(data["thread_id"], id);
  EXPECT_EQ(data["title"], "New application for Senior Project Manager");
  EXPECT_EQ(data["body"], "Viewer User applied.");
  // The statement is finalized before the close, because sqlite3_close returns SQLITE_BUSY while a
  // prepared statement is still open.
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST_F(TeamJobs, WithdrawingAndDeletingTakeTheApplicationsAway) {
  const std::string id = post_job("editor");
  const std::string path = "/api/nexa/jobs/" + id;
  // Two different people apply, so withdrawing one must leave the other's application.
  ASSERT_EQ(as("viewer", "POST", path + "/apply", application("cv.doc", 100)).status, 200);
  ASSERT_EQ(as("owner", "POST", path + "/apply", application("cv.doc", 100)).status, 200);
  EXPECT_EQ(as("editor", "GET", path).body["application_count"], 2);

  // DELETE on /apply withdraws the caller's own application.
  ASSERT_EQ(as("viewer", "DELETE", path + "/apply").status, 200);
  EXPECT_EQ(as("editor", "GET", path).body["application_count"], 1);
  // After withdrawing, the viewer's view of the job no longer has `applied_at`.
  EXPECT_FALSE(as("viewer", "GET", path).body.contains("applied_at"));
  // Withdrawing a second time is a 404 with its own message.
  Reply r = as("viewer", "DELETE", path + "/apply");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body["error"], "You have not applied for this job.");

  // An administrator may delete another's job; its applications go with it.
  ASSERT_EQ(as("admin", "DELETE", path).status, 200);
  // The admin's delete removed the job for its poster too.
  EXPECT_EQ(as("editor", "GET", path).status, 404);
  // The owner's application went with the job, so withdrawing it is now a 404.
  EXPECT_EQ(as("owner", "DELETE", path + "/apply").status, 404);
}

}  // namespace
}  // namespace velora::testing
