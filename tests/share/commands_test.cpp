/*
 * Runs the share commands and board deletion through the fixture's ok and err helpers, against a
 * ShareStandIn server and a test database. ShareCommandsTest wires one client into both the share
 * service and the revoker, and use swaps the pair together, for example to an offline client.
 * Pushed bodies are handed, with only the link and password, to an external Python opener that
 * must read them. The shares table is also queried directly to check which keys, hashes and rows
 * each outcome writes or keeps.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "commands/board_fixture.h"
#include "share/links.h"
#include "share/share_stand_in.h"

namespace velora {
namespace {

using testing::OptStr;

// Runs the independent opener on what the stand-in received, with only the link and password.
std::string open_with_link(const std::filesystem::path& dir, const std::string& url,
                           const std::optional<std::string>& password,
                           const std::string& request_body) {
  // The link, the password or null, and the recorded request body go into one JSON file that the
  // script reads.
  const auto input = dir / "open.json";
  std::ofstream(input) << dump(Json{{"url", url},
                                    {"password", password ? Json(*password) : Json(nullptr)},
                                    {"request", Json::parse(request_body)}});
  const std::string script = std::string(VELORA_TEST_DATA) + "/../share/open_share.py";
  // 2>&1 merges the script's errors into out, so a nonzero exit shows them in the failure message.
  const std::string cmd = "python3 '" + script + "' '" + input.string() + "' 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  // Reads until fread returns 0. If popen failed, the loop never runs and rc becomes -1, failing
  // the expectation.
  for (size_t n; p != nullptr && (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int rc = p != nullptr ? pclose(p) : -1;
  EXPECT_EQ(rc, 0) << out;
  return out;
}

// Members initialize before the constructor body runs, so service exists when
// use(service.client()) is called. Every test starts with a board named Launch, a status column
// and one item.
class ShareCommandsTest : public testing::BoardFixture {
 protected:
  ShareCommandsTest() { use(service.client()); }
  void use(std::shared_ptr<share::ShareService> client) {
    app->ctx.services.share_service = client;
    // The revoker is built from the same client, so board deletion and share_revoke go to the same
    // server.
    app->ctx.services.revoker = share::make_share_revoker(client);
  }
  Json create(const Json& args) { return ok("share_create", {{"args", args}}); }
  // Scans the received requests newest first; returns an empty string if the action never arrived.
  std::string last_body(const std::string& action) {
    const auto got = service.received();
    for (auto it = got.rbegin(); it != got.rend(); ++it) {
      if (it->action == action) return it->body;
    }
    return {};
  }
  int64_t share_rows() { return rows("shares"); }

  testing::ShareStandIn service;
  testing::TempDir scratch;
  std::string b = board("Launch");
  std::string col = column(b, "Status", "status");
  std::string it = item(b);
};

TEST_F(ShareCommandsTest, CreateListRefreshAndRevoke) {
  cell(it, col, R"({"id":3})");
  const Json link = create({{"board_id", b}, {"ttl_days", nullptr}});
  // The expected keys are compared in the order items() yields them.
  std::vector<std::string> keys;
  for (const auto& [k, v] : link.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"token", "board_id", "board_name", "url", "has_password",
                                      "ttl_days", "created_at", "last_push", "expires_at"}));
  const std::string token = link["token"];
  // The token after t= has 22 characters and the secret after # has 43, both drawn from the
  // URL-safe base64 alphabet.
  EXPECT_TRUE(
      std::regex_match(link["url"].get<std::string>(),
                       std::regex("https://veloranexa\\.com/share/view\\.html\\?t=[A-Za-z0-9_-]"
                                  "{22}#[A-Za-z0-9_-]{43}")))
      << link["url"];
  EXPECT_EQ(link["board_name"], "Launch");
  EXPECT_EQ(link["has_password"], false);
  EXPECT_EQ(link["ttl_days"], 30);
  // A new share's last push equals its creation time, and a null ttl_days gives 30 days.
  EXPECT_EQ(link["last_push"], link["created_at"]);
  EXPECT_EQ(link["expires_at"], "2027-01-13T00:00:00Z");

  // The service gets the encrypted page and never the link's secret or the key.
  const std::string pushed = last_body("push");
  const std::string url = link["url"];
  const std::string secret = url.substr(url.find('#') + 1);
  EXPECT_EQ(pushed.find(secret), std::string::npos);
  EXPECT_EQ(pushed.find(*text_of("SELECT enc_key_hex FROM shares")), std::string::npos);
  EXPECT_EQ(Json::parse(pushed)["password_verifier"], nullptr);
  // The opener reads the page from the URL and the pushed body alone; status id 3 renders as
  // Complete.
  const Json page = Json::parse(open_with_link(scratch.path(), url, std::nullopt, pushed));
  EXPECT_EQ(page["project_name"], "Launch");
  EXPECT_EQ(page["rows"][0]["cells"][col]["text"], "Complete");
  EXPECT_EQ(text_of("SELECT url_secret FROM shares"), secret);
  EXPECT_EQ(text_of("SELECT snap_hash FROM shares"), std::nullopt);

  // share_list reads the board's current name, so a rename shows up without a push; every other
  // field equals the create result.
  sql("UPDATE boards SET name='Renamed'");
  const Json list = ok("share_list");
  ASSERT_EQ(list.size(), 1u);
  Json expected = link;
  expected["board_name"] = "Renamed";
  EXPECT_EQ(list[0], expected);

  // The first refresh uploads (nothing recorded yet); an unchanged board then sends nothing.
  const int64_t first = ok("share_refresh", {{"token", token}}).get<int64_t>();
  EXPECT_EQ(service.count("push"), 2u);
  EXPECT_EQ(int_of("SELECT last_push FROM shares"), first);
  // A different dateFormat alone does not count as a change; the refresh returns the same
  // last_push and sends nothing.
  EXPECT_EQ(ok("share_refresh", {{"token", token}, {"dateFormat", "DD-MM-YYYY"}}), first);
  EXPECT_EQ(service.count("push"), 2u);
  // The changed cell makes the next refresh upload. The new page carries both the new status and
  // the renamed board.
  cell(it, col, R"({"id":1})");
  ok("share_refresh", {{"token", token}, {"completion", nullptr}});
  EXPECT_EQ(service.count("push"), 3u);
  const Json updated =
      Json::parse(open_with_link(scratch.path(), url, std::nullopt, last_body("push")));
  EXPECT_EQ(updated["rows"][0]["cells"][col]["text"], "In progress");
  EXPECT_EQ(updated["project_name"], "Renamed");

  // share_revoke returns null and deletes the row, so the token is then unknown on this device.
  EXPECT_EQ(ok("share_revoke", {{"token", token}}), nullptr);
  EXPECT_EQ(last_body("revoke"), R"({"token":")" + token + R"("})");
  EXPECT_TRUE(ok("share_list").empty());
  EXPECT_EQ(err("share_refresh", {{"token", token}}), "That share is not on this device.");
}

TEST_F(ShareCommandsTest, PasswordsAndLifetimes) {
  // The length check fails before any request is made.
  EXPECT_EQ(err("share_create", {{"args", {{"board_id", b}, {"password", "1234567"}}}}),
            "Please use a password of at least 8 characters.");
  EXPECT_EQ(service.count("push"), 0u);

  // Eight characters, more than eight bytes.
  const std::string password = "p\xc3\xa4ssw\xc3\xb6rd";
  const Json link = create({{"board_id", b}, {"password", password}});
  EXPECT_EQ(link["has_password"], true);
  const Json pushed = Json::parse(last_body("push"));
  // The verifier sent to the server is the one stored in verifier_hex.
  EXPECT_EQ(pushed["password_verifier"], text_of("SELECT verifier_hex FROM shares"));
  EXPECT_EQ(Json::parse(open_with_link(scratch.path(), link["url"], password,
                                       dump(pushed)))["project_name"],
            "Launch");

  // An empty password counts as no password.
  EXPECT_EQ(create({{"board_id", b}, {"password", ""}})["has_password"], false);

  // A null lifetime gives 30 days, values below 1 become 1 and values above 365 become 365. The
  // returned record and the pushed ttl_days agree. Arguments may also be a positional array whose
  // third element is ttl_days.
  const std::pair<Json, int64_t> lifetimes[] = {
      {Json::array({b, nullptr, nullptr}), 30},
      {Json::array({b, nullptr, 0}), 1},
      {Json::array({b, nullptr, -5, nullptr, "YYYY-MM-DD"}), 1},
      {{{"board_id", b}, {"ttl_days", 1000}}, 365},
      {{{"board_id", b}, {"ttl_days", 365}}, 365}};
  for (const auto& [args, ttl] : lifetimes) {
    EXPECT_EQ(create(args)["ttl_days"], ttl) << dump(args);
    EXPECT_EQ(Json::parse(last_body("push"))["ttl_days"], ttl);
  }
}

TEST_F(ShareCommandsTest, ArgumentErrorsRunNothing) {
  // Each malformed argument is refused with a message naming the field or expected shape, and no
  // request is sent. A positional array must have exactly five elements, and a fractional ttl_days
  // is refused rather than rounded.
  const std::pair<Json, std::string> cases[] = {
      {Json::object(),
       "invalid args `args` for command `share_create`: command share_create "
       "missing required key args"},
      {{{"args", {{"password", "x"}}}},
       "invalid args `args` for command `share_create`: missing field `board_id`"},
      {{{"args", {{"board_id", b}, {"ttl_days", 2.5}}}},
       "invalid args `args` for command `share_create`: invalid type: floating point `2.5`, "
       "expected i64"},
      {{{"args", "board"}},
       "invalid args `args` for command `share_create`: invalid type: string \"board\", expected "
       "struct CreateShareArgs"},
      {{{"args", Json::array({b, nullptr})}},
       "invalid args `args` for command `share_create`: invalid length 2, expected struct "
       "CreateShareArgs with 5 elements"},
  };
  for (const auto& [args, why] : cases) EXPECT_EQ(err("share_create", args), why);
  EXPECT_TRUE(service.received().empty());
}

TEST_F(ShareCommandsTest, FailedCreationsLeaveNoRow) {
  EXPECT_EQ(err("share_create", {{"args", {{"board_id", "missing"}}}}),
            "That project no longer exists.");
  EXPECT_TRUE(service.received().empty());

  // A 500 from the server fails the command with the client's sentence and writes no row.
  service.answer("push", 500, "");
  EXPECT_EQ(err("share_create", {{"args", {{"board_id", b}}}}),
            "The share server returned an error (HTTP 500).");
  EXPECT_EQ(share_rows(), 0);

  // The service took the link but the row could not be written: the link is taken down again.
  service.answer("push", 200, R"({"ok":true})");
  // The trigger makes the insert fail after a successful push. The command then revokes the token
  // it just pushed, so the third request is a revoke for the second request's token.
  sql("CREATE TRIGGER no_shares BEFORE INSERT ON shares BEGIN SELECT RAISE(ABORT, 'disk is "
      "full'); END");
  EXPECT_EQ(err("share_create", {{"args", {{"board_id", b}}}}), "disk is full");
  EXPECT_EQ(share_rows(), 0);
  const auto got = service.received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].action, "revoke");
  EXPECT_EQ(Json::parse(got[2].body)["token"], Json::parse(got[1].body)["token"]);
}

TEST_F(ShareCommandsTest, RefreshingLinksWithoutStoredKeys) {
  const std::string token = create({{"board_id", b}, {"password", "long enough"}})["token"];
  // With both stored secrets cleared the share needs its password again, and an empty password
  // counts as none.
  sql("UPDATE shares SET enc_key_hex=NULL, verifier_hex=NULL");
  const std::string earlier =
      "This share was made in an earlier version. Enter its password once to update it -- after "
      "that it will update on its own.";
  EXPECT_EQ(err("share_refresh", {{"token", token}}), earlier);
  EXPECT_EQ(err("share_refresh", {{"token", token}, {"password", ""}}), earlier);

  // A failed upload writes nothing, derived keys included.
  service.answer("push", 429, R"({"error":"rate_limited"})");
  EXPECT_EQ(err("share_refresh", {{"token", token}, {"password", "typed again"}}),
            "Too many updates in a short time. Try again shortly.");
  EXPECT_EQ(text_of("SELECT enc_key_hex FROM shares"), std::nullopt);
  EXPECT_EQ(text_of("SELECT snap_hash FROM shares"), std::nullopt);

  service.answer("push", 200, R"({"ok":true,"expires_at":"later"})");
  const std::string url = ok("share_list")[0]["url"];
  // Typing the password again lets the upload succeed, after which the verifier and the server's
  // expires_at are stored.
  ok("share_refresh", {{"token", token}, {"password", "typed again"}});
  const Json pushed = Json::parse(last_body("push"));
  open_with_link(scratch.path(), url, "typed again", dump(pushed));
  EXPECT_EQ(text_of("SELECT verifier_hex FROM shares"), pushed["password_verifier"]);
  EXPECT_EQ(text_of("SELECT expires_at FROM shares"), "later");

  // From now on the stored keys serve, and no password is asked for.
  cell(it, col, R"({"id":0})");
  ok("share_refresh", {{"token", token}});
  open_with_link(scratch.path(), url, "typed again", last_body("push"));

  // Sixty-four characters that are not hex make the stored key unreadable, which fails the
  // refresh.
  sql("UPDATE shares SET enc_key_hex=?1", std::string(64, 'z'));
  EXPECT_EQ(err("share_refresh", {{"token", token}}), "Stored share key is unreadable.");
  EXPECT_EQ(err("share_refresh", {{"token", "not-a-token"}}), "That share is not on this device.");
}

TEST_F(ShareCommandsTest, ListShowsEveryLinkNewestFirst) {
  EXPECT_TRUE(ok("share_list").empty());
  const std::string other = board("Other");
  // Rows are inserted directly. Only has_password 1 reads as true; the old row's 2 lists as false.
  // A missing board shows as (deleted project), and the row whose ttl_days is text is skipped.
  // Order is by created_at, newest first, among the readable rows.
  sql("INSERT INTO shares(token,board_id,url_secret,salt_hex,has_password,ttl_days,created_at) "
      "VALUES ('old',?1,'s1','00',2,5,100),('new','gone-board','s2','00',1,9,200),"
      "('bad',?1,'s3','00',0,'x',300)",
      other);
  const Json list = ok("share_list");
  ASSERT_EQ(list.size(), 2u);  // the unreadable row is left out
  EXPECT_EQ(list[0]["token"], "new");
  EXPECT_EQ(list[0]["board_name"], "(deleted project)");
  EXPECT_EQ(list[0]["has_password"], true);
  EXPECT_EQ(list[1]["board_name"], "Other");
  EXPECT_EQ(list[1]["has_password"], false);
  EXPECT_EQ(list[1]["last_push"], nullptr);
  EXPECT_EQ(list[1]["expires_at"], nullptr);
  // The URL is rebuilt from the token and url_secret, and missing last_push or expires_at come out
  // as null.
  EXPECT_EQ(list[1]["url"], "https://veloranexa.com/share/view.html?t=old#s1");
}

TEST_F(ShareCommandsTest, RevokeKeepsTheRowUnlessTheServiceConfirms) {
  // Only an answer the client counts as gone deletes the row: a 500 and an unreachable server both
  // keep it, while 404 not_found removes it.
  const std::string token = create({{"board_id", b}})["token"];
  service.answer("revoke", 500, "");
  EXPECT_EQ(err("share_revoke", {{"token", token}}),
            "The share server returned an error (HTTP 500), so the link has NOT been destroyed. "
            "It is still live. Try Stop sharing again.");
  use(share::make_offline_share_client());
  EXPECT_EQ(err("share_revoke", {{"token", token}}),
            "Could not reach the share server, so the link is still live. Check your internet "
            "connection and try Stop sharing again.");
  EXPECT_EQ(share_rows(), 1);
  use(service.client());
  service.answer("revoke", 404, R"({"error":"not_found"})");
  EXPECT_EQ(ok("share_revoke", {{"token", token}}), nullptr);
  EXPECT_EQ(share_rows(), 0);
}

TEST_F(ShareCommandsTest, BoardDeletionForgetsOnlyConfirmedLinks) {
  const std::string kept = create({{"board_id", b}})["token"];
  const std::string gone = create({{"board_id", b}})["token"];
  const std::string elsewhere = create({{"board_id", board("Other")}})["token"];
  // Only the gone token is confirmed; the others get a 502. Deleting the board revokes both of its
  // links but forgets only the confirmed one, and the other board's link is not contacted.
  service.set_handler("revoke", [&](const httplib::Request& req, httplib::Response& res) {
    const bool confirm = req.body.find(gone) != std::string::npos;
    res.status = confirm ? 200 : 502;
    res.set_content(confirm ? R"({"ok":true})" : "", "application/json");
  });
  EXPECT_EQ(ok("delete_board", {{"boardId", b}}), nullptr);
  EXPECT_EQ(service.count("revoke"), 2u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shares WHERE token=?1", kept), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shares WHERE token=?1", gone), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shares WHERE token=?1", elsewhere), 1);

  // Unreachable: the board is still archived without a message, and its link stays listed.
  const std::string archived = board("Archive me");
  const std::string token = create({{"board_id", archived}})["token"];
  use(share::make_offline_share_client());
  EXPECT_EQ(ok("archive_board", {{"boardId", archived}}), nullptr);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shares WHERE token=?1", token), 1);
  use(service.client());
  // already_revoked counts as gone, so archiving again after the restore drops the row.
  service.answer("revoke", 200, R"({"ok":false,"error":"already_revoked"})");
  ok("restore_board", {{"boardId", archived}});
  EXPECT_EQ(ok("archive_board", {{"boardId", archived}}), nullptr);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shares WHERE token=?1", token), 0);
}

// Each request of these commands finds the database free: the handler takes the lock itself,
// which would wait out the client's time limit if the command still held it.
TEST_F(ShareCommandsTest, RequestsRunWithoutTheDatabaseLock) {
  int free_during_request = 0;
  const auto handler = [&](const httplib::Request&, httplib::Response& res) {
    auto db = app->db->lock();
    db->execute("SELECT 1");
    ++free_during_request;
    res.set_content(R"({"ok":true})", "application/json");
  };
  service.set_handler("push", handler);
  service.set_handler("revoke", handler);
  const std::string token = create({{"board_id", b}})["token"];
  ok("share_refresh", {{"token", token}});
  ok("share_revoke", {{"token", token}});
  create({{"board_id", b}});
  ok("delete_board", {{"boardId", b}});
  // The five requests are the create's push, the first refresh's push, the revoke, the second
  // create's push and the revoke made while deleting the board.
  EXPECT_EQ(free_during_request, 5);
  EXPECT_EQ(share_rows(), 0);
}

}  // namespace
}  // namespace velora
