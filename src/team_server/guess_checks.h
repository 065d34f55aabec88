#pragma once
// The routes' side of the limits on guessing: a refusal with Retry-After while the client's
// address or the account must wait, and the counting of misses.
#include <string_view>

#include "host/serve/http_server.h"
#include "team_server/guess_limits.h"
#include "team_server/team.h"

namespace velora::team {

// Throws 429, with Retry-After and a sentence, while the address or the account (when given)
// must wait.
void check_guess(Team& team, Guess what, const http::Request& req, std::string_view account);
// Counts a miss against the address and the account (when given).
void count_miss(Team& team, Guess what, const http::Request& req, std::string_view account);
// The account's owner got it right: the account's count starts afresh.
void count_success(Team& team, Guess what, std::string_view account);

}  // namespace velora::team
