#pragma once
// Event streams: named events with JSON data, by channel ("user:ID", "board:ID", ...).
// A stream runs on its connection's own thread, waits for its events and sends a comment
// every 15 s so that proxies keep it open. Each stream has its own wake-up, so an event
// wakes only the streams of its channel.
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
#include <unordered_map>
#include <vector>

#include "core/json.h"
#include "host/serve/http_server.h"

namespace velora::team {

// One session holds at most this many streams: an app window holds three, so a person may
// keep four windows open; a fifth's streams end the oldest.
inline constexpr size_t kStreamsPerSession = 12;

// Who reads a stream: the session it was opened with (empty for none) and its user.
struct StreamOwner {
  std::string session_id;
  std::string user_id;
};

// An open stream as a check of its reader's rights sees it.
struct OpenStream {
  uint64_t id = 0;
  std::string channel;
  StreamOwner owner;
};

class EventHub {
 public:
  explicit EventHub(std::chrono::milliseconds keep_alive = std::chrono::seconds(15),
                    size_t per_session = kStreamsPerSession)
      : keep_alive_(keep_alive), per_session_(per_session) {}

  // Sends `event` to every stream open on `channel`; answers how many it reached.
  size_t publish(const std::string& channel, const std::string& event, const Json& data);
  // The same, with `actor_is_me` in the data: true on the streams of the session that made the
  // change (it skips reloading its own write), false on every other.
  size_t publish_by(const std::string& channel, const std::string& event, const Json& data,
                    const std::string& actor_session);
  // Taken before a stream's admission check: a closing after it ends that stream at once, so a
  // stream admitted just before its kind was switched off, or its session ended, cannot
  // outlive that (a stream of another session caught so reconnects).
  uint64_t mark() const;
  // Serves one stream until the peer goes, a write fails or the hub closes it.
  void serve(const std::string& channel, http::StreamWriter& out, StreamOwner owner = {},
             std::optional<uint64_t> admitted_at = std::nullopt);
  // Ends every stream (server stop, control reset).
  void close_all();
  // Ends every stream whose channel starts with `prefix`.
  void close_channels(std::string_view prefix);
  // Ends every stream of these sessions.
  void close_sessions(const std::vector<std::string>& session_ids);
  // Ends these streams (by id).
  void close_streams(const std::vector<uint64_t>& ids);
  // The streams open now, oldest first.
  std::vector<OpenStream> open() const;
  size_t open_streams() const;
  // How many times a stream was woken for an event or a closing (not by its own keep-alive).
  uint64_t wakeups() const;

 private:
  // Queues `own` on the actor session's streams of the channel and `theirs` on the others.
  size_t deliver(const std::string& channel, const std::string& own, const std::string& theirs,
                 const std::string& actor_session);
  struct Subscriber {
    uint64_t id = 0;
    std::string channel;
    StreamOwner owner;
    std::deque<std::string> frames;
    bool closed = false;
    std::condition_variable cv;
  };
  using Sub = std::shared_ptr<Subscriber>;
  // Under mu_.
  void wake(Subscriber& s);
  void end(Subscriber& s);
  void admit(const Sub& sub);
  void forget(const Sub& sub);

  mutable std::mutex mu_;
  std::unordered_map<std::string, std::vector<Sub>> by_channel_;
  std::map<uint64_t, Sub> by_id_;  // in opening order
  std::unordered_map<std::string, std::deque<uint64_t>> by_session_;
  std::chrono::milliseconds keep_alive_;
  size_t per_session_;
  uint64_t next_id_ = 1;
  uint64_t closings_ = 0;
  uint64_t wakeups_ = 0;
};

}  // namespace velora::team
