#pragma once
// A mail server for tests on 127.0.0.1: it speaks just enough SMTP to take messages and keeps
// each one with the whole conversation.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velora::testing {

// A socket listening on 127.0.0.1 at a port the system picks; `port` is set to it.
inline int listen_on_loopback(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  listen(fd, 8);
  return fd;
}

struct CaughtMail {
  std::string from;  // MAIL FROM argument
  std::vector<std::string> to;
  std::string data;  // headers and body as sent, without the final "."
};

class SmtpCatcher {
 public:
  // `advertise_auth`: offers AUTH PLAIN in its greeting, so a client with credentials would use it.
  explicit SmtpCatcher(bool advertise_auth = false) : auth_(advertise_auth) {
    fd_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~SmtpCatcher() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  SmtpCatcher(const SmtpCatcher&) = delete;
  SmtpCatcher& operator=(const SmtpCatcher&) = delete;

  int port() const { return port_; }

  // Waits up to five seconds for at least `n` messages; answers those there are.
  std::vector<CaughtMail> wait_for(size_t n) {
    std::unique_lock lk(mu_);
    cv_.wait_for(lk, std::chrono::seconds(5), [&] { return mails_.size() >= n; });
    return mails_;
  }
  // Everything the clients sent, every session.
  std::string transcript() {
    std::lock_guard lk(mu_);
    return transcript_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const int c = accept(fd_, nullptr, nullptr);
      if (c >= 0) session(c);
    }
  }

  void say(int c, const std::string& line) { send(c, line.data(), line.size(), MSG_NOSIGNAL); }

  // The next CR LF line, or false when the client went away.
  bool read_line(int c, std::string& buf, std::string& line) {
    for (;;) {
      const size_t end = buf.find("\r\n");
      if (end != std::string::npos) {
        line = buf.substr(0, end);
        buf.erase(0, end + 2);
        std::lock_guard lk(mu_);
        transcript_ += line + "\n";
        return true;
      }
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) return false;
      char chunk[4096];
      const ssize_t n = recv(c, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buf.append(chunk, static_cast<size_t>(n));
    }
  }

  void session(int c) {
    say(c, "220 catcher ready\r\n");
    std::string buf, line;
    CaughtMail mail;
    while (read_line(c, buf, line)) {
      const std::string verb = line.substr(0, 4);
      if (verb == "EHLO" || verb == "HELO") {
        say(c, auth_ ? "250-catcher\r\n250 AUTH PLAIN\r\n" : "250 catcher\r\n");
      } else if (verb == "MAIL") {
        mail = CaughtMail{};
        mail.from = line.substr(line.find(':') + 1);
        say(c, "250 ok\r\n");
      } else if (verb == "RCPT") {
        mail.to.push_back(line.substr(line.find(':') + 1));
        say(c, "250 ok\r\n");
      } else if (verb == "DATA") {
        say(c, "354 go on\r\n");
        while (read_line(c, buf, line) && line != ".") mail.data += line + "\r\n";
        {
          std::lock_guard lk(mu_);
          mails_.push_back(mail);
        }
        cv_.notify_all();
        say(c, "250 queued\r\n");
      } else if (verb == "AUTH") {
        say(c, "235 ok\r\n");
      } else if (verb == "QUIT") {
        say(c, "221 bye\r\n");
        break;
      } else {
        say(c, "250 ok\r\n");
      }
    }
    close(c);
  }

  const bool auth_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<CaughtMail> mails_;
  std::string transcript_;
};

}  // namespace velora::testing
