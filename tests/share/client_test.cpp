/*
 * Drives the share client against a local HTTP server from ShareStandIn. It checks the bodies sent
 * for push and revoke, and how each kind of answer becomes either an expiry or a sentence for the
 * user. upload_share results are read with failed, failure_text and std::get. request_share_revoke
 * returns nullopt on success and a sentence otherwise. The server records requests by action,
 * takes canned answers or custom httplib handlers, and can stall or be shut down. The address
 * guard, the payload limit and the reply limit are each shown to act before or while traffic
 * flows.
 */
#include "share/client.h"

#include <gtest/gtest.h>

#include "share/share_stand_in.h"

namespace velora::share {
namespace {

using testing::ShareStandIn;

// Only the payload varies. Aggregate order puts the 32 'a' characters in salt_hex and the 24 'b'
// characters in nonce_hex; there is no verifier and the lifetime is 30 days.
ShareUpload upload_of(std::string payload = "cGF5bG9hZA") {
  return {
      "tok_tok_tok_tok_tok_tk", "Launch", std::string(32, 'a'), std::string(24, 'b'), std::nullopt,
      std::move(payload),       30};
}

// The "expires:" prefix keeps a successful push with an empty expiry apart from any failure
// sentence.
std::string push_result(ShareService& client, const ShareUpload& up = upload_of()) {
  auto r = client.upload_share(up);
  return failed(r) ? failure_text(r) : "expires:" + std::get<std::string>(r);
}

TEST(ShareClient, PushSendsTheRecordAndReadsTheExpiry) {
  ShareStandIn service;
  auto client = service.client();
  ShareUpload up = upload_of();
  up.verifier_hex = "ab12";
  up.ttl_days = 7;
  // Both pushes read the same expiry from the server's default answer.
  EXPECT_EQ(push_result(*client, up), "expires:2027-01-13T00:00:00Z");
  up.verifier_hex.reset();
  EXPECT_EQ(push_result(*client, up), "expires:2027-01-13T00:00:00Z");
  const auto got = service.received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].action, "push");
  // The body is compact JSON with its keys in sorted order, carrying the upload's fields under
  // their wire names.
  EXPECT_EQ(
      got[0].body,
      R"({"nonce_hex":"bbbbbbbbbbbbbbbbbbbbbbbb","password_verifier":"ab12","payload":"cGF5bG9hZA",)"
      R"("project_name":"Launch","salt_hex":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",)"
      R"("token":"tok_tok_tok_tok_tok_tk","ttl_days":7})");
  // A verifier reset to nullopt is still sent, as an explicit null.
  EXPECT_NE(got[1].body.find(R"("password_verifier":null)"), std::string::npos);

  // nullopt means the revoke was accepted; the revoke body carries only the token.
  EXPECT_EQ(client->request_share_revoke("tok_tok_tok_tok_tok_tk"), std::nullopt);
  EXPECT_EQ(service.received().back().action, "revoke");
  EXPECT_EQ(service.received().back().body, R"({"token":"tok_tok_tok_tok_tok_tk"})");
}

// push expects a bare "expires:" on success because none of these bodies carries expires_at.
struct AnswerCase {
  int status;
  const char* body;
  const char* push;    // "expires:..." or the sentence
  const char* revoke;  // "gone" or the sentence
};

TEST(ShareClient, EveryAnswerOfTheServiceGivesItsSentence) {
  // Push and revoke differ. For revoke, already_revoked, 404 and 410 all count as gone, while push
  // reports 404 as a missing share. An unreadable 200 body is a read error for push but a plain
  // refusal for revoke. ok must be the boolean true. A non-string error code is left out of the
  // sentence. 413 always gives the size sentence. A 429 or 5xx without a known code gives the HTTP
  // status, and revoke adds that the link is still live.
  const AnswerCase cases[] = {
      {200, R"({"ok":true})", "expires:", "gone"},
      {200, R"({"ok":"true"})", "The share server refused the request.",
       "The share server refused the request."},
      {200, "<html>busy</html>", "The server sent a response we could not read.",
       "The share server refused the request."},
      {200, R"({"ok":false,"error":"already_revoked"})",
       "The share server refused the request (already_revoked).", "gone"},
      {200, R"({"ok":false,"error":"rate_limited"})",
       "Too many updates in a short time. Try again shortly.",
       "Too many updates in a short time. Try again shortly."},
      {200, R"({"ok":false,"error":"invalid_ttl"})", "The expiry must be between 1 and 365 days.",
       "The expiry must be between 1 and 365 days."},
      {200, R"({"ok":false,"error":"weird_thing"})",
       "The share server refused the request (weird_thing).",
       "The share server refused the request (weird_thing)."},
      {200, R"({"ok":false,"error":7})", "The share server refused the request.",
       "The share server refused the request."},
      {413, R"({"error":"payload_too_large"})",
       "This project is too large to share (over 5 MB once compressed).",
       "This project is too large to share (over 5 MB once compressed)."},
      {413, R"({"error":"too_large"})",
       "This project is too large to share (over 5 MB once compressed).",
       "This project is too large to share (over 5 MB once compressed)."},
      {429, R"({"error":"rate_limited"})", "Too many updates in a short time. Try again shortly.",
       "Too many updates in a short time. Try again shortly."},
      {429, "", "The share server returned an error (HTTP 429).",
       "The share server returned an error (HTTP 429), so the link has NOT been destroyed. It is "
       "still live. Try Stop sharing again."},
      {404, R"({"error":"not_found"})", "That share no longer exists on the server.", "gone"},
      {410, R"({"error":"already_gone"})", "The share server refused the request (already_gone).",
       "gone"},
      {500, "", "The share server returned an error (HTTP 500).",
       "The share server returned an error (HTTP 500), so the link has NOT been destroyed. It is "
       "still live. Try Stop sharing again."},
      {503, "<html>down</html>", "The share server returned an error (HTTP 503).",
       "The share server returned an error (HTTP 503), so the link has NOT been destroyed. It is "
       "still live. Try Stop sharing again."},
  };
  // One server and client serve every row; answer replaces the previous canned reply for each
  // action before each pair of calls.
  ShareStandIn service;
  auto client = service.client();
  for (const auto& c : cases) {
    service.answer("push", c.status, c.body);
    service.answer("revoke", c.status, c.body);
    EXPECT_EQ(push_result(*client), c.push) << c.status << " " << c.body;
    EXPECT_EQ(client->request_share_revoke("t").value_or("gone"), c.revoke)
        << c.status << " " << c.body;
  }
}

TEST(ShareClient, RedirectsAreNotFollowed) {
  ShareStandIn service;
  auto client = service.client();
  for (const char* action : {"push", "revoke"}) {
    // A bodiless 307 is not followed to /elsewhere, so push sees an unreadable answer and revoke a
    // refusal.
    service.set_handler(action, [&](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(service.base() + "/elsewhere", 307);
    });
  }
  EXPECT_EQ(push_result(*client), "The server sent a response we could not read.");
  EXPECT_EQ(client->request_share_revoke("t"), "The share server refused the request.");
  // A redirect that carries an answer is read like any other answer below 400.
  service.set_handler("push", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(service.base() + "/elsewhere", 302);
    res.set_content(R"({"ok":true,"expires_at":"soon"})", "application/json");
  });
  EXPECT_EQ(push_result(*client), "expires:soon");
  // followed stays false across all the redirecting calls above.
  EXPECT_FALSE(service.followed());
}

// A reply is kept only up to the limit as it arrives; past it, it is no answer at all. An
// expiry of any length is not stored as one.
TEST(ShareClient, AnswersAreBoundedAsTheyArrive) {
  ShareStandIn service;
  // About eight million padding characters push an otherwise valid reply past the client's reply
  // limit, so both calls report an unreadable answer.
  const std::string huge =
      R"({"ok":true,"expires_at":"soon","pad":")" + std::string(8'000'000, 'x') + R"("})";
  service.answer("push", 200, huge);
  service.answer("revoke", 200, huge);
  auto client = service.client();
  const std::string unread = "The server sent a response we could not read.";
  EXPECT_EQ(push_result(*client), unread);
  EXPECT_EQ(client->request_share_revoke("t"), unread);
  // An expiry of exactly kMaxExpiryChars is kept; one more character leaves the expiry empty while
  // the push still succeeds.
  const std::string longest(kMaxExpiryChars, '9');
  service.answer("push", 200, R"({"ok":true,"expires_at":")" + longest + R"("})");
  EXPECT_EQ(push_result(*client), "expires:" + longest);
  service.answer("push", 200, R"({"ok":true,"expires_at":")" + longest + R"(9"})");
  EXPECT_EQ(push_result(*client), "expires:");
}

TEST(ShareClient, UnreachableServices) {
  const std::string push_down = "Could not reach the share server. Check your internet connection.";
  const std::string revoke_down =
      "Could not reach the share server, so the link is still live. Check your internet "
      "connection and try Stop sharing again.";
  {
    ShareStandIn service;
    // stall keeps the server from answering, so the 300 ms time_limit has to end each call. The
    // three-second bound shows that neither call waits much longer.
    service.stall();
    ShareServiceConfig config = service.config();
    config.time_limit = std::chrono::milliseconds(300);
    auto client = make_share_client(config);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(push_result(*client), push_down);
    EXPECT_EQ(client->request_share_revoke("t"), revoke_down);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  }
  ShareServiceConfig refused;
  {
    ShareStandIn closed;  // its port is free again once it is gone
    // refused keeps the address of a server that is gone by the time the client connects.
    refused = closed.config();
  }
  auto client = make_share_client(refused);
  EXPECT_EQ(push_result(*client), push_down);
  EXPECT_EQ(client->request_share_revoke("t"), revoke_down);

  // The offline client gives the same two sentences as an unreachable server.
  auto offline = make_offline_share_client();
  EXPECT_EQ(push_result(*offline), push_down);
  EXPECT_EQ(offline->request_share_revoke("t"), revoke_down);
}

TEST(ShareClient, TheAddressGuardAllowsOnlyTheMakersHost) {
  // Only plain https URLs with a host and no user part pass, and only for the allowed host,
  // compared without regard to case. A refusal names the host in lower case. A port and a query
  // are accepted. A subdomain and the allowed name followed by another domain are both refused.
  const std::pair<const char*, const char*> cases[] = {
      {"http://veloranexa.com/share/api.php", "The share address must be a plain https:// URL."},
      {"https://user@veloranexa.com/share/api.php",
       "The share address must be a plain https:// URL."},
      {"https:///share/api.php", "The share address must be a plain https:// URL."},
      {"https://evil.org/share/api.php", "Refusing to contact unapproved host: evil.org"},
      {"https://Share.VeloraNexa.com/share/api.php",
       "Refusing to contact unapproved host: share.veloranexa.com"},
      {"https://veloranexa.com.evil.org/x",
       "Refusing to contact unapproved host: veloranexa.com.evil.org"},
      {"https://VeloraNexa.COM:8443/share/api.php", nullptr},
      {"https://veloranexa.com?x=1", nullptr},
  };
  ShareStandIn service;
  for (auto [url, why] : cases) {
    ShareServiceConfig config = service.config();
    config.api_url = url;
    const auto guard = share_api_url(config);
    if (why == nullptr) {
      EXPECT_FALSE(failed(guard)) << url;
      continue;
    }
    EXPECT_EQ(failure_text(guard), why);
    // A rejected address fails both calls with the same sentence. The empty received list at the
    // end shows that nothing was sent.
    auto client = make_share_client(config);
    EXPECT_EQ(push_result(*client), why);
    EXPECT_EQ(client->request_share_revoke("t"), why);
  }
  EXPECT_TRUE(service.received().empty());
}

TEST(ShareClient, PayloadsOverFiveMegabytesAreNeverSent) {
  ShareStandIn service;
  auto client = service.client();
  // kMaxPayloadChars is an inclusive limit checked before sending. One character over never
  // reaches the server and gets extra advice that the server's 413 sentence lacks; exactly the
  // limit is pushed.
  EXPECT_EQ(push_result(*client, upload_of(std::string(kMaxPayloadChars + 1, 'A'))),
            "This project is too large to share (over 5 MB once compressed). Hide unused columns "
            "or split the project.");
  EXPECT_EQ(service.count("push"), 0u);
  EXPECT_EQ(push_result(*client, upload_of(std::string(kMaxPayloadChars, 'A'))),
            "expires:2027-01-13T00:00:00Z");
  EXPECT_EQ(service.count("push"), 1u);
}

}  // namespace
}  // namespace velora::share
