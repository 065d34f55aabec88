// 32 clients signing in, reading and editing for 60 s (or the seconds given), each on its own
// kept-alive connection: every tenth request a fresh sign-in, every third an edit of one of the
// client's own cells on a shared board, the others reads of the account and its sessions. Any
// failed request is an error.
#include <cstdio>

#include "load_support.h"
#include "support/temp_app.h"

namespace velora::load {

int run_sign_in_load(int seconds) {
  constexpr int kClients = 32;
  testing::TempDir dir;
  // Each client is a person of their own behind a named proxy: the sign-up and sign-in limits
  // count their own addresses.
  TeamServerProcess server(dir.path() / "team", true, {"--trusted-proxy", "127.0.0.1"});
  const auto address = [](int i) { return "10.0.0." + std::to_string(i + 1); };
  // The users sign up through the open sign-up, so their passwords carry the real scrypt cost;
  // the board's owner is made through the control API.
  server.call("POST", "/__test/reset", Json{{"fixture", "empty"}});
  server.call("POST", "/__test/team", Json{{"signup_mode", "open"}});
  const auto owner = server.call(
      "POST", "/__test/users",
      Json{{"users", {{{"email", "owner@example.test"}, {"name", "Owner"}, {"role", "owner"}}}}});
  const std::string owner_token = server
                                      .call("POST", "/api/auth/login",
                                            Json{{"email", "owner@example.test"},
                                                 {"password", owner.body["users"][0]["password"]}})
                                      .body.value("token", "");
  const SeededBoard board = seed_board(server, kClients, "Load board", owner_token);
  if (board.items.size() != kClients) {
    std::fprintf(stderr, "no board\n");
    return 1;
  }
  Json users = Json::array();
  for (int i = 0; i < kClients; ++i) {
    Json u{{"name", "Load " + std::to_string(i)},
           {"email", "load" + std::to_string(i) + "@example.test"},
           {"password", "load password " + std::to_string(i)}};
    if (const auto r =
            server.call("POST", "/api/join/signup", u, "", {{"X-Forwarded-For", address(i)}});
        r.status != 200) {
      std::fprintf(stderr, "sign-up %d failed: %d %s\n", i, r.status, dump(r.body).c_str());
      return 1;
    }
    users.push_back(u);
  }

  std::atomic<long> requests{0}, errors{0}, sign_ins{0}, edits{0};
  Samples all, sign_in_ms, edit_ms;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  const std::string cells = "/api/boards/" + board.id + "/cells";
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      auto c = kept_alive(server.port());
      c.set_read_timeout(30, 0);
      const std::string body = dump(users[static_cast<size_t>(i)]);
      const httplib::Headers from = {{"X-Forwarded-For", address(i)}};
      std::string token;
      std::vector<double> mine, mine_sign_in, mine_edit;
      for (long n = 0; Clock::now() < end; ++n) {
        const auto t0 = Clock::now();
        bool ok = false;
        std::vector<double>* kind = nullptr;
        if (token.empty() || n % 10 == 0) {
          auto r = c.Post("/api/auth/login", from, body, "application/json");
          ok = r && r->status == 200;
          if (ok) token = velora::parse_or_null(r->body).value("token", "");
          ++sign_ins;
          kind = &mine_sign_in;
        } else if (n % 3 == 0) {
          const httplib::Headers auth = {{"Authorization", "Bearer " + token},
                                         {"X-Forwarded-For", address(i)}};
          const Json edit{{"edits",
                           {{{"item_id", board.items[static_cast<size_t>(i)]},
                             {"column_id", board.columns[4]},
                             {"value", "edit " + std::to_string(n)}}}}};
          auto r = c.Post(cells, auth, dump(edit), "application/json");
          ok = r && r->status == 200;
          ++edits;
          kind = &mine_edit;
        } else {
          const httplib::Headers auth = {{"Authorization", "Bearer " + token},
                                         {"X-Forwarded-For", address(i)}};
          auto r = c.Get(n % 2 ? "/api/auth/me" : "/api/account/sessions", auth);
          ok = r && r->status == 200;
        }
        const double ms = ms_between(t0, Clock::now());
        mine.push_back(ms);
        if (kind) kind->push_back(ms);
        ++requests;
        if (!ok) ++errors;
      }
      all.add_all(mine);
      sign_in_ms.add_all(mine_sign_in);
      edit_ms.add_all(mine_edit);
    });
  }
  for (auto& t : clients) t.join();
  std::printf(
      "team_server_load sign-in: %d clients, %d s: %ld requests (%ld sign-ins, %ld edits), %ld "
      "errors\n  all      %s\n  sign-in  %s\n  edit     %s\n",
      kClients, seconds, requests.load(), sign_ins.load(), edits.load(), errors.load(),
      all.summary().c_str(), sign_in_ms.summary().c_str(), edit_ms.summary().c_str());
  return errors.load() == 0 ? 0 : 1;
}

}  // namespace velora::load
