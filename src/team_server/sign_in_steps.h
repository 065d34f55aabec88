#pragma once
// The road from a correct password to a session: a forced change of an administrator-set
// password, then two-factor set-up (when the company requires it) or a code, then the
// session. Each unfinished step is a challenge: a random token, stored as its hash, that the
// next step's request carries.
#include <string>

#include "core/db.h"
#include "team_server/sessions.h"
#include "team_server/team.h"
#include "team_server/users.h"

namespace velora::team {

inline constexpr int64_t kChallengeMs = 15 * 60'000;
inline constexpr int64_t kEmailCodeMs = 10 * 60'000;
inline constexpr int kMaxCodeAttempts = 5;
inline constexpr int kRecoveryCodes = 10;

struct Challenge {
  std::string token_hash;
  std::string user_id;
  std::string stage;  // password_change, setup, account or mfa
  bool remember = false;
  Device device;
  std::string enrol_method;
  std::string enrol_secret;
  std::string code_hash;
  int64_t code_expires_at = 0;
  int64_t attempts = 0;
};

// What follows for `user` once the steps before have been passed. `mfa_done` skips the code
// (the user has just proved the second factor).
Outcome next_step(Team& team, Conn& c, const UserRow& user, const Device& device, bool remember,
                  bool mfa_done = false);

// A set-up challenge that a signed-in user opens to turn two-factor sign-in on from their
// account (stage "account"): the same enrolment steps, ending without a new session.
std::string account_setup_challenge(Team& team, Conn& c, const std::string& user_id);

// The live challenge of that token, in the expected stage; throws HttpError otherwise.
Challenge load_challenge(Team& team, Conn& c, const std::string& token, std::string_view stage);
void drop_challenge(Conn& c, const Challenge& ch);
// Counts a wrong code; answers the refusal (the challenge ends after too many).
Outcome wrong_code(Conn& c, const Challenge& ch);

// A fresh e-mailed code for the challenge, stored as its hash; answers the message to send.
Mail new_email_code(Team& team, Conn& c, const std::string& challenge_hash,
                    const std::string& email);
// Replaces the user's recovery codes; answers the new ones (shown once).
Json new_recovery_codes(Conn& c, const std::string& user_id);
// Uses up a matching recovery code; answers whether one matched.
bool use_recovery_code(Team& team, Conn& c, const std::string& user_id, std::string_view typed);
int64_t recovery_remaining(Conn& c, const std::string& user_id);

}  // namespace velora::team
