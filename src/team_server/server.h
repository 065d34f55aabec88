#pragma once
// The team server: the routes behind the loopback host's HTTP layer, with the checks every
// request passes first (host, size, fault rules, CORS) and the request log after.
#include <memory>
#include <optional>

#include "host/serve/http_server.h"
#include "team_server/origins.h"
#include "team_server/repeater.h"
#include "team_server/router.h"
#include "team_server/team.h"

namespace velora::team {

inline constexpr size_t kMaxBody = 16 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kSweepPause = std::chrono::seconds(60);
inline constexpr std::chrono::milliseconds kBackupLookPause = std::chrono::seconds(30);

class TeamServer {
 public:
  // Opens the database; throws velora::Error.
  explicit TeamServer(Options opts);
  ~TeamServer();
  // Binds the address; answers the port, or -1.
  int bind();
  void run();
  void stop();
  Team& team() { return team_; }

 private:
  bool admit(const http::Request& req, http::Response& res);
  void handle(http::Request& req, http::Response& res);
  // Answers a request that reached the routes: a kept answer, or the route's.
  void answer(const http::Request& req, http::Response& res);

  Team team_;
  Router router_;
  std::unique_ptr<http::Server> http_;
  int port_ = -1;
  std::optional<HostCheck> hosts_;
  std::unique_ptr<Repeater> sweeper_;
  std::unique_ptr<Repeater> backups_;
};

}  // namespace velora::team
