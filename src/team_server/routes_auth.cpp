// Sign-in, the forced change of an administrator-set password, sign-out and the current user.
#include <mutex>

#include "team_server/guess_checks.h"
#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/sessions.h"
#include "team_server/sign_in_steps.h"
#include "team_server/stream_checks.h"
#include "team_server/users.h"

namespace velora::team {

namespace {

// Checked against when the address is unknown, so that an unknown address takes as long as a
// wrong password.
const std::string& stand_in_hash(Team& team) {
  static std::once_flag once;
  static std::string hash;
  std::call_once(once, [&] { hash = team.hash(random_token()); });
  return hash;
}

}  // namespace

// When the outcome carries mail, the company's mail route is read and sending is handed to
// after_commit with the mail moved in. The JSON answer is sent immediately.
void finish(Team& team, http::Response& res, Outcome out) {
  if (out.mail) {
    const std::string route = team.store->read([](Conn& c) { return load_company(c).mail_route; });
    team.store->after_commit([&team, route, mail = std::move(*out.mail)]() mutable {
      team.mailer.send(route, std::move(mail));
    });
  }
  send_json(res, out.status, out.body);
}

void add_auth_routes(Router& r, Team& team) {
  r.add("POST", "/api/auth/login", [&team](Call& call, http::Response& res) {
    const std::string email = normalise_email(call.text("email"));
    const std::string password = call.text("password");
    const bool remember = call.flag("remember");
    const Device device = Device::from_body(call.body());
    // An unknown address is counted as a known one, so the answer tells nothing.
    check_guess(team, Guess::kPassword, call.req, email);
    const auto user = team.store->read([&](Conn& c) -> std::optional<UserRow> {
      // An empty email skips the lookup and is treated like an unknown address.
      if (email.empty()) return std::nullopt;
      return find_user_by_email(c, email);
    });
    if (!user || password.size() > 1024) {
      team.verify(password.substr(0, 1024), stand_in_hash(team));
      count_miss(team, Guess::kPassword, call.req, email);
      throw HttpError{401, std::string(msg::kBadLogin)};
    }
    // A wrong password records last_failed_login_at and a failed sign-in row in one write before
    // the miss is counted.
    if (!team.verify(password, user->password_hash)) {
      team.store->write([&](Conn& c) {
        const int64_t now = team.clock.now_ms();
        c.execute("UPDATE team_users SET last_failed_login_at = ?2 WHERE id = ?1", user->id, now);
        c.execute("INSERT INTO team_sign_ins (user_id, at, ok) VALUES (?1, ?2, 0)", user->id, now);
      });
      count_miss(team, Guess::kPassword, call.req, email);
      throw HttpError{401, std::string(msg::kBadLogin)};
    }
    count_success(team, Guess::kPassword, email);
    // Account status is checked only after a correct password, so the pending and suspended
    // messages reach only someone who knows it.
    if (user->status == "pending") throw HttpError{403, std::string(msg::kAccountPending)};
    if (user->status != "active") throw HttpError{403, std::string(msg::kAccountSuspended)};
    Outcome out = team.store->write([&](Conn& c) {
      const auto now_user = find_user(c, user->id);
      // The user is loaded again inside the write; if the user was removed since the read, the
      // answer is 401.
      if (!now_user) throw HttpError{401, std::string(msg::kBadLogin)};
      return next_step(team, c, *now_user, device, remember);
    });
    finish(team, res, std::move(out));
  });

  r.add("POST", "/api/auth/password/forced", [&team](Call& call, http::Response& res) {
    const std::string token = call.text("challenge");
    const std::string password = call.text("new_password");
    // The challenge is loaded here only to get the old hash, which is an empty default if the user
    // is gone. The rule check, the verify and the hashing then run outside any write transaction.
    const auto old_hash = team.store->read([&](Conn& c) {
      const Challenge ch = load_challenge(team, c, token, "password_change");
      return find_user(c, ch.user_id).value_or(UserRow{}).password_hash;
    });
    check_password_rule(password, msg::kForcedPasswordRule);
    // A new password that verifies against the old hash is refused, so the administrator's
    // password cannot simply be kept.
    if (team.verify(password, old_hash)) throw HttpError{400, std::string(msg::kPasswordUnchanged)};
    const std::string new_hash = team.hash(password);
    Outcome out = team.store->write([&](Conn& c) {
      // The challenge is loaded again and dropped inside the write, so it can complete only one
      // change.
      const Challenge ch = load_challenge(team, c, token, "password_change");
      drop_challenge(c, ch);
      c.execute("UPDATE team_users SET password_hash = ?2, must_change_password = 0 WHERE id = ?1",
                ch.user_id, new_hash);
      // Whoever knew the administrator's password is signed out everywhere.
      c.execute("DELETE FROM team_sessions WHERE user_id = ?1", ch.user_id);
      const auto user = find_user(c, ch.user_id);
      if (!user) throw HttpError{401, std::string(msg::kChallengeInvalid)};
      return next_step(team, c, *user, ch.device, ch.remember);
    });
    // Runs end_lost_streams after every session of the user was deleted.
    end_lost_streams(team);
    finish(team, res, std::move(out));
  });

  r.add("POST", "/api/auth/logout", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    // Deletes only the calling session; the user's other sessions stay.
    team.store->write([&](Conn& c) { c.execute("DELETE FROM team_sessions WHERE id = ?1", s.id); });
    end_lost_streams(team);
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("GET", "/api/auth/me", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    send_json(res, 200, team.store->read([&](Conn& c) { return user_json(c, s.user_id); }));
  });
}

}  // namespace velora::team
