#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "support/temp_app.h"
#include "support/test_tls.h"
#include "update/update_check.h"
#include "update/update_prefs.h"
#include "update/update_service.h"

namespace velora {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// A stand-in update server for the maker's domain, reached through a pinned address.
class UpdateServer : public ::testing::Test {
 protected:
  void SetUp() override {
    cert_ = testing::make_test_certificate(dir_.path(), "veloranexa.com,*.veloranexa.com");
    server_ = std::make_unique<testing::StandInServer>(cert_);
    auto& s = server_->server();
    // Serves whatever manifest_ holds at request time and records the User-Agent, so a test can
    // change the body between fetches.
    s.Get("/updates/latest.json", [this](const httplib::Request& req, httplib::Response& res) {
      user_agent_ = req.get_header_value("User-Agent");
      res.set_content(manifest_, "application/json");
    });
    // /status/404 answers a bare 404, which feeds the status wording cases.
    s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
    });
    // /hop/n redirects to /hop/n-1 and /hop/0 redirects to the manifest on the dl subdomain. So
    // /hop/4 takes five redirects and /hop/6 takes seven.
    s.Get(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      res.set_redirect(n == 0 ? base("dl.veloranexa.com") + "/updates/latest.json"
                              : base("veloranexa.com") + "/hop/" + std::to_string(n - 1));
    });
    s.Get("/to-http", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://veloranexa.com:" + std::to_string(port_) + "/updates/latest.json");
    });
    s.Get("/to-other", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(base("other.example") + "/updates/latest.json");
    });
    // Holds the reply for up to 100 × 50 ms, about five seconds, which is longer than the 1 s read
    // time-out that config() sets. It ends early once release_ is set.
    s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      for (int i = 0; i < 100 && !release_; ++i) std::this_thread::sleep_for(50ms);
      res.set_content("{}", "application/json");
    });
    // A byte every 200 ms: never a stall, but never done either.
    s.Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
      // Returning false once release_ is set ends the stream so the server can stop. A byte every
      // 200 ms keeps the 1 s read time-out from ever firing.
      res.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink& sink) {
        if (release_) return false;
        std::this_thread::sleep_for(200ms);
        sink.write(" ", 1);
        return true;
      });
    });
    // Handlers and config() read port_, so it must be set here before any request is made.
    port_ = server_->start();
  }
  void TearDown() override {
    // release_ is set before stop so the stalling and dripping handlers return instead of holding
    // shutdown.
    release_ = true;
    server_->stop();
  }

  std::string base(const std::string& host) const {
    return "https://" + host + ":" + std::to_string(port_);
  }
  // Each resolve entry has the form host:port:address. other.example is pinned too, so its refusal
  // comes from the redirect rule and not from a failed lookup.
  UpdateConfig config() const {
    UpdateConfig c = default_update_config();
    c.manifest_url = base("veloranexa.com") + "/updates/latest.json";
    c.ca_file = cert_.cert.string();
    for (const char* host : {"veloranexa.com", "dl.veloranexa.com", "other.example"}) {
      c.resolve.push_back(std::string(host) + ":" + std::to_string(port_) + ":127.0.0.1");
    }
    c.connect_timeout = 2s;
    c.read_timeout = 1s;
    return c;
  }
  // An empty optional means no address was given, so the configured manifest_url is used.
  UpdateOutcome fetch(std::optional<std::string> url) const {
    return fetch_update_manifest("2.0.4", std::move(url), config());
  }
  // Turns a successful record into a marker text so it can still be printed in failure messages.
  static std::string failure(const UpdateOutcome& r) {
    const auto* s = std::get_if<std::string>(&r);
    return s != nullptr ? *s : "(an update record)";
  }

  TempDir dir_;
  testing::TestCertificate cert_;
  std::unique_ptr<testing::StandInServer> server_;
  int port_ = 0;
  std::string manifest_ = R"({"version":"2.1.0","notes":"Faster"})";
  std::string user_agent_;
  // release_ is atomic because server threads read it while the test thread writes it.
  std::atomic<bool> release_{false};
};

// An absent, empty or blank address all fall back to the configured manifest.
TEST_F(UpdateServer, FetchesTheDefaultManifest) {
  for (auto url : {std::optional<std::string>{}, std::optional<std::string>{""},
                   std::optional<std::string>{"   "}}) {
    const auto r = fetch(url);
    ASSERT_TRUE(std::holds_alternative<Json>(r)) << failure(r);
    EXPECT_EQ(std::get<Json>(r)["latest"], "2.1.0");
    EXPECT_EQ(std::get<Json>(r)["available"], true);
  }
  // The expected user agent carries the current version that fetch passes in.
  EXPECT_EQ(user_agent_, "Velora/2.0.4");
}

// The scheme, user information and host rules refuse an address before any connection. Transport
// failures keep only the fixed opening words, because the detail in parentheses comes from the
// connection.
TEST_F(UpdateServer, Failures) {
  const std::string b = base("veloranexa.com");
  struct Case {
    std::string url;
    std::string sentence;  // a prefix when it ends in "("
  };
  const Case cases[] = {
      {"http://veloranexa.com/x",
       "The update address must start with https:// (plain HTTP is refused)."},
      {"https://user@veloranexa.com/x",
       "The update address must not hold a user name or password before the host."},
      {"https://veloranexa.com@evil.org/x",
       "The update address must not hold a user name or password before the host."},
      {"https://evil.org/x", "Refusing to contact an unapproved update host (evil.org)."},
      {b + "/status/401", "The update server refused the request."},
      {b + "/status/403", "The update server refused the request."},
      {b + "/status/404", "No update manifest was found at that address (404)."},
      {b + "/status/502", "The update server had a problem (HTTP 502). Try again later."},
      {b + "/status/418", "The update server returned HTTP 418."},
      {b + "/hop/6",
       "Could not reach the update server (too many redirects). Check your connection."},
      {b + "/to-http",
       "Could not reach the update server (redirect to a non-https address refused). Check your "
       "connection."},
      {b + "/to-other",
       "Could not reach the update server (redirect to other.example refused). Check your "
       "connection."},
      {b + "/stall", "Could not reach the update server ("},
      {"https://veloranexa.com:1/x", "Could not reach the update server ("},
  };
  for (const auto& c : cases) {
    const std::string got = failure(fetch(c.url));
    // A connection failure is matched by its prefix only.
    if (c.sentence.ends_with("(")) {
      EXPECT_TRUE(got.starts_with(c.sentence)) << c.url << ": " << got;
    } else {
      EXPECT_EQ(got, c.sentence) << c.url;
    }
  }
}

TEST_F(UpdateServer, FollowsFiveApprovedRedirects) {
  const auto r = fetch(base("veloranexa.com") + "/hop/4");  // five hops, the last to a subdomain
  ASSERT_TRUE(std::holds_alternative<Json>(r)) << failure(r);
  EXPECT_EQ(std::get<Json>(r)["latest"], "2.1.0");
}

// An empty body, a leading byte-order mark and trailing text are refused. Surrounding whitespace
// is allowed, and an array passes as valid JSON.
TEST_F(UpdateServer, BadBodies) {
  struct Case {
    std::string body;
    bool ok;
  };
  const Case cases[] = {
      {"", false},
      {"\xEF\xBB\xBF{\"version\":\"2.1.0\"}", false},
      {"{\"version\":\"2.1.0\"} trailing", false},
      {" \n{\"version\":\"2.1.0\"}\n ", true},
      {"[]", true},
  };
  for (const auto& c : cases) {
    manifest_ = c.body;
    const auto r = fetch(std::nullopt);
    EXPECT_EQ(std::holds_alternative<Json>(r), c.ok) << c.body.substr(0, 40);
    if (!c.ok) {
      EXPECT_TRUE(failure(r).starts_with("The update manifest is not valid JSON (")) << failure(r);
    }
  }
}

// Only the first 64 KiB is read: a longer manifest is refused as such, and the texts kept
// from it are bounded.
TEST_F(UpdateServer, ManifestsAndTheirTextsAreBounded) {
  // The 10 characters of {"notes":", then 65,524 x's, then the closing two characters make exactly
  // 65,536 bytes. That body is at the limit and is still read.
  const std::string pad = "{\"notes\":\"" + std::string(65'536 - 12, 'x') + "\"}";
  ASSERT_EQ(pad.size(), kMaxManifestBytes);
  manifest_ = pad;
  EXPECT_TRUE(std::holds_alternative<Json>(fetch(std::nullopt))) << failure(fetch(std::nullopt));
  // A body far past the limit is refused with its own sentence rather than a parse error.
  manifest_ = "{\"notes\":\"" + std::string(10'000'000, 'x') + "\"}";
  EXPECT_EQ(failure(fetch(std::nullopt)),
            "The update manifest is larger than 64 KiB, so it was not read.");

  // The version label is two characters longer than kMaxManifestLabel, so latest is emptied and no
  // update is offered. The 65-character released text is dropped too, while a normal date below is
  // kept.
  const std::string endless = "9." + std::string(kMaxManifestLabel, '9');
  manifest_ = R"({"version":")" + endless + R"(","released":")" + std::string(65, '2') + R"("})";
  const auto r = fetch(std::nullopt);
  ASSERT_TRUE(std::holds_alternative<Json>(r)) << failure(r);
  EXPECT_EQ(std::get<Json>(r)["latest"], "");
  EXPECT_EQ(std::get<Json>(r)["available"], false);
  EXPECT_EQ(std::get<Json>(r)["released"], "");
  manifest_ = R"({"version":"2.1.0","released":"2025-06-01"})";
  EXPECT_EQ(std::get<Json>(fetch(std::nullopt))["released"], "2025-06-01");
}

// A server that drips its answer is given up at the overall deadline.
TEST_F(UpdateServer, ADripIsCutAtTheOverallDeadline) {
  UpdateConfig c = config();
  // Bytes keep arriving inside the 1 s read time-out, so only the 1.5 s total can end the fetch.
  // The 4 s bound leaves room for setup.
  c.total_timeout = 1500ms;
  const auto started = std::chrono::steady_clock::now();
  const auto r = fetch_update_manifest("2.0.4", base("veloranexa.com") + "/drip", c);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
  EXPECT_TRUE(failure(r).starts_with("Could not reach the update server (")) << failure(r);
}

// got is guarded by mu because emit may run on a thread other than the test's.
struct Events final : EventSink {
  void emit(std::string_view name, const Json& payload) override {
    std::lock_guard lk(mu);
    got.emplace_back(name, payload);
  }
  std::mutex mu;
  std::vector<std::pair<std::string, Json>> got;
};

// With no saved preference the check runs and a newer manifest raises one update-available event.
// An equal version raises none, and a saved false yields no event even with a newer manifest.
TEST_F(UpdateServer, StartupCheckFollowsThePreference) {
  AppPaths paths{dir_.path() / "data", {}};
  auto check = make_update_check(config());
  struct Case {
    std::optional<bool> pref;
    std::string manifest;
    size_t events;
  };
  const Case cases[] = {
      {std::nullopt, R"({"version":"2.1.0"})", 1},
      {true, R"({"version":"2.0.4"})", 0},
      {false, R"({"version":"2.1.0"})", 0},
  };
  for (const auto& c : cases) {
    // Each case starts with no preference file, so a value saved by one case cannot leak into the
    // next.
    std::filesystem::remove(paths.data_dir / "update-prefs.json");
    if (c.pref) {
      ASSERT_FALSE(save_update_prefs(paths.data_dir, *c.pref));
    }
    manifest_ = c.manifest;
    Events events;
    check->startup_check(paths, events, std::stop_token{});
    ASSERT_EQ(events.got.size(), c.events) << c.manifest;
    if (c.events == 1) {
      EXPECT_EQ(events.got[0].first, "update-available");
      EXPECT_EQ(events.got[0].second["latest"], "2.1.0");
    }
  }
}

TEST_F(UpdateServer, StopEndsAStalledStartupCheck) {
  UpdateConfig c = config();
  c.manifest_url = base("veloranexa.com") + "/stall";
  // The read time-out is raised to 60 s so that only the stop request can end the stalled fetch
  // within the bound below.
  c.read_timeout = 60s;
  auto check = make_update_check(c);
  Events events;
  const AppPaths paths{dir_.path() / "data", {}};
  // jthread hands its own stop token to startup_check, and request_stop triggers it.
  std::jthread t([&](std::stop_token stop) { check->startup_check(paths, events, stop); });
  std::this_thread::sleep_for(200ms);
  const auto asked = std::chrono::steady_clock::now();
  t.request_stop();
  t.join();
  // Well inside the read time-out: the request noticed the stop, not the server.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
  // A stopped check emits nothing.
  EXPECT_TRUE(events.got.empty());
}

TEST_F(UpdateServer, Commands) {
  Services s = default_services();
  s.update_check = make_update_check(config());
  auto app = testing::make_app(dir_.path(), s);
  using testing::call;
  EXPECT_EQ(call(*app, "app_version").value(), "2.0.4");
  EXPECT_EQ(call(*app, "get_auto_update").value(), true);
  EXPECT_EQ(call(*app, "set_auto_update", {{"enabled", false}}).value(), false);
  // set_auto_update persists the choice as a pretty-printed object with a trailing newline.
  EXPECT_EQ(testing::slurp(dir_.path() / "data" / "update-prefs.json"),
            "{\n  \"auto_check\": false\n}\n");
  EXPECT_EQ(call(*app, "get_auto_update").value(), false);
  // A non-boolean enabled is refused.
  EXPECT_FALSE(call(*app, "set_auto_update", {{"enabled", "no"}}).ok());

  // A null url falls back to the configured manifest, like an absent one.
  const auto checked = call(*app, "check_for_update", {{"url", nullptr}});
  ASSERT_TRUE(checked.ok()) << checked.error();
  EXPECT_EQ(checked.value()["current"], call(*app, "app_version").value());
  const auto refused = call(*app, "check_for_update", {{"url", "http://veloranexa.com/x"}});
  EXPECT_EQ(refused.error(),
            "The update address must start with https:// (plain HTTP is refused).");
}

// Checks are off only when the file is an object whose auto_check is boolean false. Any other
// content, and a missing directory, read as on.
TEST(UpdatePrefs, ReadsTolerantly) {
  TempDir dir;
  struct Case {
    const char* text;
    bool expected;
  };
  for (auto [text, expected] :
       {Case{R"({"auto_check":false})", false}, Case{R"({"auto_check":"no"})", true},
        Case{"[false]", true}, Case{"not json", true}, Case{"{\"auto_check\": true}", true}}) {
    std::ofstream(dir.path() / "update-prefs.json") << text;
    EXPECT_EQ(load_update_prefs(dir.path()), expected) << text;
  }
  EXPECT_TRUE(load_update_prefs(dir.path() / "missing"));
}

}  // namespace
}  // namespace velora
