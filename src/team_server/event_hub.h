#pragma once
// Event streams: named events with JSON data, by channel ("user:ID", later "board:ID", ...).
// A stream runs on its connection's own thread, waits for its events and sends a comment
// every 15 s so that proxies keep it open.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "host/serve/http_server.h"

namespace velora::team {

class EventHub {
 public:
  explicit EventHub(std::chrono::milliseconds keep_alive = std::chrono::seconds(15))
      : keep_alive_(keep_alive) {}

  // Sends `event` to every stream open on `channel`; answers how many it reached.
  size_t publish(const std::string& channel, const std::string& event, const Json& data);
  // Taken before a stream's admission check: a closing after it ends that stream at once, so a
  // stream admitted just before its kind was switched off cannot outlive the switch.
  uint64_t mark() const;
  // Serves one stream until the peer goes or the hub closes it.
  void serve(const std::string& channel, http::StreamWriter& out,
             std::optional<uint64_t> admitted_at = std::nullopt);
  // Ends every stream (server stop, control reset).
  void close_all();
  // Ends every stream whose channel starts with `prefix`.
  void close_channels(std::string_view prefix);
  size_t open_streams() const;

 private:
  struct Subscriber {
    std::deque<std::string> frames;
    bool closed = false;
  };
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::multimap<std::string, std::shared_ptr<Subscriber>> subs_;
  std::chrono::milliseconds keep_alive_;
  uint64_t closings_ = 0;
};

}  // namespace velora::team
