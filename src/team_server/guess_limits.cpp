/*
 * Keeps miss counts for password and code guesses, both per client address and per account, and
 * turns them into waits. Once a rule's free allowance is used up, each further miss doubles the
 * wait, up to a cap. A single map under a mutex holds every count, keyed by a short string built
 * from the guess kind, the scope and the key. prune decodes that string to find each entry's rule.
 */
#include "team_server/guess_limits.h"

#include <algorithm>

namespace velora::team {

namespace {

constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;

// A password has a vast space and its owner mistypes it now and then; a code has a million
// values (three of them right at once), so an account's codes are forgotten only after a day.
constexpr GuessRule kAddressRule{10, kHour, kMinute, kHour};
constexpr GuessRule kPasswordAccount{20, kHour, 30 * kSecond, 2 * kMinute};
constexpr GuessRule kCodeAccount{15, 24 * kHour, kMinute, 15 * kMinute};

// Quiet for the rule's memory since the last miss and since the end of the last wait.
bool forgotten(const GuessRule& rule, int64_t last_miss, int64_t wait_until, int64_t now) {
  // The clock starts at the later of the last miss and the end of the wait, so a count is never
  // forgotten while a long wait is still running.
  return now - std::max(last_miss, wait_until) >= rule.forget_ms;
}

}  // namespace

const GuessRule& guess_rule(Guess what, Scope scope) {
  if (scope == Scope::kAddress) return kAddressRule;
  return what == Guess::kPassword ? kPasswordAccount : kCodeAccount;
}

std::string wait_sentence(int64_t ms) {
  // Each step rounds up: 1 ms reads "1 second", 59 001 ms becomes 60 s and reads "1 minute", 90
  // 000 ms reads "2 minutes", and 0 or less reads "1 second".
  const int64_t seconds = std::max<int64_t>(1, (ms + kSecond - 1) / kSecond);
  std::string when;
  if (seconds < 60) {
    when = std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  } else {
    const int64_t minutes = (seconds + 59) / 60;
    when = std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  }
  return "Too many tries. Try again in " + when + ".";
}

std::string GuessLimits::key_of(Guess what, Scope scope, std::string_view key) {
  std::string out;
  // The kind is stored as one digit and the scope as one letter; prune reads these first two
  // characters back.
  out += static_cast<char>('0' + static_cast<int>(what));
  out += scope == Scope::kAddress ? 'a' : 'u';
  out += key;
  return out;
}

int64_t GuessLimits::wait_ms(Guess what, Scope scope, std::string_view key, int64_t now) const {
  std::lock_guard lk(mu_);
  const auto it = counts_.find(key_of(what, scope, key));
  if (it == counts_.end()) return 0;
  return std::max<int64_t>(0, it->second.wait_until - now);
}

int64_t GuessLimits::miss(Guess what, Scope scope, std::string_view key, int64_t now) {
  const GuessRule& rule = guess_rule(what, scope);
  std::lock_guard lk(mu_);
  // Every 1024th miss sweeps out forgotten counts, so keys seen only once do not pile up in the
  // map.
  if (++since_prune_ >= 1024) prune(now);
  Count& c = counts_[key_of(what, scope, key)];
  // A count that has been quiet long enough starts again from zero before this miss is added.
  if (c.misses > 0 && forgotten(rule, c.last_miss, c.wait_until, now)) c = Count{};
  ++c.misses;
  c.last_miss = now;
  if (c.misses >= rule.free) {
    // With an allowance of F, the F-th miss waits first_wait_ms, the next one twice that, then
    // four times, until longest_wait_ms caps it. doublings stops at 30 so the shift stays in
    // range.
    const int doublings = std::min(c.misses - rule.free, 30);
    const int64_t wait = std::min(rule.longest_wait_ms, rule.first_wait_ms << doublings);
    // max keeps a longer wait that is already running from being shortened.
    c.wait_until = std::max(c.wait_until, now + wait);
  }
  return std::max<int64_t>(0, c.wait_until - now);
}

void GuessLimits::forget(Guess what, Scope scope, std::string_view key) {
  std::lock_guard lk(mu_);
  counts_.erase(key_of(what, scope, key));
}

void GuessLimits::clear() {
  std::lock_guard lk(mu_);
  counts_.clear();
}

size_t GuessLimits::size() const {
  std::lock_guard lk(mu_);
  return counts_.size();
}

void GuessLimits::prune(int64_t now) {
  since_prune_ = 0;
  std::erase_if(counts_, [&](const auto& entry) {
    // This decodes the kind and scope that key_of wrote into the first two characters.
    const Guess what = static_cast<Guess>(entry.first[0] - '0');
    const Scope scope = entry.first[1] == 'a' ? Scope::kAddress : Scope::kAccount;
    const Count& c = entry.second;
    return forgotten(guess_rule(what, scope), c.last_miss, c.wait_until, now);
  });
}

}  // namespace velora::team
