// What every request meets before its route: CORS, the Host check, sizes, streams, faults.
#include <thread>

#include "live_stream.h"
#include "team_fixture.h"

namespace velora::testing {
namespace {

using TeamHttp = TeamServerTest;

// The server prints this line on start; building it from the fixture's own port keeps the check
// valid whichever free port the server got.
TEST_F(TeamHttp, FirstLineNamesTheAddress) {
  EXPECT_EQ(server().first_line(), "velora-team-server listening on http://127.0.0.1:" +
                                       std::to_string(server().port()) + "/\n");
}

// The same preflight is sent twice with only Origin changed: the app's scheme gets the allow
// headers, while another origin still gets 204 but none of them, so a browser blocks the reply by
// CORS rules.
TEST_F(TeamHttp, PreflightAllowsTheAppsOriginOnly) {
  const httplib::Headers ask = {{"Access-Control-Request-Method", "PATCH"},
                                {"Access-Control-Request-Headers", "authorization,content-type"}};
  httplib::Headers app = ask;
  app.emplace("Origin", "velora://localhost");
  Reply r = server().call("OPTIONS", "/api/account", nullptr, "", app);
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.headers.find("Access-Control-Allow-Origin")->second, "velora://localhost");
  // Checked by substring, since the header may list other methods alongside PATCH.
  EXPECT_NE(r.headers.find("Access-Control-Allow-Methods")->second.find("PATCH"),
            std::string::npos);
  const std::string allowed = r.headers.find("Access-Control-Allow-Headers")->second;
  // Idempotency-Key is expected among the allowed headers even though this preflight asked only
  // for authorization and content-type.
  for (const char* h : {"Authorization", "Content-Type", "Idempotency-Key"}) {
    EXPECT_NE(allowed.find(h), std::string::npos) << h;
  }

  httplib::Headers other = ask;
  other.emplace("Origin", "http://evil.test");
  r = server().call("OPTIONS", "/api/account", nullptr, "", other);
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.headers.count("Access-Control-Allow-Origin"), 0u);
  EXPECT_EQ(r.headers.count("Access-Control-Allow-Headers"), 0u);

  // An ordinary answer to a loopback page echoes its origin and exposes the file name.
  r = server().call("GET", "/api/health", nullptr, "", {{"Origin", "http://127.0.0.1:5173"}});
  EXPECT_EQ(r.headers.find("Access-Control-Allow-Origin")->second, "http://127.0.0.1:5173");
  EXPECT_EQ(r.headers.find("Access-Control-Expose-Headers")->second, "Content-Disposition");
}

TEST_F(TeamHttp, ForeignHostIsRefused) {
  Reply r = server().call("GET", "/api/server-info", nullptr, "", {{"Host", "evil.test"}});
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body["error"], "This server does not answer to that host name.");
  r = server().call("GET", "/api/server-info", nullptr, "",
                    {{"Host", "localhost:" + std::to_string(server().port())}});
  EXPECT_EQ(r.status, 200);
}

TEST_F(TeamHttp, UnknownPathsAndOversizedBodiesAnswerJson) {
  Reply r = call("GET", "/api/nothing-here");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body["error"], "Not found.");
  // A known path with the wrong method gets 405, kept apart from the 404 of an unknown path.
  r = call("DELETE", "/api/auth/me");
  EXPECT_EQ(r.status, 405);
  // Judged on the head: the body is never sent.
  const std::string answer = raw_exchange(
      server().port(),
      "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server().port()) +
          "\r\nContent-Type: application/json\r\nContent-Length: 16777217\r\n\r\n");
  // The declared length, 16777217, is one byte past 16 MiB; both the 413 status line and the JSON
  // error are looked for in the raw reply text.
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 413 ")) << answer;
  EXPECT_NE(answer.find("{\"error\":\"The request body is too large.\"}"), std::string::npos);
}

// A reader thread opens the event stream with a ticket while the main thread emits one event to
// the editor's user id and waits for the reader to see it whole.
TEST_F(TeamHttp, StreamDeliversNamedEventsWithJsonData) {
  const Json me = call("GET", "/api/auth/me", nullptr, token_of("editor")).body;
  const std::string token = login(email("editor"), password("editor")).body["token"];
  std::string received;
  std::atomic<bool> open{false};
  const std::string path = ticketed(server(), "/api/notifications/events", token);
  std::thread reader([&] {
    auto c = server().client();
    c.Get(path, [&](const char* data, size_t len) {
      received.append(data, len);
      open = true;
      // Returning false ends the read once a blank line follows the event; until the event appears
      // the inner find gives npos, so the outer find does too and reading goes on.
      return received.find("\n\n", received.find("event: change")) == std::string::npos;
    });
  });
  // The reader sets open on its first bytes, up to 200 × 10 ms; emitting before the stream is
  // registered could report delivered 0.
  for (int i = 0; i < 200 && !open; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const Reply sent = call(
      "POST", "/__test/emit",
      Json{{"user_id", me["id"]}, {"event", "change"}, {"data", {{"board_id", "b1"}, {"seq", 7}}}});
  EXPECT_EQ(sent.body["delivered"], 1);
  reader.join();
  EXPECT_NE(received.find("event: change\ndata: {\"board_id\":\"b1\",\"seq\":7}\n\n"),
            std::string::npos)
      << received;

  // The log keeps the path but never the ticket in its query.
  const std::string log = dump(call("GET", "/__test/log").body);
  EXPECT_NE(log.find("/api/notifications/events"), std::string::npos);
  // The ticket is the text after "ticket=" (7 characters); neither it nor the session token may
  // appear in the log.
  EXPECT_EQ(log.find(path.substr(path.find("ticket=") + 7)), std::string::npos);
  EXPECT_EQ(log.find(token), std::string::npos);
}

TEST_F(TeamHttp, StreamsOpenWithASingleUseTicketAndNeverWithAToken) {
  const auto answer = [](const std::string& target) {
    return LiveStream(server(), target).answer();
  };
  const std::string token = tok("editor");
  const std::string board =
      call("POST", "/api/boards", Json{{"name", "B"}}, tok("owner")).body.value("id", "");
  const std::string paths[] = {"/api/notifications/events", "/api/chat/events",
                               "/api/boards/" + board + "/events"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // A session token in the address opens nothing, nor does a made-up ticket.
    EXPECT_EQ(answer(path + "?token=" + token), 401);
    EXPECT_EQ(answer(path + "?ticket=" + token), 401);
    EXPECT_EQ(answer(path), 401);
    // A ticket opens one stream, once.
    const std::string once = ticketed(server(), path, token);
    {
      // The stream closes at the end of this block, so the ticket's one use is spent before it is
      // tried again.
      LiveStream s(server(), once);
      EXPECT_TRUE(s.opened()) << s.text();
    }
    ASSERT_EQ(answer(once), 401);
    EXPECT_EQ(call("GET", once).body["error"],
              "This stream ticket has been used or has expired. Ask for a new one.");
    // A ticket lasts a minute.
    const std::string late = ticketed(server(), path, token);
    // The ticket is issued before the clock moves 60 000 ms, the full minute of expires_in, so at
    // that point it is refused.
    ASSERT_EQ(call("POST", "/__test/clock", Json{{"advance_ms", 60'000}}).status, 200);
    EXPECT_EQ(answer(late), 401);
  }
  // Only a signed-in request gets one.
  EXPECT_EQ(call("POST", "/api/streams/ticket", Json::object()).status, 401);
  const Reply t = call("POST", "/api/streams/ticket", Json::object(), token);
  EXPECT_EQ(t.body["expires_in"], 60);
  EXPECT_EQ(t.body.value("ticket", "").size(), 43u);
  // A ticket of a session that has ended since opens nothing.
  const std::string other = token_of("editor");
  // The ticket is issued while this second editor session is live; logging that session out makes
  // the unused, still-fresh ticket fail.
  const std::string orphan = ticketed(server(), "/api/notifications/events", other);
  ASSERT_EQ(call("POST", "/api/auth/logout", Json::object(), other).status, 200);
  EXPECT_EQ(answer(orphan), 401);
}

// Three rules at once: one 503 for GET /api/health, a connection dropped before answering anything
// under /api/setup/, and a 300 ms delay on /api/join/info; status 0 is how the client reports no
// answer.
TEST_F(TeamHttp, FaultRulesShapeAnswersAndConnections) {
  ASSERT_EQ(call("POST", "/__test/faults",
                 Json{{"rules",
                       {{{"method", "GET"}, {"path", "/api/health"}, {"status", 503}, {"times", 1}},
                        {{"path", "/api/setup/*"}, {"drop", "before"}},
                        {{"path", "/api/join/info"}, {"delay_ms", 300}}}}})
                .status,
            200);
  Reply r = call("GET", "/api/health");
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(call("GET", "/api/health").status, 200);  // used up
  EXPECT_EQ(call("GET", "/api/setup/status").status, 0);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(call("GET", "/api/join/info").status, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));

  ASSERT_EQ(call("POST", "/__test/faults", Json{{"refuse", true}}).status, 200);
  EXPECT_EQ(call("GET", "/api/health").status, 0);
  // The control API stays reachable, so a test can always clear its rules.
  ASSERT_EQ(call("DELETE", "/__test/faults").status, 200);
  EXPECT_EQ(call("GET", "/api/setup/status").status, 200);
}

TEST_F(TeamHttp, AHangingRequestIsReleasedWhenTheRulesAreCleared) {
  ASSERT_EQ(call("POST", "/__test/faults", Json{{"path", "/api/health"}, {"hang", true}}).status,
            200);
  int status = -1;
  std::thread t([&] { status = call("GET", "/api/health").status; });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The starting -1 differs from the 0 of a dropped connection, so it shows the call has not
  // returned at all while the hang rule holds it.
  EXPECT_EQ(status, -1);
  call("DELETE", "/__test/faults");
  t.join();
  EXPECT_EQ(status, 200);
}

// Started with false as its second argument, the server answers /__test routes 404 like any
// unknown path while ordinary routes still work.
TEST(TeamHttpWithoutHooks, ControlApiIsNotThere) {
  TempDir dir;
  TeamServerProcess server(dir.path() / "team", false);
  EXPECT_EQ(server.call("POST", "/__test/reset", Json{{"fixture", "team"}}).status, 404);
  EXPECT_EQ(server.call("GET", "/__test/outbox").status, 404);
  EXPECT_EQ(server.call("GET", "/api/health").status, 200);
}

// The server runs only inside the block to create the folder and database; masking with perms::all
// ignores special bits, leaving owner-only 0700 for the folder and 0600 for team.db.
TEST(TeamHttpWithoutHooks, DataFolderAndDatabaseAreTheUsersAlone) {
  TempDir dir;
  { TeamServerProcess server(dir.path() / "team", false); }
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::status(dir.path() / "team").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir.path() / "team" / "team.db").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace velora::testing
