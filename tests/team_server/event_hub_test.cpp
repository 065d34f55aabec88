// The event hub in process: closing streams by channel prefix, and a stream admitted before a
// closing that it missed.
#include "team_server/event_hub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace velora::team {
namespace {

using namespace std::chrono_literals;

class Recorder : public http::StreamWriter {
 public:
  bool write(std::string_view chunk) override {
    std::lock_guard lk(mu_);
    text_ += chunk;
    return true;
  }
  std::string text() {
    std::lock_guard lk(mu_);
    return text_;
  }

 private:
  std::mutex mu_;
  std::string text_;
};

// Serves `channel` on a thread; the future is ready once the stream has ended.
std::future<void> serve_async(EventHub& hub, const std::string& channel, Recorder& out) {
  auto ended = std::async(std::launch::async, [&hub, channel, &out] { hub.serve(channel, out); });
  while (hub.open_streams() == 0 || out.text().empty()) std::this_thread::sleep_for(1ms);
  return ended;
}

TEST(EventHub, ClosingAPrefixEndsOnlyTheStreamsUnderIt) {
  EventHub hub;
  Recorder chat, board;
  auto chat_ended = serve_async(hub, "chat:u1", chat);
  auto board_ended = serve_async(hub, "board:b1", board);

  hub.close_channels("chat:");
  EXPECT_EQ(chat_ended.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(board_ended.wait_for(50ms), std::future_status::timeout);
  // The other stream still carries its events.
  EXPECT_EQ(hub.publish("board:b1", "change", Json{{"n", 1}}), 1u);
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
  const uint64_t stale = hub.mark();
  hub.close_channels("chat:");
  Recorder late;
  auto late_ended = std::async(std::launch::async, [&] { hub.serve("chat:u1", late, stale); });
  const bool ended_at_once = late_ended.wait_for(5s) == std::future_status::ready;
  if (!ended_at_once) hub.close_all();
  EXPECT_TRUE(ended_at_once);
  EXPECT_EQ(late.text(), "");

  // Admitted after the closing, it stays open until the next one.
  const uint64_t fresh = hub.mark();
  Recorder current;
  auto ended = std::async(std::launch::async, [&] { hub.serve("chat:u1", current, fresh); });
  while (current.text().empty()) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(ended.wait_for(50ms), std::future_status::timeout);
  hub.close_channels("chat:");
  EXPECT_EQ(ended.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(hub.open_streams(), 0u);
}

}  // namespace
}  // namespace velora::team
