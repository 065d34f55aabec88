/*
 * Decides what follows a correct password and stores each unfinished step as a team_challenges
 * row, found by digest(token). next_step picks a forced password change, a code, or two-factor
 * set-up, and opens a session only when none of these applies. The later step handlers load the
 * challenge by token and stage, count wrong codes, and drop the challenge when they are done.
 * E-mailed codes and recovery codes are likewise stored only as digests.
 */
#include "team_server/sign_in_steps.h"

#include "team_server/messages.h"
#include "team_server/router.h"

namespace velora::team {

namespace {

// The token goes to the client, and its hash goes to hash_out so the caller can attach an e-mailed
// code to the row.
std::string create_challenge(Team& team, Conn& c, const std::string& user_id,
                             std::string_view stage, const Device& device, bool remember,
                             std::string& hash_out) {
  const std::string token = random_token();
  hash_out = digest(token);
  // One sign-in at a time per stage is enough; older unfinished ones are dropped.
  c.execute("DELETE FROM team_challenges WHERE expires_at <= ?1", team.clock.now_ms());
  // Expires 15 minutes on; the device is kept as JSON text for the session that the last step
  // opens.
  c.execute(
      "INSERT INTO team_challenges (token_hash, user_id, stage, remember, device, expires_at)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      hash_out, user_id, stage, remember ? 1 : 0, dump(device.to_json()),
      team.clock.now_ms() + kChallengeMs);
  return token;
}

Json who(const UserRow& u) { return Json{{"name", u.name}, {"email", u.email}}; }

}  // namespace

Outcome next_step(Team& team, Conn& c, const UserRow& user, const Device& device, bool remember,
                  bool mfa_done) {
  Outcome out;
  std::string hash;
  // Order matters: a forced password change comes before any code, and set-up only applies to a
  // user with no method.
  if (user.must_change_password) {
    out.body = Json{{"password_change_required", true},
                    {"challenge",
                     create_challenge(team, c, user.id, "password_change", device, remember, hash)},
                    {"user", who(user)}};
    return out;
  }
  if (!user.mfa_method.empty() && !mfa_done) {
    const std::string token = create_challenge(team, c, user.id, "mfa", device, remember, hash);
    std::string sent_to;
    // Only the "email" method sends a code; any other method leaves mail empty and sent_to "".
    if (user.mfa_method == "email") {
      out.mail = new_email_code(team, c, hash, user.email);
      sent_to = user.email;
    }
    out.body = Json{{"mfa_required", true},
                    {"challenge", token},
                    {"method", user.mfa_method},
                    {"sent_to", sent_to},
                    {"user", who(user)}};
    return out;
  }
  if (user.mfa_method.empty() && load_company(c).mfa_required) {
    out.body =
        Json{{"setup_required", true},
             {"challenge", create_challenge(team, c, user.id, "setup", device, remember, hash)},
             {"user", who(user)}};
    return out;
  }
  // Only this last branch opens a session.
  const std::string token = open_session(team, c, user.id, device, remember);
  out.body = Json{{"token", token}, {"user", user_json(c, user.id)}};
  return out;
}

std::string account_setup_challenge(Team& team, Conn& c, const std::string& user_id) {
  std::string hash;
  // The account stage carries an empty device and remember=false, since it ends without a session.
  return create_challenge(team, c, user_id, "account", Device{}, false, hash);
}

Challenge load_challenge(Team& team, Conn& c, const std::string& token, std::string_view stage) {
  Stmt st = c.prepare(
      "SELECT token_hash, user_id, stage, remember, device, coalesce(enrol_method, ''),"
      " coalesce(enrol_secret, ''), coalesce(code_hash, ''), code_expires_at, attempts"
      " FROM team_challenges WHERE token_hash = ?1 AND expires_at > ?2");
  st.bind_all(digest(token), team.clock.now_ms());
  // An empty token is refused outright, and an expired challenge is refused like an unknown one.
  if (token.empty() || !st.step()) throw HttpError{401, std::string(msg::kChallengeInvalid)};
  Challenge ch;
  ch.token_hash = st.text(0);
  ch.user_id = st.text(1);
  ch.stage = st.text(2);
  ch.remember = st.i64(3) != 0;
  ch.device = Device::from_json(st.json(4));
  ch.enrol_method = st.text(5);
  ch.enrol_secret = st.text(6);
  ch.code_hash = st.text(7);
  ch.code_expires_at = st.i64(8);
  ch.attempts = st.i64(9);
  // The right token in the wrong stage answers 409, not 401.
  if (ch.stage != stage) throw HttpError{409, std::string(msg::kWrongStep)};
  return ch;
}

void drop_challenge(Conn& c, const Challenge& ch) {
  c.execute("DELETE FROM team_challenges WHERE token_hash = ?1", ch.token_hash);
}

Outcome wrong_code(Conn& c, const Challenge& ch) {
  // attempts counts the earlier misses. With kMaxCodeAttempts 5, misses one to four answer 401 and
  // add one; the fifth (4 + 1 >= 5) drops the challenge and answers 429.
  if (ch.attempts + 1 >= kMaxCodeAttempts) {
    drop_challenge(c, ch);
    return Outcome{429, Json{{"error", msg::kTooManyAttempts}}, std::nullopt};
  }
  c.execute("UPDATE team_challenges SET attempts = attempts + 1 WHERE token_hash = ?1",
            ch.token_hash);
  return Outcome{401, Json{{"error", msg::kCodeWrong}}, std::nullopt};
}

Mail new_email_code(Team& team, Conn& c, const std::string& challenge_hash,
                    const std::string& email) {
  // Six random digits, stored only as a digest and valid ten minutes; this replaces any earlier
  // code on the challenge.
  const std::string code = random_digits(6);
  const int64_t now = team.clock.now_ms();
  c.execute("UPDATE team_challenges SET code_hash = ?2, code_expires_at = ?3 WHERE token_hash = ?1",
            challenge_hash, digest(code), now + kEmailCodeMs);
  return Mail{now, email, std::string(msg::kMfaSubject), msg::fill(msg::kMfaMail, code)};
}

Json new_recovery_codes(Conn& c, const std::string& user_id) {
  // Used codes are deleted too. An insert that changes no row is not counted, and the loop draws
  // again until ten are in.
  c.execute("DELETE FROM team_recovery_codes WHERE user_id = ?1", user_id);
  Json codes = Json::array();
  while (codes.size() < kRecoveryCodes) {
    const std::string code = random_recovery_code();
    if (c.execute("INSERT OR IGNORE INTO team_recovery_codes (user_id, code_hash) VALUES (?1, ?2)",
                  user_id, digest(normalise_recovery_code(code))) == 1) {
      codes.push_back(code);
    }
  }
  return codes;
}

bool use_recovery_code(Team& team, Conn& c, const std::string& user_id, std::string_view typed) {
  // The typed code is normalised before hashing; only an unused match is marked, so a second use
  // of the same code answers false.
  return c.execute(
             "UPDATE team_recovery_codes SET used_at = ?3"
             " WHERE user_id = ?1 AND code_hash = ?2 AND used_at IS NULL",
             user_id, digest(normalise_recovery_code(typed)), team.clock.now_ms()) == 1;
}

int64_t recovery_remaining(Conn& c, const std::string& user_id) {
  Stmt st =
      c.prepare("SELECT count(*) FROM team_recovery_codes WHERE user_id = ?1 AND used_at IS NULL");
  st.bind(1, user_id);
  // count(*) always yields one row, so the step needs no check.
  st.step();
  return st.i64(0);
}

}  // namespace velora::team
