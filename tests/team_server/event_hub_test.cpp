// The event hub in process: closing streams by channel prefix and by session, a stream admitted
// before a closing that it missed, which streams an event wakes, and the bound on a session's
// streams.
#include "team_server/event_hub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace velora::team {
namespace {

using namespace std::chrono_literals;

// Records every chunk the hub writes; the mutex is needed because the hub writes from its serving
// thread while the test reads `text()` from its own.
class Recorder : public http::StreamWriter {
 public:
  // Appends the chunk even after `go()`, then returns false, which the hub takes as the client
  // having left and ends that stream.
  bool write(std::string_view chunk) override {
    std::lock_guard lk(mu_);
    text_ += chunk;
    return !gone_;
  }
  // The client goes: every later write fails.
  void go() {
    std::lock_guard lk(mu_);
    gone_ = true;
  }
  std::string text() {
    std::lock_guard lk(mu_);
    return text_;
  }

 private:
  std::mutex mu_;
  std::string text_;
  bool gone_ = false;
};

// Serves `channel` on a thread; the future is ready once the stream has ended.
std::future<void> serve_async(EventHub& hub, const std::string& channel, Recorder& out,
                              const std::string& session = "") {
  // `channel` and `session` are captured by value: callers pass temporaries such as `"board:b" +
  // ...`, which are gone before the thread runs.
  auto ended = std::async(std::launch::async, [&hub, channel, &out, session] {
    hub.serve(channel, out, StreamOwner{session, "u1"});
  });
  while (out.text().empty()) std::this_thread::sleep_for(1ms);
  return ended;
}

// A zero wait only polls, so it never blocks on a stream that is still open.
bool ended(std::future<void>& f) { return f.wait_for(0s) == std::future_status::ready; }

TEST(EventHub, ClosingAPrefixEndsOnlyTheStreamsUnderIt) {
  EventHub hub;
  Recorder chat, board;
  auto chat_ended = serve_async(hub, "chat:u1", chat);
  auto board_ended = serve_async(hub, "board:b1", board);

  // A prefix match, so `"chat:"` takes `"chat:u1"` but not `"board:b1"`; the 50 ms timeout below
  // shows the board stream outlived it.
  hub.close_channels("chat:");
  EXPECT_EQ(chat_ended.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(board_ended.wait_for(50ms), std::future_status::timeout);
  // The other stream still carries its events.
  EXPECT_EQ(hub.publish("board:b1", "change", Json{{"n", 1}}), 1u);
  // The event is written on the serving thread, so this polls for up to about five seconds before
  // checking.
  for (int i = 0; i < 5000 && board.text().find("event: change") == std::string::npos; ++i) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_NE(board.text().find("event: change"), std::string::npos);

  hub.close_all();
  EXPECT_EQ(board_ended.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(hub.open_streams(), 0u);
}

TEST(EventHub, AStreamAdmittedBeforeAClosingEndsAtOnce) {
  EventHub hub;
  // A mark taken before the closing: a stream served with it counts as admitted earlier, so that
  // closing applies to it.
  const uint64_t stale = hub.mark();
  hub.close_channels("chat:");
  Recorder late;
  auto late_ended = std::async(std::launch::async, [&] { hub.serve("chat:u1", late, {}, stale); });
  const bool ended_at_once = late_ended.wait_for(5s) == std::future_status::ready;
  // A `std::async` future blocks in its destructor until its task ends, so a stream that failed to
  // end is closed here to let the test finish.
  if (!ended_at_once) hub.close_all();
  EXPECT_TRUE(ended_at_once);
  // Ended before its opening line was written.
  EXPECT_EQ(late.text(), "");

  // Admitted after the closing, it stays open until the next one.
  const uint64_t fresh = hub.mark();
  Recorder current;
  auto ended = std::async(std::launch::async, [&] { hub.serve("chat:u1", current, {}, fresh); });
  while (current.text().empty()) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(ended.wait_for(50ms), std::future_status::timeout);
  hub.close_channels("chat:");
  EXPECT_EQ(ended.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(hub.open_streams(), 0u);
}

TEST(EventHub, AnEventWakesOnlyTheStreamsOfItsChannel) {
  EventHub hub;
  Recorder mine, others[3];
  auto mine_ended = serve_async(hub, "board:b1", mine);
  std::vector<std::future<void>> others_ended;
  for (int i = 0; i < 3; ++i) {
    others_ended.push_back(serve_async(hub, "board:b" + std::to_string(i + 2), others[i]));
  }
  // `wakeups` counts the streams an event woke, so the difference isolates the two publishes
  // below.
  const uint64_t before = hub.wakeups();
  EXPECT_EQ(hub.publish("board:b1", "change", Json{{"n", 1}}), 1u);
  EXPECT_EQ(hub.wakeups() - before, 1u);
  // A channel with no streams: the event reaches none and wakes none.
  EXPECT_EQ(hub.publish("board:none", "change", Json{{"n", 2}}), 0u);
  EXPECT_EQ(hub.wakeups() - before, 1u);
  while (mine.text().find("event: change") == std::string::npos) std::this_thread::sleep_for(1ms);
  // Only the opening line, with no event, reached the other boards' streams.
  for (Recorder& r : others) EXPECT_EQ(r.text(), ": open\n\n");
  hub.close_all();
  mine_ended.wait();
  for (auto& f : others_ended) f.wait();
  EXPECT_EQ(hub.open_streams(), 0u);
}

TEST(EventHub, AStreamWhoseClientHasGoneEndsAtItsNextWrite) {
  EventHub hub;
  Recorder gone, stays;
  auto gone_ended = serve_async(hub, "user:u1", gone);
  auto stays_ended = serve_async(hub, "user:u1", stays);
  gone.go();
  // Both streams count as reached; only the gone one's write fails, and that failure is what ends
  // it.
  EXPECT_EQ(hub.publish("user:u1", "notify", Json::object()), 2u);
  gone_ended.wait();
  EXPECT_EQ(hub.open_streams(), 1u);
  EXPECT_FALSE(ended(stays_ended));
  hub.close_all();
  stays_ended.wait();
}

TEST(EventHub, ClosingASessionEndsItsStreamsAndNoOthers) {
  EventHub hub;
  Recorder a1, a2, b1;
  auto a1_ended = serve_async(hub, "user:u1", a1, "s-a");
  auto a2_ended = serve_async(hub, "board:b1", a2, "s-a");
  auto b1_ended = serve_async(hub, "user:u1", b1, "s-b");
  // An unknown session id is ignored; both `"s-a"` streams end, on different channels.
  hub.close_sessions({"s-a", "s-unknown"});
  a1_ended.wait();
  a2_ended.wait();
  EXPECT_EQ(hub.open_streams(), 1u);
  EXPECT_FALSE(ended(b1_ended));
  EXPECT_EQ(hub.publish("user:u1", "notify", Json::object()), 1u);
  hub.close_all();
  b1_ended.wait();
}

TEST(EventHub, ASessionOverItsBoundLosesItsOldestStream) {
  // The second argument bounds each session to three streams.
  EventHub hub(15s, 3);
  Recorder outs[4], other;
  std::vector<std::future<void>> ends;
  for (Recorder& r : outs) ends.push_back(serve_async(hub, "user:u1", r, "s-a"));
  auto other_ended = serve_async(hub, "user:u1", other, "s-b");
  // The fourth stream of the session ended the first, and only that one.
  ends[0].wait();
  // Only session `"s-a"` is bounded: open streams are its three newest plus the one of `"s-b"`.
  for (size_t i = 1; i < ends.size(); ++i) EXPECT_FALSE(ended(ends[i])) << i;
  EXPECT_FALSE(ended(other_ended));
  EXPECT_EQ(hub.open_streams(), 4u);
  // A stream that ended frees its place: the next one ends no other.
  hub.close_streams({hub.open().front().id});
  ends[1].wait();
  Recorder fifth;
  ends.push_back(serve_async(hub, "user:u1", fifth, "s-a"));
  // With the stream closed, `"s-a"` had two streams, so the fifth brings it back to three without
  // ending `ends[2]`.
  EXPECT_FALSE(ended(ends[2]));
  EXPECT_EQ(hub.open_streams(), 4u);
  hub.close_all();
  for (auto& f : ends) f.wait();
  other_ended.wait();
}

}  // namespace
}  // namespace velora::team
