// A company on one team server, all through one address (as behind a proxy that is not named
// to the server), or through a proxy the server trusts, each person forwarding their own
// address and the slow bodies all one attacker's: N signed-in windows, each its own person holding
// the app's three streams (its board, chat, notifications), M of them editing cells, chatting and
// commenting at a person's pace, the others reading now and then, and 64 connections that promise a
// body and send a byte a second. Reports every refusal that the run did not ask for, how long an
// edit takes to reach another window's board stream, write latency, and the server's resident
// memory and database size over time.
#include <poll.h>

#include <cstdio>
#include <random>
#include <set>

#include "../process_cpu.h"
#include "load_support.h"
#include "support/temp_app.h"

namespace velora::load {

namespace {

enum StreamKind { kBoardStream = 0, kChatStream = 1, kNoticeStream = 2 };
constexpr const char* kStreamNames[] = {"board", "chat", "notifications"};

// A person's pace, mean seconds between actions.
constexpr double kEditEvery = 3;
constexpr double kChatEvery = 20;
constexpr double kCommentEvery = 45;
constexpr double kActiveReadEvery = 15;
constexpr double kIdleReadEvery = 90;

struct Window {
  Person person;
  int team = 0;
  // The person's own address, as the proxy forwards it; empty without a proxy.
  std::string address;
};

// A person's own address as a proxy forwards it, one each: 10.0.0.1, 10.0.0.2, ...
std::string person_address(size_t w) {
  return "10." + std::to_string(w / 62500 % 256) + "." + std::to_string(w / 250 % 250) + "." +
         std::to_string(w % 250 + 1);
}

struct Team {
  SeededBoard board;
  std::string channel;
  std::vector<size_t> members;  // window numbers
};

// Matches each cell edit to the board events other windows receive for it.
class SeenEdits {
 public:
  void sent(const std::string& actor, const std::string& board, Clock::time_point at) {
    std::lock_guard lk(mu_);
    latest_[actor] = Sent{board, at, false};
  }
  void arrived(const std::string& viewer, std::string_view data, Clock::time_point at) {
    const Json e = parse_or_null(data);
    if (!e.is_object() || e.value("entity", "") != "cell") return;
    const std::string actor = e.value("actor_id", "");
    if (actor.empty() || actor == viewer) return;
    const std::string board = e.value("board_id", "");
    const int64_t seq = e.value("seq", int64_t{0});
    const std::string key = board + "#" + std::to_string(seq);
    Clock::time_point t0;
    {
      std::lock_guard lk(mu_);
      int64_t& last = last_seq_[board];
      last = std::max(last, seq);
      auto it = first_.find(key);
      if (it != first_.end()) {
        t0 = it->second;
      } else {
        auto s = latest_.find(actor);
        // Only the edit the actor sent last, seen first here; an older one's late event is
        // not matched to a newer send.
        if (s == latest_.end() || s->second.board != board || s->second.claimed) return;
        s->second.claimed = true;
        t0 = s->second.at;
        first_.emplace(key, t0);
      }
    }
    samples.add(ms_between(t0, at));
  }
  // The board's latest number heard, for a window that catches up on what it missed.
  int64_t last_seq(const std::string& board) {
    std::lock_guard lk(mu_);
    return last_seq_[board];
  }
  Samples samples;

 private:
  struct Sent {
    std::string board;
    Clock::time_point at;
    bool claimed;
  };
  std::mutex mu_;
  std::map<std::string, Sent> latest_;
  std::map<std::string, Clock::time_point> first_;
  std::map<std::string, int64_t> last_seq_;
};

// A kept-alive client that counts the connections it opens, so that a refusal can be told
// apart as one on a fresh connection or on one kept alive after an answer.
struct Link {
  explicit Link(int port) : client(kept_alive(port)) {
    client.set_socket_options([this](socket_t) { ++opened; });
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  httplib::Client client;
  long opened = 0;
};

// Refusals the run did not ask for, by status and what was asked.
class Refusals {
 public:
  // `why`: the client's account of a request that got no answer.
  void add(const std::string& what, int status, const std::string& why = "") {
    std::lock_guard lk(mu_);
    ++by_[what + " " + (status ? std::to_string(status) : "no answer (" + why + ")")];
  }
  long total() {
    std::lock_guard lk(mu_);
    long n = 0;
    for (const auto& [k, v] : by_) n += v;
    return n;
  }
  std::string text() {
    std::lock_guard lk(mu_);
    std::string out;
    for (const auto& [k, v] : by_) out += "    " + k + ": " + std::to_string(v) + "\n";
    return out;
  }

 private:
  std::mutex mu_;
  std::map<std::string, long> by_;
};

// One connection that promises a body and sends a byte a second until the server cuts it;
// then another. Counts how each ended.
struct SlowBodies {
  std::atomic<long> cut_408{0}, closed{0}, other{0};
  // `forwarded`: an X-Forwarded-For line, or empty.
  void run(int port, const std::string& forwarded, const std::atomic<bool>& stop) {
    const std::string head =
        "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nContent-Type: application/json\r\nContent-Length: "
        "100000\r\n" +
        forwarded + "\r\n{";
    while (!stop) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(static_cast<uint16_t>(port));
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
          ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) < 0) {
        ++closed;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      }
      std::string answer;
      for (bool done = false; !done && !stop;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) > 0) {
          char buf[4096];
          const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
          if (n > 0) {
            answer.append(buf, static_cast<size_t>(n));
            if (answer.find("\r\n\r\n") == std::string::npos) continue;
          }
          done = true;
        } else if (::send(fd, " ", 1, MSG_NOSIGNAL) < 0) {
          done = true;
        }
      }
      ::close(fd);
      if (stop && answer.empty()) break;
      if (answer.rfind("HTTP/1.1 408", 0) == 0) {
        ++cut_408;
      } else if (answer.empty()) {
        ++closed;
      } else {
        ++other;
      }
    }
  }
};

}  // namespace

int run_company_load(const CompanyOptions& o) {
  std::optional<testing::TempDir> temp;
  std::filesystem::path data = o.keep_dir;
  if (data.empty()) {
    temp.emplace();
    data = temp->path() / "team";
  }
  TeamServerProcess server(data, true,
                           o.through_proxy
                               ? std::vector<std::string>{"--trusted-proxy", "127.0.0.1"}
                               : std::vector<std::string>{});
  const pid_t pid = server.pid();
  const auto fixture = server.call("POST", "/__test/reset", Json{{"fixture", "team"}}).body;
  const std::string owner_token = server
                                      .call("POST", "/api/auth/login",
                                            Json{{"email", "owner@example.test"},
                                                 {"password", fixture["users"][0]["password"]}})
                                      .body.value("token", "");
  std::vector<Team> teams(static_cast<size_t>(o.boards));
  for (int t = 0; t < o.boards; ++t) {
    teams[static_cast<size_t>(t)].board =
        seed_board(server, 200, "Team " + std::to_string(t) + " plan", owner_token);
  }
  std::vector<Person> people = make_people(server, o.windows, "person");
  if (people.size() != static_cast<size_t>(o.windows) || !sign_in_all(server, people, 8)) {
    std::fprintf(stderr, "company_load: people could not be made or signed in\n");
    return 1;
  }
  std::vector<Window> windows;
  for (size_t w = 0; w < people.size(); ++w) {
    windows.push_back(Window{people[w], static_cast<int>(w % teams.size()),
                             o.through_proxy ? person_address(w) : ""});
    teams[w % teams.size()].members.push_back(w);
  }
  // Each team talks in its own group, made by its first member.
  for (size_t t = 0; t < teams.size(); ++t) {
    Json members = Json::array();
    for (size_t w : teams[t].members) members.push_back(windows[w].person.id);
    const auto r = server.call(
        "POST", "/api/chat/channels",
        Json{{"kind", "group"}, {"name", "Team " + std::to_string(t)}, {"members", members}},
        windows[teams[t].members[0]].person.token);
    teams[t].channel = r.body.value("id", "");
    if (teams[t].board.id.empty() || teams[t].channel.empty()) {
      std::fprintf(stderr, "company_load: team %zu has no board or group\n", t);
      return 1;
    }
  }
  const uintmax_t bytes_at_start = database_bytes(data);

  SeenEdits seen;
  Refusals refusals;
  std::atomic<long> chat_frames{0}, notice_frames{0};
  Streams streams(server.port(), [&](const Streams::Event& e) {
    if (e.kind == kBoardStream && e.name == "change") {
      seen.arrived(windows[static_cast<size_t>(e.window)].person.id, e.data, e.at);
    } else if (e.kind == kChatStream) {
      ++chat_frames;
    } else if (e.kind == kNoticeStream) {
      ++notice_frames;
    }
  });
  {
    // Every window opens its three streams, each with a ticket of its own; a few dozen opening
    // at a time, as windows do when people arrive (a burst of every window at once is the
    // server's restart, not a working day).
    std::atomic<size_t> next{0}, asked{0};
    std::vector<std::thread> openers;
    for (int t = 0; t < 8; ++t) {
      openers.emplace_back([&] {
        auto c = kept_alive(server.port());
        for (size_t w; (w = next++) < windows.size();) {
          httplib::Headers auth = {{"Authorization", "Bearer " + windows[w].person.token}};
          if (!windows[w].address.empty()) auth.emplace("X-Forwarded-For", windows[w].address);
          const std::string paths[] = {
              "/api/boards/" + teams[static_cast<size_t>(windows[w].team)].board.id + "/events",
              "/api/chat/events", "/api/notifications/events"};
          while (static_cast<long>(asked.load()) - static_cast<long>(streams.settled()) > 24) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          for (int k = 0; k < 3; ++k) {
            ++asked;
            auto r = c.Post("/api/streams/ticket", auth, "{}", "application/json");
            const std::string ticket =
                r && r->status == 200 ? parse_or_null(r->body).value("ticket", "") : "";
            if (ticket.empty()) refusals.add("stream ticket", r ? r->status : 0);
            if (!streams.open(static_cast<int>(w), k, paths[k] + "?ticket=" + ticket,
                              windows[w].address.empty()
                                  ? ""
                                  : "X-Forwarded-For: " + windows[w].address + "\r\n")) {
              refusals.add(std::string(kStreamNames[k]) + " stream connect", 0);
              --asked;
            }
          }
        }
      });
    }
    for (auto& t : openers) t.join();
    const auto guard = Clock::now() + std::chrono::seconds(60);
    while (streams.opened() + streams.refused() < windows.size() * 3 && Clock::now() < guard) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  std::printf(
      "company_load: %zu windows, %zu streams open (%zu refused), %d active, %d slow "
      "bodies, %d s, %s\n",
      windows.size(), streams.opened(), streams.refused(), o.active, o.slow_bodies, o.seconds,
      o.through_proxy ? ("through a trusted proxy, slow bodies from " + o.attacker).c_str()
                      : "all through one address");
  std::fflush(stdout);

  std::atomic<bool> stop{false};
  Samples write_ms, edit_ms, chat_ms, comment_ms, read_ms;
  std::atomic<long> writes{0}, reads{0};
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(o.seconds);

  SlowBodies slow;
  std::vector<std::thread> threads;
  for (int i = 0; i < o.slow_bodies; ++i) {
    threads.emplace_back([&] {
      slow.run(server.port(), o.through_proxy ? "X-Forwarded-For: " + o.attacker + "\r\n" : "",
               stop);
    });
  }
  // One request of a window: counted, timed, and any refusal kept.
  const auto ask = [&](Link& link, const std::string& what, const std::string& method,
                       const std::string& path, const Window& who, const Json& body,
                       Samples* kind) {
    httplib::Headers auth = {{"Authorization", "Bearer " + who.person.token}};
    if (!who.address.empty()) auth.emplace("X-Forwarded-For", who.address);
    const auto t0 = Clock::now();
    const long opened = link.opened;
    httplib::Client& c = link.client;
    auto r =
        method == "GET" ? c.Get(path, auth) : c.Post(path, auth, dump(body), "application/json");
    const double ms = ms_between(t0, Clock::now());
    if (!r || r->status < 200 || r->status > 299) {
      const char* on = link.opened != opened ? " on a new connection" : " on a kept-alive one";
      refusals.add(what + on, r ? r->status : 0, r ? "" : httplib::to_string(r.error()));
      return Json();
    }
    if (kind) {
      kind->add(ms);
      write_ms.add(ms);
      ++writes;
    } else {
      read_ms.add(ms);
      ++reads;
    }
    return parse_or_null(r->body);
  };
  const int active = std::min<int>(o.active, static_cast<int>(windows.size()));
  for (int w = 0; w < active; ++w) {
    threads.emplace_back([&, w] {
      const Window& me = windows[static_cast<size_t>(w)];
      const Team& team = teams[static_cast<size_t>(me.team)];
      std::mt19937_64 rng(static_cast<uint64_t>(w) * 7919 + 1);
      auto after = [&](double mean) {
        return Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(
                                  std::exponential_distribution<double>(1.0 / mean)(rng) * 1000));
      };
      Link c(server.port());
      ask(c, "board read", "GET", "/api/boards/" + team.board.id, me, nullptr, nullptr);
      Clock::time_point next_edit = after(kEditEvery), next_chat = after(kChatEvery),
                        next_comment = after(kCommentEvery), next_read = after(kActiveReadEvery);
      for (long n = 0;; ++n) {
        const auto due = std::min({next_edit, next_chat, next_comment, next_read});
        if (due >= end) break;
        std::this_thread::sleep_until(due);
        const std::string& item = team.board.items[rng() % team.board.items.size()];
        if (due == next_edit) {
          const size_t col = rng() % 3;
          const std::string column = team.board.columns[col == 0 ? 4 : col == 1 ? 3 : 0];
          const Json value = col == 0
                                 ? Json("Note " + std::to_string(n) + " by " + std::to_string(w))
                             : col == 1 ? Json(static_cast<int64_t>(rng() % 100))
                                        : Json(n % 2 ? "Done" : "Stuck");
          seen.sent(me.person.id, team.board.id, Clock::now());
          ask(c, "cell edit", "POST", "/api/boards/" + team.board.id + "/cells", me,
              Json{{"edits", {{{"item_id", item}, {"column_id", column}, {"value", value}}}}},
              &edit_ms);
          next_edit = after(kEditEvery);
        } else if (due == next_chat) {
          ask(c, "chat message", "POST", "/api/chat/channels/" + team.channel + "/messages", me,
              Json{{"body", "Update " + std::to_string(n) + " from me"}}, &chat_ms);
          next_chat = after(kChatEvery);
        } else if (due == next_comment) {
          // Every comment mentions a teammate, whose notifications stream hears of it.
          const size_t other = team.members[rng() % team.members.size()];
          ask(c, "comment", "POST", "/api/items/" + item + "/comments", me,
              Json{{"body", "Looked at this " + std::to_string(n)},
                   {"mentions", {windows[other].person.id}}},
              &comment_ms);
          next_comment = after(kCommentEvery);
        } else {
          ask(c, "notifications read", "GET", "/api/notifications", me, nullptr, nullptr);
          next_read = after(kActiveReadEvery);
        }
      }
    });
  }
  // The other windows read now and then (their notifications, their board's changes), through
  // a few kept-alive connections as a proxy would pool them.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937_64 rng(static_cast<uint64_t>(t) + 99);
      Link c(server.port());
      const size_t idle = windows.size() - static_cast<size_t>(active);
      const double each = kIdleReadEvery / static_cast<double>(std::max<size_t>(1, idle / 8));
      while (true) {
        const auto due =
            Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(
                               std::exponential_distribution<double>(1.0 / each)(rng) * 1000));
        if (due >= end || idle == 0) break;
        std::this_thread::sleep_until(due);
        const Window& me = windows[static_cast<size_t>(active) + rng() % idle];
        if (rng() % 2) {
          ask(c, "notifications read", "GET", "/api/notifications", me, nullptr, nullptr);
        } else {
          // As a window that missed its last few events.
          const std::string& board = teams[static_cast<size_t>(me.team)].board.id;
          const int64_t since = std::max<int64_t>(1, seen.last_seq(board) - 5);
          ask(c, "changes read", "GET",
              "/api/boards/" + board + "/changes?since=" + std::to_string(since), me, nullptr,
              nullptr);
        }
      }
    });
  }

  // Memory and the database's size over time.
  struct Point {
    double s;
    Resident rss;
    uintmax_t db;
    long writes;
  };
  std::vector<Point> curve;
  const auto sample = [&] {
    curve.push_back(Point{ms_between(start, Clock::now()) / 1000.0, resident(pid),
                          database_bytes(data), writes.load()});
    const Point& p = curve.back();
    std::printf(
        "  %6.0f s  resident %7.1f MB (own allocations %6.1f MB)  team.db %7.2f MB  writes %ld\n",
        p.s, static_cast<double>(p.rss.all_kb) / 1024.0,
        static_cast<double>(p.rss.anon_kb) / 1024.0, static_cast<double>(p.db) / 1e6, p.writes);
    std::fflush(stdout);
  };
  const double cpu_before = bench::process_cpu_ms(pid);
  sample();
  for (auto next = start + std::chrono::seconds(o.sample_seconds); next < end;
       next += std::chrono::seconds(o.sample_seconds)) {
    std::this_thread::sleep_until(next);
    sample();
  }
  std::this_thread::sleep_until(end);
  stop = true;
  for (auto& t : threads) t.join();
  const double cpu = bench::process_cpu_ms(pid) - cpu_before;
  sample();
  // Events still on their way are let in before the count.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const size_t open_at_end = streams.opened() - streams.ended();
  streams.stop();

  // After the first minute: the least and most resident memory, all and own allocations.
  Resident low{}, high{};
  for (const Point& p : curve) {
    if (p.s < 60) continue;
    low.all_kb = low.all_kb ? std::min(low.all_kb, p.rss.all_kb) : p.rss.all_kb;
    low.anon_kb = low.anon_kb ? std::min(low.anon_kb, p.rss.anon_kb) : p.rss.anon_kb;
    high.all_kb = std::max(high.all_kb, p.rss.all_kb);
    high.anon_kb = std::max(high.anon_kb, p.rss.anon_kb);
  }
  std::printf(
      "company_load results:\n  refused (not asked for): %ld\n%s"
      "  streams: %zu opened, %zu refused (by status: %s), %zu ended by the server, %zu open at "
      "the end\n"
      "  stream frames: %zu (chat %ld, notifications %ld)\n"
      "  edit seen by another window  %s\n"
      "  writes %ld (%.1f a second)    %s\n    cell edits   %s\n    chat         %s\n"
      "    comments     %s\n  reads %ld    %s\n"
      "  slow bodies: %ld cut with 408, %ld closed without an answer, %ld other answers\n"
      "  server CPU %.1f s over the run; resident after the first minute %.1f-%.1f MB, of "
      "which its own allocations %.1f-%.1f MB\n"
      "  team.db %.2f MB at the start of the run, %.2f MB at its end\n",
      refusals.total(), refusals.text().c_str(), streams.opened(), streams.refused(),
      streams.refusals().c_str(), streams.ended(), open_at_end, streams.frames(),
      chat_frames.load(), notice_frames.load(), seen.samples.summary().c_str(), writes.load(),
      static_cast<double>(writes.load()) / o.seconds, write_ms.summary().c_str(),
      edit_ms.summary().c_str(), chat_ms.summary().c_str(), comment_ms.summary().c_str(),
      reads.load(), read_ms.summary().c_str(), slow.cut_408.load(), slow.closed.load(),
      slow.other.load(), cpu / 1000.0, static_cast<double>(low.all_kb) / 1024.0,
      static_cast<double>(high.all_kb) / 1024.0, static_cast<double>(low.anon_kb) / 1024.0,
      static_cast<double>(high.anon_kb) / 1024.0, static_cast<double>(bytes_at_start) / 1e6,
      static_cast<double>(curve.back().db) / 1e6);
  return refusals.total() == 0 && streams.refused() == 0 ? 0 : 1;
}

}  // namespace velora::load
