#pragma once
// Event streams: named events with JSON data, by channel ("user:ID", later "board:ID", ...).
// A stream runs on its connection's own thread, waits for its events and sends a comment
// every 15 s so that proxies keep it open.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/json.h"
#include "host/serve/http_server.h"

namespace velora::team {

class EventHub {
 public:
  explicit EventHub(std::chrono::milliseconds keep_alive = std::chrono::seconds(15))
      : keep_alive_(keep_alive) {}

  // Sends `event` to every stream open on `channel`; answers how many it reached.
  size_t publish(const std::string& channel, const std::string& event, const Json& data);
  // Serves one stream until the peer goes or the hub closes.
  void serve(const std::string& channel, http::StreamWriter& out);
  // Ends every stream (server stop, control reset).
  void close_all();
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
};

}  // namespace velora::team
