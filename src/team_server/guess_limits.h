#pragma once
// Limits on guessing: wrong passwords, wrong codes and sign-ups, counted per client address and
// per account across sign-ins. After its free tries a key waits before the next one, twice as
// long after each further miss. An address gets fewer free tries and longer waits than an
// account, so the address that fails is slowed first and the account's owner only briefly.
// Pure logic over a clock the caller passes; kept in memory.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velora::team {

struct GuessRule {
  int free;                 // misses before any wait
  int64_t forget_ms;        // a key quiet this long (and not waiting) starts afresh
  int64_t first_wait_ms;    // the wait after the first miss past the free ones
  int64_t longest_wait_ms;  // waits double up to this
};

// What is guessed, each with its own counts.
enum class Guess { kPassword, kCode, kResetCode, kSignUp };
enum class Scope { kAddress, kAccount };

const GuessRule& guess_rule(Guess what, Scope scope);

// "Too many tries. Try again in 2 minutes." for a wait of `ms`, rounded up.
std::string wait_sentence(int64_t ms);

class GuessLimits {
 public:
  // How long `key` must still wait (ms); 0 when it may try now.
  int64_t wait_ms(Guess what, Scope scope, std::string_view key, int64_t now) const;
  // Counts a miss (for sign-ups, any attempt); answers the wait it now has.
  int64_t miss(Guess what, Scope scope, std::string_view key, int64_t now);
  // A success of the account's owner: its own count starts afresh (an address's never does).
  void forget(Guess what, Scope scope, std::string_view key);
  void clear();
  size_t size() const;

 private:
  struct Count {
    int misses = 0;
    int64_t last_miss = 0;
    int64_t wait_until = 0;
  };
  static std::string key_of(Guess what, Scope scope, std::string_view key);
  // Drops keys that have been forgotten; with mu_ held.
  void prune(int64_t now);

  mutable std::mutex mu_;
  std::unordered_map<std::string, Count> counts_;
  size_t since_prune_ = 0;
};

}  // namespace velora::team
