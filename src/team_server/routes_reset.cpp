// Password reset by an e-mailed code: 6 digits, 15 minutes, at most 3 an hour per address.
#include "team_server/guess_checks.h"
#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/stream_checks.h"
#include "team_server/users.h"

namespace velora::team {

namespace {

// Fifteen minutes in milliseconds (900,000). Each code's expires_at is its created_at plus this.
constexpr int64_t kCodeMs = 15 * 60'000;
constexpr int64_t kHourMs = 3'600'000;
// Counted over codes created for one address in the last hour. With codes at 10:00, 10:20 and
// 10:40, a request at 10:50 gets 429, and one at 11:01 is let through once the 10:00 code falls
// out of the window.
constexpr int kCodesPerHour = 3;
// Wrong guesses allowed on the newest live code. Once its attempts column reaches 5, the code is
// refused even when the right digits are sent.
constexpr int kMaxAttempts = 5;

// Exactly six ASCII digits: "012345" passes, while "12345", "12 345" or "١٢٣٤٥٦" fail.
bool six_digits(const std::string& s) {
  return s.size() == 6 && s.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

void add_reset_routes(Router& r, Team& team) {
  r.add("POST", "/api/auth/password/forgot", [&team](Call& call, http::Response& res) {
    const std::string email = normalise_email(call.text("email"));
    if (email.empty()) throw HttpError{400, std::string(msg::kEmailInvalid)};
    Outcome out = team.store->write([&](Conn& c) {
      const Company co = load_company(c);
      // Refused with 503 before any code is stored, so a request that cannot be mailed spends none
      // of the address's hourly allowance.
      if (!team.mailer.available(co.mail_route)) {
        throw HttpError{503, std::string(msg::kResetNoMail)};
      }
      const int64_t now = team.clock.now_ms();
      Stmt st =
          c.prepare("SELECT count(*) FROM team_reset_codes WHERE email = ?1 AND created_at > ?2");
      st.bind_all(email, now - kHourMs);
      st.step();
      if (st.i64(0) >= kCodesPerHour) throw HttpError{429, std::string(msg::kResetTooMany)};
      // The same answer and the same count whether or not the address has an account.
      const std::string code = random_digits(6);
      c.execute(
          "INSERT INTO team_reset_codes (email, code_hash, created_at, expires_at)"
          " VALUES (?1, ?2, ?3, ?4)",
          email, digest(code), now, now + kCodeMs);
      // Rows older than 24 hours are dropped in passing. Neither the hourly count nor the expiry
      // check ever looks back that far.
      c.execute("DELETE FROM team_reset_codes WHERE created_at <= ?1", now - 24 * kHourMs);
      Outcome o;
      o.body = Json{{"ok", true}, {"message", msg::kResetSent}};
      // A code row is stored for every address, but the mail goes out only to an active account.
      const auto user = find_user_by_email(c, email);
      if (user && user->status == "active") {
        o.mail =
            Mail{now, email, std::string(msg::kResetSubject), msg::fill(msg::kResetMail, code)};
      }
      return o;
    });
    finish(team, res, std::move(out));
  });

  r.add("POST", "/api/auth/password/reset", [&team](Call& call, http::Response& res) {
    const std::string email = normalise_email(call.text("email"));
    const std::string code = call.text("code");
    const std::string password = call.text("new_password");
    check_password_rule(password, msg::kPasswordRule);
    if (email.empty() || !six_digits(code)) throw HttpError{400, std::string(msg::kResetCodeWrong)};
    // The guess limit is checked before the password is hashed, so a refused request costs no
    // hashing.
    check_guess(team, Guess::kResetCode, call.req, email);
    const std::string new_hash = team.hash(password);
    Outcome out = team.store->write([&](Conn& c) {
      const int64_t now = team.clock.now_ms();
      // Only the newest unused, unexpired code is tried. An older code that is still live never
      // matches.
      Stmt st = c.prepare(
          "SELECT rowid, code_hash, attempts FROM team_reset_codes"
          " WHERE email = ?1 AND used_at IS NULL AND expires_at > ?2"
          " ORDER BY created_at DESC LIMIT 1");
      st.bind_all(email, now);
      // There is no live code, or it is already at the attempt limit. A miss is counted, but no
      // row changes.
      if (!st.step() || st.i64(2) >= kMaxAttempts) {
        count_miss(team, Guess::kResetCode, call.req, email);
        return Outcome{400, Json{{"error", msg::kResetCodeWrong}}, std::nullopt};
      }
      const int64_t row = st.i64(0);
      const bool match = constant_time_equal(digest(code), st.text(1));
      const auto user = find_user_by_email(c, email);
      // A right code for a missing or inactive account is answered exactly like a wrong one and
      // also uses up an attempt on the code.
      if (!match || !user || user->status != "active") {
        count_miss(team, Guess::kResetCode, call.req, email);
        c.execute("UPDATE team_reset_codes SET attempts = attempts + 1 WHERE rowid = ?1", row);
        return Outcome{400, Json{{"error", msg::kResetCodeWrong}}, std::nullopt};
      }
      // Every unused code for the address is marked used, not only the matched one, so none left
      // over can be sent again.
      c.execute("UPDATE team_reset_codes SET used_at = ?2 WHERE email = ?1 AND used_at IS NULL",
                email, now);
      c.execute("UPDATE team_users SET password_hash = ?2, must_change_password = 0 WHERE id = ?1",
                user->id, new_hash);
      // Deleting the sessions and pending challenges signs the person out of every device after
      // the change.
      c.execute("DELETE FROM team_sessions WHERE user_id = ?1", user->id);
      c.execute("DELETE FROM team_challenges WHERE user_id = ?1", user->id);
      count_success(team, Guess::kResetCode, email);
      return Outcome{200, Json{{"ok", true}}, std::nullopt};
    });
    // Runs only on success, after the write has returned.
    if (out.status == 200) end_lost_streams(team);
    finish(team, res, std::move(out));
  });
}

}  // namespace velora::team
