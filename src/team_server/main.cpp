// velora-team-server: a small team server for one computer or a local network.
//   velora-team-server --data-dir DIR [--port N] [--listen ADDR] [--trusted-proxy ADDR]...
//                      [--test-hooks [--body-grace-ms N] [--body-behind-ms N]]
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "core/error.h"
#include "team_server/server.h"

namespace {

int usage() {
  std::fprintf(
      stderr,
      "usage: velora-team-server --data-dir DIR [--port N] [--listen ADDR] "
      "[--trusted-proxy ADDR]... [--test-hooks [--body-grace-ms N] [--body-behind-ms N]]\n");
  return 2;
}

// A whole number from `lo` to `hi`, or nothing.
std::optional<int64_t> number_in(const char* text, int64_t lo, int64_t hi) {
  try {
    const int64_t n = std::stoll(text);
    if (n >= lo && n <= hi) return n;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  velora::team::Options opts;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--data-dir" && has_value) {
      opts.data_dir = argv[++i];
    } else if (a == "--port" && has_value) {
      const auto port = number_in(argv[++i], 0, 65535);
      if (!port) return usage();
      opts.port = static_cast<int>(*port);
    } else if (a == "--listen" && has_value) {
      opts.listen = argv[++i];
    } else if (a == "--trusted-proxy" && has_value) {
      const std::string address = velora::http::normal_address(argv[++i]);
      if (address.empty()) return usage();
      opts.trusted_proxies.push_back(address);
    } else if ((a == "--body-grace-ms" || a == "--body-behind-ms") && has_value) {
      const auto ms = number_in(argv[++i], 1, 60'000);
      if (!ms) return usage();
      (a == "--body-grace-ms" ? opts.body_grace_ms : opts.body_behind_ms) = *ms;
    } else if (a == "--test-hooks") {
      opts.test_hooks = true;
    } else {
      return usage();
    }
  }
  if (opts.data_dir.empty()) return usage();
  // Knobs for tests alone.
  if ((opts.body_grace_ms > 0 || opts.body_behind_ms > 0) && !opts.test_hooks) return usage();

  // Each connection and event stream holds a descriptor: take all the system allows.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  // Signals are taken by one thread alone, which stops the server.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<velora::team::TeamServer> server;
  try {
    server = std::make_unique<velora::team::TeamServer>(opts);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velora-team-server: cannot open %s: %s\n", opts.data_dir.c_str(),
                 e.what());
    return 1;
  }
  const int port = server->bind();
  if (port <= 0) {
    std::fprintf(stderr, "velora-team-server: cannot listen on %s:%d\n", opts.listen.c_str(),
                 opts.port);
    return 1;
  }
  std::printf("velora-team-server listening on http://%s:%d/\n", opts.listen.c_str(), port);
  std::fflush(stdout);

  std::thread signals([&] {
    int sig = 0;
    sigwait(&sigs, &sig);
    server->stop();
  });
  server->run();
  server->stop();
  pthread_kill(signals.native_handle(), SIGTERM);
  signals.join();
  return 0;
}
