// Server backups over HTTP: a run writes the team's data with its checksum, the download is
// exactly those bytes, secrets stay out, the schedule's next run and a scheduled run firing,
// and pruning by the retention policy.
#include <gtest/gtest.h>

#include "board_fixture.h"
#include "team_server/secrets.h"

namespace velora::testing {
namespace {

// Times here are in milliseconds, the unit of the test clock and of the backup timestamps.
constexpr int64_t kHour = 3'600'000;
constexpr int64_t kDay = 24 * kHour;
// Wednesday 7 January 2026, 00:00 UTC.
constexpr int64_t kWed = 1'767'744'000'000;

// Helpers for the backup routes; each expects 200 and acts as the owner unless told otherwise.
class Backups : public BoardTest {
 protected:
  Json list(const std::string& as = "owner") {
    const Reply r = call("GET", "/api/admin/backups", nullptr, tok(as));
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body;
  }
  Json run(const std::string& as = "owner") {
    const Reply r = call("POST", "/api/admin/backups/run", Json::object(), tok(as));
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body;
  }
  // The download goes through the raw client so the test gets the exact bytes, which a JSON round
  // trip would not keep.
  httplib::Result download(const std::string& id, const std::string& as = "owner") {
    return server().client().Get("/api/admin/backups/" + id + "/download",
                                 {{"Authorization", "Bearer " + tok(as)}});
  }
  void policy(const Json& changes) {
    const Reply r = call("PATCH", "/api/admin/policy", changes, tok("owner"));
    ASSERT_EQ(r.status, 200) << dump(r.body);
  }
  void clock_at(int64_t ms) { call("POST", "/__test/clock", Json{{"now_ms", ms}}); }
  void advance(int64_t ms) { call("POST", "/__test/clock", Json{{"advance_ms", ms}}); }
  // Runs one scheduler check at the test clock's time; "ran" tells whether it started a backup.
  bool tick() { return call("POST", "/__test/backups/tick").body["ran"].get<bool>(); }
  // Counts only scheduled backups that finished ok, leaving out manual runs and failures.
  size_t scheduled_count() {
    size_t n = 0;
    const Json l = list();
    for (const Json& b : l["backups"]) n += b["kind"] == "scheduled" && b["status"] == "ok";
    return n;
  }
};

// The owner backs up; the listed checksum is the SHA-256 of the downloaded bytes; the file is
// the team's data without its secrets.
TEST_F(Backups, DownloadMatchesTheListedChecksumAndHoldsNoSecrets) {
  const std::string board = make_board("owner", "workspace", /*seed=*/false);
  add_item(board, "Draft the plan");
  add_item(board, "Book the room");
  // Matches the two add_item calls above; the listing's item count must equal it.
  const size_t items = 2;
  // Stores mail settings with a password, so the test can show that neither reaches the backup
  // file.
  ASSERT_EQ(call("PUT", "/api/admin/delivery",
                 Json{{"smtp_host", "mail.example.test"},
                      {"smtp_security", "starttls"},
                      {"smtp_user", "mailer"},
                      {"smtp_from", "team@example.test"},
                      {"smtp_pass", "sealed-pass-77"}},
                 tok("owner"))
                .status,
            200);

  const Json made = run();
  ASSERT_EQ(made["status"], "ok") << dump(made);
  EXPECT_EQ(made["kind"], "manual");
  const Json listed = list();
  ASSERT_FALSE(listed["backups"].empty());
  const Json& first = listed["backups"][0];
  EXPECT_EQ(first["id"], made["id"]);
  EXPECT_EQ(first["boards"], 1);
  EXPECT_EQ(first["items"], items);
  // The listing names the folder the backups are kept in.
  const std::string dir = listed["directory"];
  EXPECT_TRUE(dir.ends_with("/backups")) << dir;

  const std::string id = made["id"];
  const auto res = download(id);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  // team::digest of the downloaded body must equal the listed sha256, and the byte count must
  // equal the listed size.
  EXPECT_EQ(team::digest(res->body), first["sha256"]);
  EXPECT_EQ(static_cast<int64_t>(res->body.size()), first["bytes"].get<int64_t>());
  EXPECT_NE(res->get_header_value("Content-Disposition").find("velora-backup-" + id + ".json"),
            std::string::npos);

  const Json doc = Json::parse(res->body);
  EXPECT_EQ(doc["format"], "velora-team-backup");
  const Json& tables = doc["tables"];
  EXPECT_EQ(tables["boards"]["rows"].size(), 1u);
  EXPECT_GE(tables["team_users"]["rows"].size(), 4u);
  // The user table is kept, but without its password and MFA columns.
  for (const char* gone : {"password_hash", "mfa_secret"}) {
    for (const Json& col : tables["team_users"]["columns"]) EXPECT_NE(col, gone);
  }
  // Session, challenge and reset-code tables are left out of the backup entirely.
  for (const char* gone : {"team_sessions", "team_challenges", "team_reset_codes"}) {
    EXPECT_FALSE(tables.contains(gone)) << gone;
  }
  // The mail settings, with their sealed password, stay on the server.
  for (const Json& setting : tables["team_settings"]["rows"]) EXPECT_NE(setting[0], "delivery");
  EXPECT_EQ(res->body.find("smtp_pass"), std::string::npos);
  // No scrypt-formatted password hash appears anywhere in the file.
  EXPECT_EQ(res->body.find("scrypt$"), std::string::npos);
}

TEST_F(Backups, OnlyTeamAdministratorsListRunOrDownload) {
  const std::string id = run()["id"];
  struct Route {
    const char* method;
    std::string path;
  };
  const std::vector<Route> routes = {{"GET", "/api/admin/backups"},
                                     {"POST", "/api/admin/backups/run"},
                                     {"GET", "/api/admin/backups/" + id + "/download"}};
  for (const Route& rt : routes) {
    SCOPED_TRACE(std::string(rt.method) + " " + rt.path);
    // POST routes get an empty JSON object as the body, GET routes none.
    const Json body = std::string(rt.method) == "POST" ? Json::object() : Json(nullptr);
    // Without a token each route answers 401; with a signed-in member role it answers 403, so the
    // two cases stay apart.
    EXPECT_EQ(call(rt.method, rt.path, body).status, 401);
    for (const char* role : {"editor", "viewer", "commenter"}) {
      EXPECT_EQ(call(rt.method, rt.path, body, tok(role)).status, 403) << role;
    }
    for (const char* role : {"admin", "owner"}) {
      EXPECT_EQ(call(rt.method, rt.path, body, tok(role)).status, 200) << role;
    }
  }
  // An unknown backup id is 404 even for an administrator.
  EXPECT_EQ(call("GET", "/api/admin/backups/nope/download", nullptr, tok("admin")).status, 404);
}

TEST_F(Backups, NextRunComesFromTheSchedule) {
  clock_at(kWed + 10 * kHour);
  EXPECT_TRUE(list()["next_run_at"].is_null());  // off until switched on
  // Mondays and Fridays at 09:30 on a clock an hour east of UTC: Friday 08:30 UTC.
  policy(Json{{"backup_enabled", true},
              {"backup_mode", "daily"},
              {"backup_hour", 9},
              {"backup_minute", 30},
              {"backup_tz_offset_min", 60},
              {"backup_days", "15"}});
  const Json l = list();
  // At 10:00 UTC on Wednesday, neither Wednesday nor Thursday is a chosen day, so the first match
  // is Friday: kWed + 2 days + 09:30 local - 1 hour offset = 08:30 UTC.
  EXPECT_EQ(l["next_run_at"], kWed + 2 * kDay + 8 * kHour + 30 * 60'000);
  EXPECT_EQ(l["settings"]["days"], "15");
  // Interval mode counts from the last run's start, not from a clock time: started + 6 h.
  policy(Json{{"backup_mode", "interval"}, {"backup_interval_hours", 6}});
  const int64_t started = run()["started_at"].get<int64_t>();
  EXPECT_EQ(list()["next_run_at"], started + 6 * kHour);
}

// The scheduler's look after the chosen time runs one scheduled backup, and only one.
TEST_F(Backups, ScheduledRunFiresOnceWhenItsTimeComes) {
  // The clock starts at 01:00 UTC, an hour before the 02:00 run time.
  clock_at(kWed + kHour);
  policy(Json{{"backup_enabled", true}, {"backup_hour", 2}, {"backup_minute", 0}});
  EXPECT_FALSE(tick());
  advance(30 * 60'000);
  // At 01:30 the run is still half an hour off, so nothing fires.
  EXPECT_FALSE(tick());
  EXPECT_EQ(scheduled_count(), 0u);
  advance(kHour);  // 02:30
  // At 02:30 the time has passed, so this check starts the backup; its result is read through the
  // count below.
  tick();
  EXPECT_EQ(scheduled_count(), 1u);
  // Once the scheduled run has happened, the next check starts none, so a late time does not fire
  // twice.
  EXPECT_FALSE(tick());
  EXPECT_EQ(scheduled_count(), 1u);
}

TEST_F(Backups, RetentionPrunesOldBackupsAboveTheFloor) {
  clock_at(kWed);
  // Backups older than one day may be pruned, but at least one is always kept.
  policy(Json{{"backup_retention_days", 1}, {"backup_keep_min", 1}});
  const std::string old_id = run()["id"];
  advance(2 * kDay);
  const std::string newer = run()["id"];
  Json ids = Json::array();
  const Json after = list();
  for (const Json& b : after["backups"]) ids.push_back(b["id"]);
  // After two days the first backup is older than the one-day limit and two exceed the floor of
  // one, so the new run prunes it, leaving only the newer one.
  EXPECT_EQ(ids, Json::array({newer}));
  // A pruned backup's file is gone too: its download answers 404.
  EXPECT_EQ(call("GET", "/api/admin/backups/" + old_id + "/download", nullptr, tok("owner")).status,
            404);

  // A floor above the count keeps everything, however old.
  policy(Json{{"backup_keep_min", 5}});
  advance(2 * kDay);
  run();
  // The earlier backup is now two days old, but two backups sit under the floor of five, so both
  // stay.
  EXPECT_EQ(list()["backups"].size(), 2u);
}

}  // namespace
}  // namespace velora::testing
