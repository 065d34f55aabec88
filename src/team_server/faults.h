#pragma once
// Faults a test asks the server to show, by method and path: a status instead of the answer,
// a delay, a connection dropped before or after the request is handled, a request that hangs,
// or every connection refused. Routes need nothing of their own to be covered.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace velora::team {

struct FaultRule {
  std::string method = "*";  // or "GET", "POST", ...
  std::string path;          // exact, or a prefix when it ends in "*"
  int status = 0;            // answer this instead of handling the request
  int64_t delay_ms = 0;      // before handling
  std::string drop;          // "before" or "after" handling: close without an answer
  bool hang = false;         // hold the request until the rules are cleared
  int64_t times = -1;        // how many requests it applies to; -1: all

  // From the control API's JSON; nullopt when a field has the wrong kind.
  static std::optional<FaultRule> from_json(const Json& j);
  Json to_json() const;
};

class Faults {
 public:
  void add(FaultRule rule);
  void clear();
  Json list() const;
  // The first rule that applies to the request, counted as used.
  std::optional<FaultRule> take(const std::string& method, const std::string& path);
  // Waits until the rules are cleared or `max_ms` passes.
  void hang(int64_t max_ms);
  // How many requests hang now.
  int64_t hanging() const;

  void set_refuse(bool on) { refuse_ = on; }
  bool refuse() const { return refuse_; }

 private:
  mutable std::mutex mu_;
  std::condition_variable cleared_;
  uint64_t generation_ = 0;
  std::vector<FaultRule> rules_;
  int64_t hanging_ = 0;
  std::atomic<bool> refuse_{false};
};

}  // namespace velora::team
