// The limits on guessing, on a clock the test moves.
#include <gtest/gtest.h>

#include "team_server/guess_limits.h"

namespace velora::team {
namespace {

constexpr int64_t kS = 1000;
constexpr int64_t kMin = 60 * kS;
constexpr int64_t kHour = 60 * kMin;

// `n` misses one second apart from `from`; answers the wait after the last.
int64_t misses(GuessLimits& g, Guess what, Scope scope, const std::string& key, int n,
               int64_t from) {
  int64_t wait = 0;
  for (int k = 0; k < n; ++k) wait = g.miss(what, scope, key, from + k * kS);
  return wait;
}

TEST(GuessLimits, AnAddressIsSlowedBeforeTheAccountAndTheAccountOnlyBriefly) {
  const struct {
    Guess what;
    Scope scope;
    int free;
    int64_t first;
    int64_t longest;
  } cases[] = {
      {Guess::kPassword, Scope::kAddress, 10, kMin, kHour},
      {Guess::kPassword, Scope::kAccount, 20, 30 * kS, 2 * kMin},
      {Guess::kCode, Scope::kAddress, 10, kMin, kHour},
      {Guess::kCode, Scope::kAccount, 15, kMin, 15 * kMin},
      {Guess::kResetCode, Scope::kAccount, 15, kMin, 15 * kMin},
      {Guess::kSignUp, Scope::kAddress, 10, kMin, kHour},
  };
  for (const auto& c : cases) {
    GuessLimits g;
    const std::string key = "k";
    const int64_t t0 = 1'000 * kHour;
    // The free tries pass without a wait; the last of them starts the first wait.
    EXPECT_EQ(misses(g, c.what, c.scope, key, c.free - 1, t0), 0) << c.free;
    const int64_t at = t0 + c.free * kS;
    EXPECT_EQ(g.wait_ms(c.what, c.scope, key, at), 0);
    EXPECT_EQ(g.miss(c.what, c.scope, key, at), c.first) << c.free;
    EXPECT_EQ(g.wait_ms(c.what, c.scope, key, at + c.first - 1), 1);
    EXPECT_EQ(g.wait_ms(c.what, c.scope, key, at + c.first), 0);
    // Each further miss waits twice as long, up to the longest.
    int64_t now = at + c.first;
    int64_t expected = c.first;
    for (int k = 0; k < 12; ++k) {
      expected = std::min(expected * 2, c.longest);
      EXPECT_EQ(g.miss(c.what, c.scope, key, now), expected) << c.free << " miss " << k;
      now += expected;
    }
    // Other keys, other kinds and the other scope are untouched.
    EXPECT_EQ(g.wait_ms(c.what, c.scope, "other", now - 1), 0);
    EXPECT_EQ(
        g.wait_ms(c.what == Guess::kCode ? Guess::kPassword : Guess::kCode, c.scope, key, now - 1),
        0);
  }
}

TEST(GuessLimits, QuietKeysAreForgottenAndAnOwnersSuccessForgetsTheAccount) {
  GuessLimits g;
  const int64_t t0 = 1'000 * kHour;
  // Nine misses, then an hour of quiet: the count starts afresh.
  misses(g, Guess::kPassword, Scope::kAddress, "a", 9, t0);
  EXPECT_EQ(misses(g, Guess::kPassword, Scope::kAddress, "a", 9, t0 + 9 * kS + kHour), 0);
  EXPECT_EQ(g.miss(Guess::kPassword, Scope::kAddress, "a", t0 + 2 * kHour), kMin);
  // An account's codes are kept through a day of quiet.
  misses(g, Guess::kCode, Scope::kAccount, "u", 20, t0);
  EXPECT_GT(g.wait_ms(Guess::kCode, Scope::kAccount, "u", t0 + 20 * kS), 0);
  EXPECT_EQ(g.miss(Guess::kCode, Scope::kAccount, "u", t0 + 23 * kHour), 15 * kMin);
  EXPECT_EQ(g.miss(Guess::kCode, Scope::kAccount, "u", t0 + 23 * kHour + 15 * kMin), 15 * kMin);
  // The owner's success: the account starts afresh, the address does not.
  misses(g, Guess::kPassword, Scope::kAccount, "me", 20, t0);
  g.forget(Guess::kPassword, Scope::kAccount, "me");
  EXPECT_EQ(g.wait_ms(Guess::kPassword, Scope::kAccount, "me", t0 + 20 * kS), 0);
  EXPECT_GT(g.wait_ms(Guess::kPassword, Scope::kAddress, "a", t0 + 2 * kHour), 0);
}

TEST(GuessLimits, ForgottenKeysDoNotPileUp) {
  GuessLimits g;
  const int64_t t0 = 1'000 * kHour;
  for (int k = 0; k < 3000; ++k) {
    g.miss(Guess::kPassword, Scope::kAccount, "x" + std::to_string(k), t0);
  }
  EXPECT_EQ(g.size(), 3000u);
  // A day later every one of them is forgotten, and dropped as new misses come.
  for (int k = 0; k < 1100; ++k) g.miss(Guess::kPassword, Scope::kAccount, "y", t0 + 24 * kHour);
  EXPECT_LT(g.size(), 10u);
}

TEST(GuessLimits, TheSentenceSaysHowLongToWait) {
  const struct {
    int64_t ms;
    const char* text;
  } cases[] = {
      {1, "Too many tries. Try again in 1 second."},
      {1000, "Too many tries. Try again in 1 second."},
      {1001, "Too many tries. Try again in 2 seconds."},
      {59'000, "Too many tries. Try again in 59 seconds."},
      {60'000, "Too many tries. Try again in 1 minute."},
      {61'000, "Too many tries. Try again in 2 minutes."},
      {kHour, "Too many tries. Try again in 60 minutes."},
  };
  for (const auto& c : cases) EXPECT_EQ(wait_sentence(c.ms), c.text) << c.ms;
}

}  // namespace
}  // namespace velora::team
