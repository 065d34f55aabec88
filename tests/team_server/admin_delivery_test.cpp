// Mail delivery over HTTP: the e-mail settings an administrator saves (the password sealed,
// never answered), the test message and the sign-in codes going through a mail server of the
// test's own, and settings given by the server's environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "portability/base64.h"
#include "smtp_catcher.h"
#include "starttls_catcher.h"
#include "team_fixture.h"

namespace velora::testing {
namespace {

std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Delivery : public TeamServerTest {
 protected:
  void SetUp() override {
    TeamServerTest::SetUp();
    // No test outbox: mail leaves only through what is configured here.
    ASSERT_EQ(call("POST", "/__test/team", Json{{"mail", false}}).status, 200);
  }
  Json relay(int port) {
    return Json{{"smtp_host", "127.0.0.1"},         {"smtp_port", port},
                {"smtp_security", "none"},          {"smtp_user", ""},
                {"smtp_from", "team@example.test"}, {"smtp_pass", ""}};
  }
  // STARTTLS on the test's own mail server, with credentials.
  Json starttls(int port) {
    return Json{{"smtp_host", "127.0.0.1"},         {"smtp_port", port},
                {"smtp_security", "starttls"},      {"smtp_user", "mailer"},
                {"smtp_from", "team@example.test"}, {"smtp_pass", kMailPassword}};
  }
  Reply send_test() {
    return call("POST", "/api/admin/delivery/test", Json{{"method", "email"}}, tok("owner"));
  }
  // Whether a heard line carries the password, in clear or in base64 as AUTH PLAIN sends it.
  static bool holds_password(const HeardLine& h) {
    if (h.text.find(kMailPassword) != std::string::npos) return true;
    const size_t space = h.text.rfind(' ');
    const auto decoded = base64_decode(h.text.substr(space == std::string::npos ? 0 : space + 1));
    return decoded && decoded->find(kMailPassword) != std::string::npos;
  }
  static constexpr const char* kMailPassword = "app-password-4411";
  Reply put(const Json& body, const std::string& as = "owner") {
    return call("PUT", "/api/admin/delivery", body, tok(as));
  }
  bool email_codes_available() {
    const Reply r = call("GET", "/api/auth/mfa/methods");
    for (const Json& m : r.body["methods"]) {
      if (m["method"] == "email") return m["available"].get<bool>();
    }
    return false;
  }
};

// With no route, codes are not offered; once a mail server is saved they are, the test message
// and a password-reset code both arrive there, and removing the settings takes it away again.
TEST_F(Delivery, SavedMailServerCarriesTheTestMessageAndSignInCodes) {
  SmtpCatcher smtp;
  const Reply before = call("GET", "/api/admin/delivery", nullptr, tok("admin"));
  ASSERT_EQ(before.status, 200) << dump(before.body);
  EXPECT_FALSE(before.body["email"]["configured"].get<bool>());
  EXPECT_EQ(before.body["email"]["source"], "");
  EXPECT_FALSE(email_codes_available());

  const Reply saved = put(relay(smtp.port()), "admin");
  ASSERT_EQ(saved.status, 200) << dump(saved.body);
  EXPECT_TRUE(saved.body["email"]["configured"].get<bool>());
  EXPECT_EQ(saved.body["email"]["source"], "settings");
  EXPECT_EQ(saved.body["email"]["port"], smtp.port());
  EXPECT_TRUE(email_codes_available());

  const Reply test = call("POST", "/api/admin/delivery/test",
                          Json{{"method", "email"}, {"destination", ""}}, tok("admin"));
  ASSERT_EQ(test.status, 200) << dump(test.body);
  EXPECT_TRUE(test.body["ok"].get<bool>()) << dump(test.body);
  EXPECT_EQ(test.body["sent_to"], "admin@example.test");

  ASSERT_EQ(
      call("POST", "/api/auth/password/forgot", Json{{"email", "editor@example.test"}}).status,
      200);
  const auto mails = smtp.wait_for(2);
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].from, "<team@example.test>");
  EXPECT_EQ(mails[0].to, std::vector<std::string>{"<admin@example.test>"});
  EXPECT_NE(mails[0].data.find("Subject: Velora test message\r\n"), std::string::npos);
  EXPECT_NE(mails[0].data.find("From: team@example.test\r\n"), std::string::npos);
  EXPECT_EQ(mails[1].to, std::vector<std::string>{"<editor@example.test>"});
  // The reset code went by SMTP, not into the test outbox.
  EXPECT_TRUE(call("GET", "/__test/outbox").body["messages"].empty());

  const Reply cleared = put(Json{{"clear_email", true}});
  ASSERT_EQ(cleared.status, 200) << dump(cleared.body);
  EXPECT_FALSE(cleared.body["email"]["configured"].get<bool>());
  EXPECT_FALSE(email_codes_available());
}

// The password is sealed: never answered, not in the database file, kept when the field is
// left empty, dropped with the username.
TEST_F(Delivery, PasswordIsNeverAnsweredNorStoredInClear) {
  const std::string secret = "correct-horse-battery-42";
  Json body{{"smtp_host", "mail.example.test"}, {"smtp_port", 587},
            {"smtp_security", "starttls"},      {"smtp_user", "mailer"},
            {"smtp_from", "team@example.test"}, {"smtp_pass", secret}};
  const Reply saved = put(body);
  ASSERT_EQ(saved.status, 200) << dump(saved.body);
  EXPECT_TRUE(saved.body["email"]["has_password"].get<bool>());
  EXPECT_EQ(dump(saved.body).find(secret), std::string::npos);
  const Reply read = call("GET", "/api/admin/delivery", nullptr, tok("owner"));
  EXPECT_EQ(dump(read.body).find(secret), std::string::npos);
  EXPECT_EQ(read.body["email"]["user"], "mailer");

  // The write is committed; the database and its journal hold only the sealed form.
  const std::string db = file_text(db_path()) + file_text(db_path().string() + "-wal");
  EXPECT_EQ(db.find(secret), std::string::npos);

  body["smtp_pass"] = "";
  body["smtp_host"] = "smtp.example.test";
  const Reply kept = put(body);
  ASSERT_EQ(kept.status, 200);
  EXPECT_TRUE(kept.body["email"]["has_password"].get<bool>());
  EXPECT_EQ(kept.body["email"]["host"], "smtp.example.test");

  body["smtp_user"] = "";
  EXPECT_FALSE(put(body).body["email"]["has_password"].get<bool>());
}

TEST_F(Delivery, SettingsAreCheckedBeforeTheyAreSaved) {
  struct Case {
    const char* name;
    const char* key;
    Json value;
  };
  const std::vector<Case> cases = {
      {"empty host", "smtp_host", ""},
      {"host with a path", "smtp_host", "mail.example.test/x"},
      {"host with credentials", "smtp_host", "user@mail.example.test"},
      {"host with a port", "smtp_host", "mail.example.test:25"},
      {"port 0", "smtp_port", 0},
      {"port 65536", "smtp_port", 65536},
      {"port as text", "smtp_port", "25"},
      {"port with a fraction", "smtp_port", 25.5},
      {"unknown security", "smtp_security", "ssl"},
      {"no sender", "smtp_from", ""},
      {"sender with a header", "smtp_from", "a@example.test\r\nBcc: b@example.test"},
      // Credentials are sent only over an encrypted connection.
      {"username without encryption", "smtp_user", "mailer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json body = relay(2525);
    body[c.key] = c.value;
    EXPECT_EQ(put(body).status, 400);
  }
  EXPECT_FALSE(call("GET", "/api/admin/delivery", nullptr, tok("owner"))
                   .body["email"]["configured"]
                   .get<bool>());
  EXPECT_EQ(put(relay(2525)).status, 200);
}

// STARTTLS against a server with a certificate of the test's own: the upgrade comes before
// AUTH, the credentials only inside TLS, and the message arrives.
TEST_F(Delivery, StartTlsComesBeforeTheCredentialsAndTheMessageArrives) {
  TempDir dir;
  const auto ca = dir.path() / "catcher.pem";
  StartTlsCatcher smtp(ca);
  ASSERT_EQ(put(starttls(smtp.port())).status, 200);
  ASSERT_EQ(call("POST", "/__test/mail-trust", Json{{"ca_file", ca.string()}}).status, 200);

  const Reply r = send_test();
  ASSERT_EQ(r.status, 200);
  EXPECT_TRUE(r.body["ok"].get<bool>()) << dump(r.body);
  const auto mails = smtp.wait_for(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].to, std::vector<std::string>{"<owner@example.test>"});
  EXPECT_NE(mails[0].data.find("Subject: Velora test message"), std::string::npos);

  const auto heard = smtp.heard();
  size_t starttls = heard.size(), auth = heard.size(), password = 0;
  for (size_t i = 0; i < heard.size(); ++i) {
    SCOPED_TRACE(heard[i].text);
    if (heard[i].text == "STARTTLS" && starttls == heard.size()) starttls = i;
    if (heard[i].text.rfind("AUTH", 0) == 0 && auth == heard.size()) auth = i;
    // Everything after the upgrade went over TLS, the password included.
    EXPECT_EQ(heard[i].tls, i > starttls);
    if (holds_password(heard[i])) {
      ++password;
      EXPECT_TRUE(heard[i].tls);
    }
  }
  ASSERT_LT(starttls, heard.size());
  EXPECT_LT(starttls, auth);
  EXPECT_LT(auth, heard.size());
  EXPECT_EQ(password, 1u);
}

// With STARTTLS chosen, a server that does not offer it or whose certificate is not trusted
// gets nothing: no AUTH, no password, no message, and the test answers why.
TEST_F(Delivery, StartTlsThatCannotBeTrustedSendsNothing) {
  const struct {
    const char* name;
    bool offer_starttls;
    bool trusted;
    const char* error;
  } cases[] = {
      {"no STARTTLS offered", false, true,
       "The mail server does not offer STARTTLS, so nothing was sent. Choose TLS or another "
       "port."},
      {"certificate not trusted", true, false,
       "The mail server's certificate is not trusted, so nothing was sent."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto ca = dir.path() / "catcher.pem";
    StartTlsCatcher smtp(ca, c.offer_starttls);
    ASSERT_EQ(put(starttls(smtp.port())).status, 200);
    ASSERT_EQ(
        call("POST", "/__test/mail-trust", Json{{"ca_file", c.trusted ? ca.string() : ""}}).status,
        200);
    const Reply r = send_test();
    ASSERT_EQ(r.status, 200);
    EXPECT_FALSE(r.body["ok"].get<bool>());
    EXPECT_EQ(r.body["error"], c.error);
    for (const HeardLine& h : smtp.heard()) {
      EXPECT_NE(h.text.rfind("AUTH", 0), 0u) << h.text;
      EXPECT_FALSE(holds_password(h)) << h.text;
      EXPECT_NE(h.text, "DATA");
    }
  }
}

// A server that does not answer is the test's failure, not the route's.
TEST_F(Delivery, TestMessageReportsAServerThatCannotBeReached) {
  int port = 0;
  {
    SmtpCatcher gone;
    port = gone.port();
  }
  ASSERT_EQ(put(relay(port)).status, 200);
  const Reply r = call("POST", "/api/admin/delivery/test", Json{{"method", "email"}}, tok("owner"));
  ASSERT_EQ(r.status, 200) << dump(r.body);
  EXPECT_FALSE(r.body["ok"].get<bool>());
  EXPECT_TRUE(r.body["error"].is_string() && !r.body["error"].get<std::string>().empty());
  // Only to the administrator's own address.
  EXPECT_EQ(call("POST", "/api/admin/delivery/test",
                 Json{{"method", "email"}, {"destination", "someone@example.test"}}, tok("owner"))
                .status,
            400);
}

TEST_F(Delivery, OnlyTeamAdministratorsReachTheSettings) {
  struct Route {
    const char* method;
    const char* path;
    Json body;
  };
  const std::vector<Route> routes = {{"GET", "/api/admin/delivery", nullptr},
                                     {"PUT", "/api/admin/delivery", Json{{"clear_email", true}}},
                                     {"POST", "/api/admin/delivery/test", Json::object()}};
  for (const Route& rt : routes) {
    SCOPED_TRACE(std::string(rt.method) + " " + rt.path);
    EXPECT_EQ(call(rt.method, rt.path, rt.body).status, 401);
    for (const char* role : {"editor", "viewer", "commenter"}) {
      EXPECT_EQ(call(rt.method, rt.path, rt.body, tok(role)).status, 403) << role;
    }
    for (const char* role : {"admin", "owner"}) {
      EXPECT_EQ(call(rt.method, rt.path, rt.body, tok(role)).status, 200) << role;
    }
  }
}

// Settings from the server's environment: shown with that source, not removable here, used
// for the test message, and credentials never sent over the unencrypted connection.
TEST(DeliveryFromEnvironment, EnvironmentSettingsWinAndCannotBeRemoved) {
  SmtpCatcher smtp(/*advertise_auth=*/true);
  TempDir dir;
  const std::string port = std::to_string(smtp.port());
  setenv("VELORA_SMTP_HOST", "127.0.0.1", 1);
  setenv("VELORA_SMTP_PORT", port.c_str(), 1);
  setenv("VELORA_SMTP_SECURITY", "none", 1);
  setenv("VELORA_SMTP_USER", "relay-user", 1);
  setenv("VELORA_SMTP_PASSWORD", "relay-secret-99", 1);
  setenv("VELORA_SMTP_FROM", "env@example.test", 1);
  TeamServerProcess server(dir.path() / "team");
  for (const char* k : {"VELORA_SMTP_HOST", "VELORA_SMTP_PORT", "VELORA_SMTP_SECURITY",
                        "VELORA_SMTP_USER", "VELORA_SMTP_PASSWORD", "VELORA_SMTP_FROM"}) {
    unsetenv(k);
  }
  const Reply reset = server.call("POST", "/__test/reset", Json{{"fixture", "team"}});
  ASSERT_EQ(reset.status, 200);
  std::string password;
  for (const Json& u : reset.body["users"]) {
    if (u["role"] == "owner") password = u["password"];
  }
  const Reply login = server.call("POST", "/api/auth/login",
                                  Json{{"email", "owner@example.test"}, {"password", password}});
  const std::string token = login.body.value("token", "");
  ASSERT_FALSE(token.empty()) << dump(login.body);

  const Reply read = server.call("GET", "/api/admin/delivery", nullptr, token);
  ASSERT_EQ(read.status, 200);
  EXPECT_EQ(read.body["email"]["source"], "environment");
  EXPECT_EQ(read.body["email"]["from"], "env@example.test");
  EXPECT_TRUE(read.body["email"]["has_password"].get<bool>());
  EXPECT_EQ(dump(read.body).find("relay-secret-99"), std::string::npos);

  EXPECT_EQ(server.call("PUT", "/api/admin/delivery", Json{{"clear_email", true}}, token).status,
            409);

  const Reply test = server.call("POST", "/api/admin/delivery/test", Json::object(), token);
  EXPECT_TRUE(test.body["ok"].get<bool>()) << dump(test.body);
  ASSERT_EQ(smtp.wait_for(1).size(), 1u);
  EXPECT_EQ(smtp.transcript().find("AUTH"), std::string::npos);
  EXPECT_EQ(smtp.transcript().find("relay-secret-99"), std::string::npos);
}

}  // namespace
}  // namespace velora::testing
