/*
 * Shares one team server process, started on a temporary folder, across every test of a suite, and
 * resets it to the "team" fixture before each test. SetUp records each role's password from the
 * reset reply and empties the per-test token cache, so tok and password work only after it has
 * run. Tests that loop over cases call SetUp again to start each case clean. The helpers wrap the
 * server's HTTP calls and its test hooks for the outbox and the clock.
 */
#pragma once
// A test hooks server on a fresh folder, reset to the fixture team before each test.
#include <gtest/gtest.h>

#include <memory>

#include "support/temp_app.h"
#include "team_server/totp.h"
#include "team_server_process.h"

namespace velora::testing {

class TeamServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    server_ = new TeamServerProcess(dir_->path() / "team");
  }
  // The server goes first, since its data folder lives inside the temporary directory.
  static void TearDownTestSuite() {
    delete server_;
    delete dir_;
    server_ = nullptr;
    dir_ = nullptr;
  }
  void SetUp() override {
    tokens_.clear();
    const Reply r = server().call("POST", "/__test/reset", Json{{"fixture", "team"}});
    ASSERT_EQ(r.status, 200);
    for (const auto& u : r.body["users"]) {
      passwords_[u["role"].get<std::string>()] = u["password"].get<std::string>();
    }
  }

  static TeamServerProcess& server() { return *server_; }
  static std::filesystem::path db_path() { return dir_->path() / "team" / "team.db"; }
  static Reply call(const std::string& method, const std::string& path, const Json& body = nullptr,
                    const std::string& token = "") {
    return server().call(method, path, body, token);
  }

  std::string email(const std::string& role) const { return role + "@example.test"; }
  // An unknown role gets an empty password, which operator[] inserts.
  const std::string& password(const std::string& role) { return passwords_[role]; }

  Reply login(const std::string& email, const std::string& password,
              const std::string& fingerprint = "dev-0123456789abcdef") {
    return call("POST", "/api/auth/login",
                Json{{"email", email},
                     {"password", password},
                     {"remember", true},
                     {"device_fingerprint", fingerprint},
                     {"device_name", "Test PC"},
                     {"os", "Linux"},
                     {"app_version", "1.5.0"}});
  }
  // A session token for a fixture role; fails the test without one.
  std::string token_of(const std::string& role) {
    const Reply r = login(email(role), password(role));
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body.value("token", "");
  }
  // A session of the fixture role (one per test), or of an added commenter.
  const std::string& tok(const std::string& role) {
    // Cached until the next SetUp, so repeated calls in one test reuse one session.
    auto it = tokens_.find(role);
    if (it != tokens_.end()) return it->second;
    // The commenter is not part of the fixture, so it is added through the test hook on first use.
    if (role == "commenter") {
      const Reply r = call("POST", "/__test/users",
                           Json{{"users",
                                 {{{"email", "commenter@example.test"},
                                   {"name", "Cora Commenter"},
                                   {"role", "commenter"},
                                   {"password", "commenter password"}}}}});
      EXPECT_EQ(r.status, 200);
      const Reply l = login("commenter@example.test", "commenter password");
      return tokens_[role] = l.body.value("token", "");
    }
    return tokens_[role] = token_of(role);
  }
  // A call as that role.
  Reply as(const std::string& role, const std::string& method, const std::string& path,
           const Json& body = nullptr) {
    return call(method, path, body, tok(role));
  }
  // The last code mailed to `to`, read from the outbox.
  static std::string mailed_code(const std::string& to) {
    const Reply r = call("GET", "/__test/outbox");
    std::string code;
    for (const auto& m : r.body["messages"]) {
      if (m["to"] != to) continue;
      const std::string text = m["text"];
      // Takes six characters from the first digit, so "Your code is 123456." gives "123456". Later
      // messages to the same address replace earlier ones, and no message gives an empty string.
      // Each message to that address must hold a digit, or substr throws.
      const size_t at = text.find_first_of("0123456789");
      code = text.substr(at, 6);
    }
    return code;
  }
  static int64_t server_now_s() {
    // The division truncates, so 1999 ms gives 1 second.
    return call("GET", "/__test/clock").body["now_ms"].get<int64_t>() / 1000;
  }

 private:
  static inline TempDir* dir_ = nullptr;
  static inline TeamServerProcess* server_ = nullptr;
  std::map<std::string, std::string> passwords_;
  std::map<std::string, std::string> tokens_;
};

}  // namespace velora::testing
