// The team server's CPU per board write beside 0 to 1,000 idle event streams of other people
// (their chat and notifications, as their open windows hold them): the same one-cell edits on
// a small board, timed as the server process's own CPU time (user + system, from /proc) over
// 3,000 edits on one kept-alive connection. An event should cost only the streams it is for.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "process_cpu.h"
#include "smoke.h"
#include "support/temp_app.h"
#include "team_server/team_server_process.h"

namespace velora::bench {
namespace {

// Opens a stream on a socket of its own and waits for its first frame; -1 when it was refused.
int open_stream(int port, const std::string& path) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string req =
      "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  std::string got;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size())) {
    char buf[1024];
    while (got.find(": open") == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 10'000) <= 0) break;
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
  }
  if (!got.starts_with("HTTP/1.1 200") || got.find(": open") == std::string::npos) {
    close(fd);
    return -1;
  }
  return fd;
}

void BM_TeamWriteIdleStreams(benchmark::State& state) {
  const auto idle = static_cast<int>(state.range(0));
  constexpr int kWrites = 3000;
  constexpr int kStreamsEach = 10;  // under a session's bound
  testing::TempDir dir;
  testing::TeamServerProcess server(dir.path() / "team");
  const auto users = server.call("POST", "/__test/reset", Json{{"fixture", "team"}}).body;
  const auto seeded = server.call("POST", "/__test/seed-board", Json{{"items", 100}});
  const std::string board = seeded.body.value("id", "");
  const std::string column = seeded.body["columns"][1];
  const std::string token =
      server
          .call("POST", "/api/auth/login",
                Json{{"email", "owner@example.test"}, {"password", users["users"][0]["password"]}})
          .body.value("token", "");
  const std::string item =
      server.call("GET", "/api/boards/" + board, nullptr, token).body["items"][0]["id"];

  // Other people, each signed in once, each session holding up to ten streams.
  Json people = Json::array();
  for (int i = 0; i * kStreamsEach < idle; ++i) {
    people.push_back(Json{{"email", "idle" + std::to_string(i) + "@example.test"}});
  }
  const auto made = server.call("POST", "/__test/users", Json{{"users", people}});
  std::vector<int> streams;
  for (const Json& u : made.body.value("users", Json::array())) {
    const std::string t = server
                              .call("POST", "/api/auth/login",
                                    Json{{"email", u["email"]}, {"password", u["password"]}})
                              .body.value("token", "");
    for (int k = 0; k < kStreamsEach && static_cast<int>(streams.size()) < idle; ++k) {
      const auto ticket = server.call("POST", "/api/streams/ticket", Json::object(), t);
      const std::string path = k % 2 ? "/api/chat/events" : "/api/notifications/events";
      const int fd =
          open_stream(server.port(), path + "?ticket=" + ticket.body.value("ticket", ""));
      if (fd < 0) break;
      streams.push_back(fd);
    }
  }
  const auto close_streams = [&] {
    for (int fd : streams) close(fd);
  };
  if (static_cast<int>(streams.size()) != idle || board.empty() || token.empty()) {
    close_streams();
    state.SkipWithError("set-up failed");
    return;
  }

  httplib::Client c("127.0.0.1", server.port());
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
  const std::string path = "/api/boards/" + board + "/cells";
  const auto edit = [&](int n) {
    const Json body{
        {"edits",
         {{{"item_id", item}, {"column_id", column}, {"value", "v" + std::to_string(n)}}}}};
    auto r = c.Post(path, auth, dump(body), "application/json");
    return r && r->status == 200;
  };
  const int writes = sized(kWrites);
  for (int i = 0; i < sized(300); ++i) {
    if (!edit(-i)) {
      close_streams();
      state.SkipWithError("edit failed");
      return;
    }
  }
  double per_write = 0;
  for (auto _ : state) {
    const double before = process_cpu_ms(server.pid());
    for (int i = 0; i < writes; ++i) {
      if (!edit(i)) {
        close_streams();
        state.SkipWithError("edit failed");
        return;
      }
    }
    per_write = (process_cpu_ms(server.pid()) - before) / writes;
  }
  close_streams();
  state.counters["idle_streams"] = idle;
  state.counters["server_cpu_us_per_write"] = per_write * 1000.0;
}
BENCHMARK(BM_TeamWriteIdleStreams)
    ->Arg(0)
    ->Arg(sized(100))
    ->Arg(sized(1000))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velora::bench
