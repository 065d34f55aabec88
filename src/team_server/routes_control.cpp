// The control API for tests, under /__test/, registered only with --test-hooks.
#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/sealing.h"
#include "team_server/stream_checks.h"
#include "team_server/users.h"

namespace velora::team {

namespace {

// Creates one user from the control API's record; a missing password is made up and handed
// back, so that no password is written into the program.
Json add_user(Team& team, const Json& spec) {
  // Defaults: role editor, status active, no forced password change and an empty job title.
  if (!spec.is_object()) throw HttpError{400, std::string(msg::kBodyNotObject)};
  NewUser u;
  u.email = normalise_email(spec.value("email", std::string()));
  u.name = spec.value("name", std::string());
  u.role = spec.value("role", std::string("editor"));
  u.status = spec.value("status", std::string("active"));
  u.must_change_password = spec.value("must_change_password", false);
  u.job_title = spec.value("job_title", std::string());
  // The email is checked after it is normalised, so a value that normalises to nothing is refused
  // too.
  if (u.email.empty()) throw HttpError{400, std::string(msg::kEmailInvalid)};
  std::string password = spec.value("password", std::string());
  // The made-up password is 20 characters of a random token and is returned in the reply, so the
  // test can sign in with it.
  if (password.empty()) password = random_token().substr(0, 20);
  // Test users are hashed cheaply so that a reset is quick; the stored text names its cost.
  u.password_hash = team.hashing.run([&] {
    return hash_password(password, ScryptCost{1u << 10, 8, 1});
  });
  const std::string secret = spec.value("mfa_secret", std::string());
  // A given secret implies the "totp" method unless "mfa" says otherwise; a method given without a
  // secret stores a null secret.
  const std::string mfa = spec.value("mfa", secret.empty() ? std::string() : std::string("totp"));
  const std::string id = team.store->write([&](Conn& c) {
    const std::string id = insert_user(c, u, team.clock.now_ms());
    if (!mfa.empty()) {
      c.execute(
          "UPDATE team_users SET mfa_method = ?2, mfa_secret = ?3 WHERE id = ?1", id, mfa,
          secret.empty() ? std::nullopt : std::optional(seal_secret(team.opts.data_dir, secret)));
    }
    return id;
  });
  return Json{
      {"id", id}, {"email", u.email}, {"name", u.name}, {"role", u.role}, {"password", password}};
}

void set_team(Team& team, const Json& b) {
  team.store->write([&](Conn& c) {
    // Ensures the single company row (id 1) exists, so the UPDATEs below, which have no WHERE
    // clause, have a row to change.
    c.execute("INSERT OR IGNORE INTO team_company (id, created_at) VALUES (1, ?1)",
              team.clock.now_ms());
    // Each setting changes only when it is present with the right JSON type; anything else keeps
    // its stored value.
    if (auto it = b.find("name"); it != b.end() && it->is_string()) {
      c.execute("UPDATE team_company SET name = ?1", it->get<std::string>());
    }
    if (auto it = b.find("signup_mode"); it != b.end() && it->is_string()) {
      c.execute("UPDATE team_company SET signup_mode = ?1", it->get<std::string>());
    }
    if (auto it = b.find("allowed_domains"); it != b.end() && it->is_array()) {
      c.execute("UPDATE team_company SET allowed_domains = ?1", dump(*it));
    }
    if (auto it = b.find("mfa_required"); it != b.end() && it->is_boolean()) {
      c.execute("UPDATE team_company SET mfa_required = ?1", it->get<bool>() ? 1 : 0);
    }
    if (auto it = b.find("mail"); it != b.end() && it->is_boolean()) {
      // True routes mail to the outbox and false stores NULL; /__test/team reports mail as on
      // whenever the stored route is not empty.
      c.execute("UPDATE team_company SET mail_route = ?1",
                it->get<bool>() ? std::optional<std::string>("outbox") : std::nullopt);
    }
    // The list given replaces the whole banned list; entries that are not strings are skipped, and
    // addresses that are equal after normalising are stored once.
    if (auto it = b.find("banned_emails"); it != b.end() && it->is_array()) {
      c.execute("DELETE FROM team_banned_emails");
      for (const auto& e : *it) {
        if (!e.is_string()) continue;
        c.execute("INSERT OR IGNORE INTO team_banned_emails (email, created_at) VALUES (?1, ?2)",
                  normalise_email(e.get<std::string>()), team.clock.now_ms());
      }
    }
  });
}

}  // namespace

void add_control_routes(Router& r, Team& team) {
  r.add("POST", "/__test/reset", [&team](Call& call, http::Response& res) {
    const std::string fixture = call.body().value("fixture", std::string("empty"));
    // Only the fixtures "empty" and "team" are known; anything else is refused before any state is
    // cleared.
    if (fixture != "empty" && fixture != "team")
      throw HttpError{400, std::string(msg::kBadFixture)};
    team.faults.clear();
    team.clock.reset();
    team.guesses.clear();
    team.mailer.clear_outbox();
    // An empty file returns the mailer to the system's certificates.
    team.mailer.trust_ca_file("");
    team.log.clear();
    // Open streams are closed before the tables are emptied.
    team.hub.close_all();
    team.tickets.clear();
    team.store->clear_team_tables();
    Json users = Json::array();
    if (fixture == "team") {
      set_team(team, Json{{"name", "Test Team"}, {"signup_mode", "closed"}, {"mail", true}});
      // One user for each of the four roles, each with a generated password returned in `users`.
      for (const char* role : {"owner", "admin", "editor", "viewer"}) {
        std::string name(role);
        // Capitalises the first letter by ASCII arithmetic, so "owner" gives the name "Owner
        // User".
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
        users.push_back(add_user(team, Json{{"email", std::string(role) + "@example.test"},
                                            {"name", name + " User"},
                                            {"role", role}}));
      }
    }
    send_json(res, 200, Json{{"ok", true}, {"users", users}});
  });

  r.add("POST", "/__test/users", [&team](Call& call, http::Response& res) {
    const Json& b = call.body();
    Json out = Json::array();
    // A missing "users" adds nobody. Each user is written in its own transaction, so if a later
    // spec fails, the users before it stay.
    for (const auto& spec : b.value("users", Json::array())) out.push_back(add_user(team, spec));
    send_json(res, 200, Json{{"users", out}});
  });

  r.add("POST", "/__test/team", [&team](Call& call, http::Response& res) {
    set_team(team, call.body());
    // Answers with what the store holds after the change, not with the request.
    const Company co = team.store->read([](Conn& c) { return load_company(c); });
    send_json(res, 200,
              Json{{"name", co.name},
                   {"signup_mode", co.signup_mode},
                   {"allowed_domains", co.allowed_domains},
                   {"mfa_required", co.mfa_required},
                   {"mail", !co.mail_route.empty()}});
  });

  r.add("GET", "/__test/faults", [&team](Call&, http::Response& res) {
    send_json(res, 200,
              Json{{"rules", team.faults.list()},
                   {"refuse", team.faults.refuse()},
                   {"hanging", team.faults.hanging()}});
  });
  r.add("POST", "/__test/faults", [&team](Call& call, http::Response& res) {
    const Json& b = call.body();
    Json rules = b.contains("rules") ? b["rules"] : Json::array();
    // A single rule given at the top level, recognised by its "path", is added alongside any in
    // "rules".
    if (b.contains("path")) rules.push_back(b);
    for (const auto& j : rules) {
      auto rule = FaultRule::from_json(j);
      // A bad rule stops the request, but the rules before it in the same request have already
      // been added.
      if (!rule) throw HttpError{400, "That fault rule cannot be used."};
      team.faults.add(std::move(*rule));
    }
    if (auto it = b.find("refuse"); it != b.end() && it->is_boolean()) {
      team.faults.set_refuse(it->get<bool>());
    }
    send_json(res, 200, Json{{"rules", team.faults.list()}, {"refuse", team.faults.refuse()}});
  });
  r.add("DELETE", "/__test/faults", [&team](Call&, http::Response& res) {
    team.faults.clear();
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("GET", "/__test/clock", [&team](Call&, http::Response& res) {
    send_json(res, 200, Json{{"now_ms", team.clock.now_ms()}});
  });
  r.add("POST", "/__test/clock", [&team](Call& call, http::Response& res) {
    const Json& b = call.body();
    if (auto it = b.find("now_ms"); it != b.end()) {
      // An integer fixes the clock at that time; any other value, such as null, passes an empty
      // optional instead.
      team.clock.set_fixed(it->is_number_integer() ? std::optional(it->get<int64_t>())
                                                   : std::nullopt);
    }
    // Applied after "now_ms", so one request can set the time and then move it on.
    if (auto it = b.find("advance_ms"); it != b.end() && it->is_number_integer()) {
      team.clock.advance(it->get<int64_t>());
    }
    send_json(res, 200, Json{{"now_ms", team.clock.now_ms()}});
  });

  // Certificates for a mail server of the tests' own (an empty file: the system's again).
  r.add("POST", "/__test/mail-trust", [&team](Call& call, http::Response& res) {
    team.mailer.trust_ca_file(call.text("ca_file"));
    send_json(res, 200, Json{{"ok", true}});
  });
  r.add("GET", "/__test/outbox", [&team](Call&, http::Response& res) {
    send_json(res, 200, Json{{"messages", team.mailer.outbox()}});
  });
  r.add("DELETE", "/__test/outbox", [&team](Call&, http::Response& res) {
    team.mailer.clear_outbox();
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("POST", "/__test/emit", [&team](Call& call, http::Response& res) {
    const Json& b = call.body();
    std::string channel = b.value("channel", std::string());
    // With no channel given, a "user_id" selects that user's own channel.
    if (channel.empty() && b.contains("user_id")) channel = "user:" + b.value("user_id", "");
    const size_t n = team.hub.publish(channel, b.value("event", std::string("change")),
                                      b.value("data", Json::object()));
    send_json(res, 200, Json{{"delivered", n}});
  });

  r.add("POST", "/__test/wipe", [&team](Call& call, http::Response& res) {
    const std::string fingerprint = call.text("device_fingerprint");
    team.store->write([&](Conn& c) {
      const int64_t now = team.clock.now_ms();
      // Creates the device if it has never been seen, and otherwise only sets its wipe flag,
      // keeping its seen times.
      c.execute(
          "INSERT INTO team_devices (fingerprint, first_seen_at, last_seen_at, wipe_requested)"
          " VALUES (?1, ?2, ?2, 1) ON CONFLICT (fingerprint) DO UPDATE SET wipe_requested = 1",
          fingerprint, now);
      c.execute("DELETE FROM team_sessions WHERE device_fingerprint = ?1", fingerprint);
    });
    // Runs after the write has finished, so the sessions it looks for are already gone.
    end_lost_streams(team);
    send_json(res, 200, Json{{"ok", true}});
  });

  // Every route the server answers, so that a rule shared by all of them is tested on all.
  r.add("GET", "/__test/routes", [&r](Call&, http::Response& res) {
    Json out = Json::array();
    for (const auto& [method, pattern] : r.list()) {
      out.push_back(Json{{"method", method}, {"path", pattern}});
    }
    send_json(res, 200, Json{{"routes", out}});
  });

  r.add("GET", "/__test/log", [&team](Call&, http::Response& res) {
    send_json(res, 200, Json{{"requests", team.log.recent()}});
  });
  r.add("DELETE", "/__test/log", [&team](Call&, http::Response& res) {
    team.log.clear();
    send_json(res, 200, Json{{"ok", true}});
  });
}

}  // namespace velora::team
