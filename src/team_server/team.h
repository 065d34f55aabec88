#pragma once
// What every route group shares: options, the database, the clock, the fault rules, the
// event hub, the mailer and the request log.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "dispatch/command.h"
#include "team_server/event_hub.h"
#include "team_server/faults.h"
#include "team_server/guess_limits.h"
#include "team_server/idempotency.h"
#include "team_server/mail.h"
#include "team_server/request_log.h"
#include "team_server/secrets.h"
#include "team_server/server_clock.h"
#include "team_server/store.h"
#include "team_server/stream_tickets.h"

namespace velora::team {

struct Options {
  std::filesystem::path data_dir;
  std::string listen = "127.0.0.1";
  int port = 8420;
  bool test_hooks = false;
  // Proxies whose X-Forwarded-For names the client (IPv4 or IPv6 text).
  std::vector<std::string> trusted_proxies;
  // How long a request body may lag behind its floor rate before it is cut (ms); 0: the
  // server's own. Set only by tests, so that a cut need not take seconds.
  int64_t body_grace_ms = 0;
  // How far an answered connection's body may fall behind its floor before it may make room
  // (ms); 0: the server's own. Set only by tests, so that they need not be fast.
  int64_t body_behind_ms = 0;
};

// At most a few scrypt runs at once: each takes 32 MB and tens of milliseconds, and a burst
// of sign-ins must not take the machine's memory. Waiters go in arrival order, so none
// starves behind a burst.
class HashGate {
 public:
  explicit HashGate(int slots) : free_(slots) {}
  template <class F>
  auto run(F&& f) -> decltype(f()) {
    {
      std::unique_lock lk(mu_);
      const uint64_t ticket = next_ticket_++;
      cv_.wait(lk, [&] { return free_ > 0 && serving_ == ticket; });
      ++serving_;
      --free_;
    }
    cv_.notify_all();
    struct Release {
      HashGate& g;
      ~Release() {
        {
          std::lock_guard lk(g.mu_);
          ++g.free_;
        }
        g.cv_.notify_all();
      }
    } release{*this};
    return f();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int free_;
  uint64_t next_ticket_ = 0;
  uint64_t serving_ = 0;
};

struct Team {
  explicit Team(Options o) : opts(std::move(o)), mailer(opts.test_hooks), log(stderr), hashing(4) {}

  Options opts;
  std::unique_ptr<Store> store;
  ServerClock clock;
  Faults faults;
  EventHub hub;
  StreamTickets tickets;
  Mailer mailer;
  RequestLog log;
  IdempotentAnswers answers;
  HashGate hashing;
  ScryptCost cost;
  GuessLimits guesses;
  // What the program's command handlers run with: the store's connection and the program's
  // own services (rule runner, seeder), without project folders.
  AppContext ctx;
  NullEventSink null_events;

  std::string hash(std::string_view password) {
    return hashing.run([&] { return hash_password(password, cost); });
  }
  bool verify(std::string_view password, std::string_view stored) {
    return hashing.run([&] { return verify_password(password, stored); });
  }
};

// What a writing route decided inside its transaction: the answer, and a message to send
// once the transaction has committed.
struct Outcome {
  int status = 200;
  Json body = Json::object();
  std::optional<Mail> mail;
};

}  // namespace velora::team
