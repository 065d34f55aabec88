/*
 * Connects the routes to the Team's GuessLimits counters. A check takes the longer of the
 * address's and the account's remaining waits, a miss is counted against both, and a success
 * clears only the account's count.
 */
#include "team_server/guess_checks.h"

#include <algorithm>

#include "team_server/router.h"

namespace velora::team {

void check_guess(Team& team, Guess what, const http::Request& req, std::string_view account) {
  const int64_t now = team.clock.now_ms();
  int64_t wait = team.guesses.wait_ms(what, Scope::kAddress, req.client, now);
  if (!account.empty()) {
    wait = std::max(wait, team.guesses.wait_ms(what, Scope::kAccount, account, now));
  }
  if (wait <= 0) return;
  // Retry-After is whole seconds rounded up, so a wait of 1001 ms gives 2.
  throw HttpError{429, wait_sentence(wait), {{"Retry-After", std::to_string((wait + 999) / 1000)}}};
}

void count_miss(Team& team, Guess what, const http::Request& req, std::string_view account) {
  const int64_t now = team.clock.now_ms();
  team.guesses.miss(what, Scope::kAddress, req.client, now);
  if (!account.empty()) team.guesses.miss(what, Scope::kAccount, account, now);
}

void count_success(Team& team, Guess what, std::string_view account) {
  // The address's count stays, so a success on one account leaves the misses made from that
  // address against other accounts in place.
  team.guesses.forget(what, Scope::kAccount, account);
}

}  // namespace velora::team
