// Two-factor sign-in: enrolment during sign-in, the code step, and the account's settings.
#include "team_server/guess_checks.h"
#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/sealing.h"
#include "team_server/sessions.h"
#include "team_server/sign_in_steps.h"
#include "team_server/totp.h"
#include "team_server/users.h"

namespace velora::team {

namespace {

// Runs two-factor sign-in through challenges. Enrolment starts either from a sign-in's setup
// challenge or from an account challenge opened by a signed-in user; the chosen method and a
// sealed TOTP secret or an emailed code are kept on the challenge, and on confirmation they are
// copied onto team_users. Sign-in verification takes an mfa-stage challenge and accepts the user's
// TOTP or emailed code, or a recovery code. Every code check calls check_guess first, then
// count_miss or count_success. Accepted TOTP steps are recorded in mfa_last_step, so no code is
// accepted twice. kIssuer names the issuer in the otpauth URI.
constexpr std::string_view kIssuer = "Velora";

// Strips spaces, tabs, CR and LF from both ends only: "  123 456\n" gives "123 456", and an
// all-blank string gives an empty one.
std::string trim(std::string s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Inserts a space before every fourth character after the first, so "ABCDEFGHIJ" gives "ABCD EFGH
// IJ".
std::string grouped(const std::string& secret) {
  std::string out;
  for (size_t i = 0; i < secret.size(); ++i) {
    if (i > 0 && i % 4 == 0) out += ' ';
    out += secret[i];
  }
  return out;
}

// The authenticator key of a stored secret. One stored in clear before secrets were sealed is
// still read, and sealed once its code is taken.
struct TotpKey {
  std::optional<std::string> key;
  // Set only when the stored text could not be opened as a sealed secret and was read as plain
  // base32.
  bool was_clear = false;
};
TotpKey totp_key(const Team& team, const std::string& stored) {
  // A sealed secret is opened and then decoded; failing that, the stored text itself is decoded as
  // base32.
  if (const auto secret = open_secret(team.opts.data_dir, stored)) return {base32_decode(*secret)};
  return {base32_decode(stored), true};
}

// A TOTP code not older than the last one taken; records its step.
bool take_totp(Team& team, Conn& c, const std::string& user_id, const std::string& stored,
               int64_t last_step, const std::string& code) {
  const TotpKey k = totp_key(team, stored);
  if (!k.key) return false;
  const auto step = totp_match(*k.key, code, team.clock.now_s());
  // The step must be strictly newer than the last one taken: with last_step 1000, a code matching
  // step 1000 is refused, and one matching 1001 is accepted and recorded.
  if (!step || *step <= last_step) return false;
  c.execute("UPDATE team_users SET mfa_last_step = ?2 WHERE id = ?1", user_id, *step);
  if (k.was_clear) {
    // The clear base32 text is sealed and stored in its place.
    c.execute("UPDATE team_users SET mfa_secret = ?2 WHERE id = ?1", user_id,
              seal_secret(team.opts.data_dir, stored));
  }
  return true;
}

bool email_code_ok(Team& team, const Challenge& ch, const std::string& code) {
  // An empty hash means no code was issued, and a code counts only while its expiry is still later
  // than now.
  return !ch.code_hash.empty() && ch.code_expires_at > team.clock.now_ms() &&
         constant_time_equal(digest(code), ch.code_hash);
}

// The code of a signed-in user (disable, new recovery codes): the authenticator's or a
// recovery code.
void require_user_code(Team& team, Conn& c, const UserRow& user, const std::string& code,
                       const http::Request& req) {
  if (user.mfa_method.empty()) throw HttpError{409, std::string(msg::kMfaNotEnabled)};
  check_guess(team, Guess::kCode, req, user.id);
  // This short-circuits, so a matching authenticator code spends no recovery code. For an
  // email-method user only a recovery code can pass here, since no emailed code is checked.
  const bool ok = (user.mfa_method == "totp" &&
                   take_totp(team, c, user.id, user.mfa_secret, user.mfa_last_step, code)) ||
                  use_recovery_code(team, c, user.id, code);
  if (!ok) {
    count_miss(team, Guess::kCode, req, user.id);
    throw HttpError{400, std::string(msg::kCodeWrong)};
  }
  count_success(team, Guess::kCode, user.id);
}

UserRow current_user(Conn& c, const std::string& id) {
  auto user = find_user(c, id);
  // A session whose user row is gone answers 401, as an ended session.
  if (!user) throw HttpError{401, std::string(msg::kSessionEnded)};
  return *user;
}

// The user of the request's session, when it carries one.
std::optional<std::string> session_user(Team& team, const http::Request& req) {
  // Without an authorization header the caller is anonymous; with one, the session is resolved
  // through require_session.
  if (req.header("authorization").empty()) return std::nullopt;
  return require_session(team, req).user_id;
}

// A set-up challenge: one of a sign-in, or one a signed-in user opened from their account,
// which only that user's session may carry on.
Challenge setup_challenge(Team& team, Conn& c, const std::string& token,
                          const std::optional<std::string>& signed_in) {
  // Only a 409 from the setup lookup lets the token be retried as an account challenge; any other
  // error is passed on.
  try {
    return load_challenge(team, c, token, "setup");
  } catch (const HttpError& e) {
    if (e.status != 409) throw;
  }
  Challenge ch = load_challenge(team, c, token, "account");
  // An anonymous caller (nullopt) never equals a user id, so an account challenge needs the
  // session of the user who opened it.
  if (signed_in != ch.user_id) throw HttpError{401, std::string(msg::kChallengeInvalid)};
  return ch;
}

}  // namespace

void add_mfa_routes(Router& r, Team& team) {
  // Turning two-factor sign-in on from the account page.
  r.add("POST", "/api/auth/mfa/enrol/begin", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string token = team.store->write([&](Conn& c) {
      // Enrolling again while a method is on is refused with 409.
      if (!current_user(c, s.user_id).mfa_method.empty()) {
        throw HttpError{409, std::string(msg::kMfaAlreadyOn)};
      }
      return account_setup_challenge(team, c, s.user_id);
    });
    send_json(res, 200, Json{{"challenge", token}});
  });

  r.add("POST", "/api/auth/mfa/enrol/start", [&team](Call& call, http::Response& res) {
    const std::string token = call.text("challenge");
    const std::string method = call.text("method");
    const std::string destination = normalise_email(call.text("destination"));
    if (method != "totp" && method != "email") {
      throw HttpError{400, std::string(msg::kMfaMethodUnknown)};
    }
    const auto signed_in = session_user(team, call.req);
    Outcome out = team.store->write([&](Conn& c) {
      const Challenge ch = setup_challenge(team, c, token, signed_in);
      const UserRow user = current_user(c, ch.user_id);
      Outcome o;
      if (method == "totp") {
        // 20 random bytes give a 32-character base32 secret; it is sealed on the challenge and
        // sent back in clear once, for the otpauth link and manual entry.
        const std::string secret = base32_encode(random_raw(20));
        // Clearing code_hash voids any emailed code from an earlier start on this challenge.
        c.execute(
            "UPDATE team_challenges SET enrol_method = 'totp', enrol_secret = ?2,"
            " code_hash = NULL WHERE token_hash = ?1",
            ch.token_hash, seal_secret(team.opts.data_dir, secret));
        o.body = Json{
            {"method", "totp"},       {"otpauth_uri", otpauth_uri(kIssuer, user.email, secret)},
            {"secret", secret},       {"secret_grouped", grouped(secret)},
            {"account", user.email},  {"digits", kTotpDigits},
            {"period", kTotpPeriodS}, {"sent_to", ""}};
        return o;
      }
      if (!team.mailer.available(load_company(c).mail_route)) {
        throw HttpError{409, std::string(msg::kEmailUnavailable)};
      }
      // A code sent elsewhere would prove nothing about the account.
      if (!call.text("destination").empty() && destination != user.email) {
        throw HttpError{400, std::string(msg::kDestinationRefused)};
      }
      c.execute(
          "UPDATE team_challenges SET enrol_method = 'email', enrol_secret = NULL"
          " WHERE token_hash = ?1",
          ch.token_hash);
      o.mail = new_email_code(team, c, ch.token_hash, user.email);
      o.body = Json{{"method", "email"},
                    {"sent_to", user.email},
                    {"account", user.email},
                    {"digits", kTotpDigits},
                    {"period", kTotpPeriodS}};
      return o;
    });
    finish(team, res, std::move(out));
  });

  r.add("POST", "/api/auth/mfa/enrol/confirm", [&team](Call& call, http::Response& res) {
    const std::string token = call.text("challenge");
    const std::string code = trim(call.text("code"));
    const auto signed_in = session_user(team, call.req);
    Outcome out = team.store->write([&](Conn& c) {
      const Challenge ch = setup_challenge(team, c, token, signed_in);
      // A confirm sent before start finds no method on the challenge.
      if (ch.enrol_method.empty()) throw HttpError{409, std::string(msg::kWrongStep)};
      check_guess(team, Guess::kCode, call.req, ch.user_id);
      int64_t step = 0;
      if (ch.enrol_method == "totp") {
        const auto key = totp_key(team, ch.enrol_secret).key;
        // There is no last-step check here, but the matched step is stored as mfa_last_step below,
        // so the code just used to enrol can't then sign in.
        const auto matched = key ? totp_match(*key, code, team.clock.now_s()) : std::nullopt;
        if (!matched) {
          count_miss(team, Guess::kCode, call.req, ch.user_id);
          return wrong_code(c, ch);
        }
        step = *matched;
      } else if (!email_code_ok(team, ch, code)) {
        count_miss(team, Guess::kCode, call.req, ch.user_id);
        return wrong_code(c, ch);
      }
      count_success(team, Guess::kCode, ch.user_id);
      // Only TOTP keeps a secret on the user, still sealed as it was on the challenge; email
      // stores NULL and step 0.
      c.execute(
          "UPDATE team_users SET mfa_method = ?2, mfa_secret = ?3, mfa_last_step = ?4"
          " WHERE id = ?1",
          ch.user_id, ch.enrol_method,
          ch.enrol_method == "totp" ? std::optional(ch.enrol_secret) : std::nullopt, step);
      drop_challenge(c, ch);
      // The fresh recovery codes are returned in this response.
      Json codes = new_recovery_codes(c, ch.user_id);
      // From the account page the user stays in the session they have.
      if (ch.stage == "account") {
        return Outcome{200, Json{{"recovery_codes", codes}, {"method", ch.enrol_method}},
                       std::nullopt};
      }
      // From a sign-in, the session opens with the device and the remember choice kept on the
      // challenge.
      const std::string session = open_session(team, c, ch.user_id, ch.device, ch.remember);
      return Outcome{200,
                     Json{{"token", session},
                          {"user", user_json(c, ch.user_id)},
                          {"recovery_codes", codes},
                          {"method", ch.enrol_method}},
                     std::nullopt};
    });
    finish(team, res, std::move(out));
  });

  r.add("POST", "/api/auth/mfa/verify", [&team](Call& call, http::Response& res) {
    const std::string token = call.text("challenge");
    const std::string code = trim(call.text("code"));
    Outcome out = team.store->write([&](Conn& c) {
      const Challenge ch = load_challenge(team, c, token, "mfa");
      const UserRow user = current_user(c, ch.user_id);
      check_guess(team, Guess::kCode, call.req, user.id);
      bool used_recovery = false;
      bool ok = false;
      if (user.mfa_method == "totp") {
        ok = take_totp(team, c, user.id, user.mfa_secret, user.mfa_last_step, code);
      } else if (user.mfa_method == "email") {
        ok = email_code_ok(team, ch, code);
      }
      // A recovery code is tried only after the method's own check fails, and only when the code
      // is longer than kTotpDigits, so a wrong code of TOTP length is never tried as one.
      if (!ok && code.size() > kTotpDigits) {
        ok = used_recovery = use_recovery_code(team, c, user.id, code);
      }
      if (!ok) {
        count_miss(team, Guess::kCode, call.req, user.id);
        return wrong_code(c, ch);
      }
      count_success(team, Guess::kCode, user.id);
      drop_challenge(c, ch);
      const std::string session = open_session(team, c, user.id, ch.device, ch.remember);
      return Outcome{200,
                     Json{{"token", session},
                          {"user", user_json(c, user.id)},
                          {"used_recovery", used_recovery},
                          {"recovery_remaining", recovery_remaining(c, user.id)}},
                     std::nullopt};
    });
    finish(team, res, std::move(out));
  });

  r.add("POST", "/api/auth/mfa/resend", [&team](Call& call, http::Response& res) {
    const std::string token = call.text("challenge");
    const auto signed_in = session_user(team, call.req);
    Outcome out = team.store->write([&](Conn& c) {
      Challenge ch;
      // An mfa challenge is tried first; on a 409 the token is treated as a setup or account
      // challenge.
      try {
        ch = load_challenge(team, c, token, "mfa");
      } catch (const HttpError& e) {
        if (e.status != 409) throw;
        ch = setup_challenge(team, c, token, signed_in);
      }
      const UserRow user = current_user(c, ch.user_id);
      // At sign-in the user's own method decides; during enrolment the method chosen on the
      // challenge does.
      const std::string method = ch.stage == "mfa" ? user.mfa_method : ch.enrol_method;
      if (method != "email") throw HttpError{409, std::string(msg::kNoEmailCode)};
      if (!team.mailer.available(load_company(c).mail_route)) {
        throw HttpError{409, std::string(msg::kEmailUnavailable)};
      }
      Outcome o;
      o.mail = new_email_code(team, c, ch.token_hash, user.email);
      o.body = Json{{"sent_to", user.email}};
      return o;
    });
    finish(team, res, std::move(out));
  });

  r.add("GET", "/api/auth/mfa/status", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    send_json(res, 200, team.store->read([&](Conn& c) {
      const UserRow user = current_user(c, s.user_id);
      // method is JSON null rather than an empty string when two-factor is off.
      return Json{{"enabled", !user.mfa_method.empty()},
                  {"method", user.mfa_method.empty() ? Json(nullptr) : Json(user.mfa_method)},
                  {"recovery_remaining", recovery_remaining(c, user.id)},
                  {"required", load_company(c).mfa_required}};
    }));
  });

  // Anonymous: the sign-in's set-up step asks before there is a session.
  r.add("GET", "/api/auth/mfa/methods", [&team](Call&, http::Response& res) {
    // TOTP is always offered; email only when the company's mail route can send.
    const bool email = team.store->read(
        [&](Conn& c) { return team.mailer.available(load_company(c).mail_route); });
    send_json(res, 200,
              Json{{"methods", Json::array({Json{{"method", "totp"}, {"available", true}},
                                            Json{{"method", "email"}, {"available", email}}})}});
  });

  r.add("POST", "/api/auth/mfa/disable", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string code = trim(call.text("code"));
    team.store->write([&](Conn& c) {
      // This is checked before the code, so no recovery code or TOTP step is spent on a refused
      // disable.
      if (load_company(c).mfa_required) throw HttpError{409, std::string(msg::kMfaRequired)};
      require_user_code(team, c, current_user(c, s.user_id), code, call.req);
      c.execute(
          "UPDATE team_users SET mfa_method = NULL, mfa_secret = NULL, mfa_last_step = 0"
          " WHERE id = ?1",
          s.user_id);
      // The user's recovery codes go along with the method.
      c.execute("DELETE FROM team_recovery_codes WHERE user_id = ?1", s.user_id);
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("POST", "/api/auth/mfa/recovery", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string code = trim(call.text("code"));
    Json codes = team.store->write([&](Conn& c) {
      // New codes are issued only after the current TOTP or a recovery code passes.
      require_user_code(team, c, current_user(c, s.user_id), code, call.req);
      return new_recovery_codes(c, s.user_id);
    });
    send_json(res, 200, Json{{"recovery_codes", codes}});
  });
}

}  // namespace velora::team
