// Server information, health, first-run set-up, and joining the team.
#include <algorithm>

#include "team_server/guess_checks.h"
#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/sessions.h"
#include "team_server/sign_in_steps.h"
#include "team_server/users.h"

namespace velora::team {

namespace {

// True only while there are no users at all. The status routes and the set-up claim both rely on
// this.
bool needs_setup(Team& team) {
  return team.store->read([](Conn& c) { return count_users(c) == 0; });
}

// Puts "@" before each string domain and joins them with ", ". For example, ["a.com", 7, "b.org"]
// gives "@a.com, @b.org".
std::string domain_list(const Json& domains) {
  std::string out;
  for (const auto& d : domains) {
    if (!d.is_string()) continue;
    if (!out.empty()) out += ", ";
    out += "@" + d.get<std::string>();
  }
  return out;
}

// The sign-up refusals, in the order a person can act on them.
void check_signup_allowed(Conn& c, const std::string& email) {
  const Company co = load_company(c);
  if (!co.exists) throw HttpError{409, std::string(msg::kNotSetUp)};
  if (co.signup_mode == "closed") throw HttpError{403, std::string(msg::kSignupClosed)};
  {
    Stmt st = c.prepare("SELECT 1 FROM team_banned_emails WHERE email = ?1");
    st.bind(1, email);
    if (st.step()) throw HttpError{403, std::string(msg::kEmailBanned)};
  }
  // An empty list lets any domain sign up.
  if (!co.allowed_domains.empty()) {
    const std::string domain = email.substr(email.find('@') + 1);
    const bool listed =
        std::any_of(co.allowed_domains.begin(), co.allowed_domains.end(), [&](const Json& d) {
          // The listed domain goes through normalise_email behind a dummy local part. This puts it
          // in the same normalised form as the address's domain before the two are compared.
          return d.is_string() && normalise_email("x@" + d.get<std::string>()) == "x@" + domain;
        });
    if (!listed) {
      throw HttpError{403, msg::fill(msg::kDomainRefused, domain_list(co.allowed_domains))};
    }
  }
  // Checked last, so a taken address is reported only when the team, the ban list and the domain
  // would all allow it.
  if (find_user_by_email(c, email)) throw HttpError{409, std::string(msg::kEmailTaken)};
}

// Strips spaces, tabs and line breaks at both ends, so "  Ann \n" gives "Ann". All-blank input
// gives "" with no length check. Otherwise, more than max by utf8_length is a 400.
std::string trimmed(std::string s, size_t max) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  s = s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
  if (utf8_length(s) > max) throw HttpError{400, std::string(msg::kFieldTooLong)};
  return s;
}

// The role an administrator chose for people who sign up themselves; editor until then.
std::string signup_role(Conn& c) {
  Stmt st =
      c.prepare("SELECT json_extract(value, '$.role') FROM team_settings WHERE key = 'signup'");
  // No signup setting, or a setting without a role, gives editor.
  if (!st.step() || st.is_null(0)) return "editor";
  const std::string role = st.text(0);
  // A stored role that role_rank does not know (a rank below 0) also falls back to editor.
  return role_rank(role) >= 0 ? role : "editor";
}

}  // namespace

void add_setup_routes(Router& r, Team& team) {
  r.add("GET", "/api/server-info", [&team](Call&, http::Response& res) {
    send_json(res, 200,
              Json{{"name", "velora-team-server"},
                   {"version", VELORA_VERSION},
                   {"deployment", "self-hosted"},
                   {"needs_setup", needs_setup(team)}});
  });

  r.add("GET", "/api/health", [&team](Call&, http::Response& res) {
    // A trivial query, so the 200 is sent only after the store has answered a read.
    team.store->read([](Conn& c) { c.exec("SELECT 1"); });
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("GET", "/api/setup/status", [&team](Call&, http::Response& res) {
    send_json(res, 200, Json{{"needs_setup", needs_setup(team)}});
  });

  r.add("POST", "/api/setup", [&team](Call& call, http::Response& res) {
    NewUser owner;
    owner.name = trimmed(call.text("admin_name"), 200);
    owner.email = normalise_email(call.text("admin_email"));
    owner.role = "owner";
    const std::string company = trimmed(call.text("company_name"), 200);
    const std::string password = call.text("admin_password");
    if (owner.name.empty()) throw HttpError{400, std::string(msg::kNameRequired)};
    if (owner.email.empty()) throw HttpError{400, std::string(msg::kEmailInvalid)};
    check_password_rule(password, msg::kPasswordRule);
    // Checked before hashing, so a server that is already set up spends no work on the password.
    if (!needs_setup(team)) throw HttpError{409, std::string(msg::kAlreadySetUp)};
    owner.password_hash = team.hash(password);
    Json user = team.store->write([&](Conn& c) {
      // Checked again inside the transaction: two claims at once make one owner.
      if (count_users(c) != 0) throw HttpError{409, std::string(msg::kAlreadySetUp)};
      const int64_t now = team.clock.now_ms();
      // The company row always has id 1. If it already exists, only its name is replaced and its
      // created_at stays.
      c.execute(
          "INSERT INTO team_company (id, name, created_at) VALUES (1, ?1, ?2)"
          " ON CONFLICT (id) DO UPDATE SET name = excluded.name",
          company, now);
      // The owner is inserted in the same write as the company, with the role owner set above. The
      // answer is that user's JSON.
      return user_json(c, insert_user(c, owner, now));
    });
    send_json(res, 200, Json{{"ok", true}, {"user", user}});
  });

  r.add("GET", "/api/join/info", [&team](Call&, http::Response& res) {
    const Company co = team.store->read([](Conn& c) { return load_company(c); });
    send_json(res, 200,
              Json{{"signup", co.signup_mode},
                   {"team_name", co.name},
                   {"needs_approval", co.signup_mode == "approval"},
                   {"allowed_domains", co.allowed_domains}});
  });

  r.add("POST", "/api/join/signup", [&team](Call& call, http::Response& res) {
    // Every attempt counts: a burst of accounts from one client is what is limited.
    check_guess(team, Guess::kSignUp, call.req, "");
    count_miss(team, Guess::kSignUp, call.req, "");
    NewUser u;
    u.name = trimmed(call.text("name"), 200);
    u.email = normalise_email(call.text("email"));
    u.job_title = trimmed(call.text("job_title"), 200);
    const std::string password = call.text("password");
    const bool remember = call.flag("remember");
    Device device = Device::from_body(call.body());
    // The device name comes from the device fields of the body, falling back to a plain
    // device_name field.
    if (device.name.empty()) device.name = call.text("device_name");
    if (u.name.empty()) throw HttpError{400, std::string(msg::kNameRequired)};
    if (u.email.empty()) throw HttpError{400, std::string(msg::kEmailInvalid)};
    // Refused before the password is hashed, so a closed team costs no work.
    team.store->read([&](Conn& c) { check_signup_allowed(c, u.email); });
    check_password_rule(password, msg::kPasswordRule);
    u.password_hash = team.hash(password);
    Outcome out = team.store->write([&](Conn& c) {
      // Checked again inside the write, since the settings, ban list or users may change after the
      // first read.
      check_signup_allowed(c, u.email);
      const bool approval = load_company(c).signup_mode == "approval";
      // In approval mode the account is stored pending, and the request ends below without going
      // on to sign in.
      u.status = approval ? "pending" : "active";
      u.role = signup_role(c);
      const std::string id = insert_user(c, u, team.clock.now_ms());
      if (approval) {
        return Outcome{200,
                       Json{{"ok", true}, {"status", "pending"}, {"message", msg::kSignupPending}},
                       std::nullopt};
      }
      // An active account goes straight on to next_step with the new user, the device and the
      // remember flag. ok and status are added to whatever body it returns.
      Outcome next = next_step(team, c, *find_user(c, id), device, remember);
      next.body["ok"] = true;
      next.body["status"] = "active";
      return next;
    });
    finish(team, res, std::move(out));
  });
}

}  // namespace velora::team
