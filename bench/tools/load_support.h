#pragma once
// What the team server's load runs share: people made through the control API and signed in,
// latency samples, the server process's memory and CPU from /proc, and event streams followed
// on raw sockets by one thread (a window's three streams would otherwise cost three threads).
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "team_server/team_server_process.h"

namespace velora::load {

using Clock = std::chrono::steady_clock;
using testing::TeamServerProcess;

inline double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Latencies in ms from many threads.
class Samples {
 public:
  void add(double ms) {
    std::lock_guard lk(mu_);
    v_.push_back(ms);
  }
  void add_all(const std::vector<double>& ms) {
    std::lock_guard lk(mu_);
    v_.insert(v_.end(), ms.begin(), ms.end());
  }
  size_t count() const {
    std::lock_guard lk(mu_);
    return v_.size();
  }
  // The q-quantile, or 0 with no samples.
  double quantile(double q) const;
  // "n, p50 x ms, p95 y ms, p99 z ms, max w ms"
  std::string summary() const;

 private:
  mutable std::mutex mu_;
  mutable std::vector<double> v_;
};

// From /proc: the process's resident memory in KB (all, and the part of it that is the
// process's own allocations rather than mapped files such as the database).
struct Resident {
  long all_kb = 0;
  long anon_kb = 0;
};
Resident resident(pid_t pid);
// The database's bytes on disk: the file and its write-ahead log.
uintmax_t database_bytes(const std::filesystem::path& data_dir);

// A kept-alive client with Nagle's delay off, as the app's connection behaves.
httplib::Client kept_alive(int port);

struct Person {
  std::string id, email, password, token;
};

// `n` editors made through the control API (cheaply hashed passwords), named `prefix` 0..n-1.
std::vector<Person> make_people(const TeamServerProcess& server, int n, const std::string& prefix);
// Signs each person in on `threads` threads; false when any sign-in failed.
bool sign_in_all(const TeamServerProcess& server, std::vector<Person>& people, int threads);

// A board seeded through the control API.
struct SeededBoard {
  std::string id;
  std::vector<std::string> columns, items;
};
SeededBoard seed_board(const TeamServerProcess& server, int items, const std::string& name,
                       const std::string& owner_token);

// Event streams on raw sockets, all read by one thread; each frame is handed to `on_event`
// on that thread.
class Streams {
 public:
  struct Event {
    int window;
    int kind;  // the caller's own number for the stream (board, chat, notifications)
    std::string_view name;
    std::string_view data;
    Clock::time_point at;
  };
  using OnEvent = std::function<void(const Event&)>;

  Streams(int port, OnEvent on_event);
  ~Streams();
  Streams(const Streams&) = delete;
  Streams& operator=(const Streams&) = delete;

  // Opens `path` (with its ticket), with `extra_headers` (whole lines) in its head; false when
  // the connection could not be made.
  bool open(int window, int kind, const std::string& path, const std::string& extra_headers = "");
  // Streams whose ": open" came; answered with another status; ended by the server after
  // opening; lost to a broken connection.
  size_t opened() const { return opened_; }
  size_t refused() const { return refused_; }
  size_t ended() const { return ended_; }
  size_t frames() const { return frames_; }
  // Opened or refused so far.
  size_t settled() const { return opened_ + refused_; }
  // The refusals by status (0: closed without an answer), as "503: 2, 0: 1".
  std::string refusals();
  void stop();

 private:
  struct Stream;
  void run();
  void take(Stream& s, const char* data, size_t len);
  void refused(int status);

  int port_;
  OnEvent on_event_;
  int epoll_ = -1;
  std::mutex mu_;
  std::map<int, std::unique_ptr<Stream>> streams_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> opened_{0}, refused_{0}, ended_{0}, frames_{0};
  std::mutex refusals_mu_;
  std::map<int, size_t> refusals_;
  std::thread thread_;
};

// The three load runs; each prints its figures and answers the process's exit code.
int run_sign_in_load(int seconds);
int run_board_load(int people, int seconds);
struct CompanyOptions {
  int windows = 500;
  int active = 50;
  int seconds = 600;
  int slow_bodies = 64;
  int boards = 10;
  int sample_seconds = 10;
  std::filesystem::path keep_dir;  // where the data folder goes; a temporary one when empty
  // Through a proxy the server trusts (`--trusted-proxy 127.0.0.1`): every request of a window
  // forwards its person's own address, the slow bodies all forward `attacker`'s.
  bool through_proxy = false;
  std::string attacker = "203.0.113.66";
};
int run_company_load(const CompanyOptions& o);

}  // namespace velora::load
