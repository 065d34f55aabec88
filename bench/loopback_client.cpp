/*
 * Runs velora-serve as a child process and talks HTTP/1.1 to it over one TCP connection. ServeRun
 * forks and execs the server on port 0, reads the listening line from its stdout to learn the port
 * and token, and on destruction sends SIGTERM and reaps it; its memory figures come from /proc.
 * KeptAliveClient builds POST or GET requests, and exchange sends each one, reads the headers and
 * a Content-Length body, and keeps leftover bytes in in_ for the next reply. A reply carrying
 * Connection: close makes it reconnect.
 */
#include "loopback_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace velora::bench {

namespace {

// Reads a kB figure such as "VmHWM:   5120 kB" and returns it in bytes, here 5,242,880; -1 when
// the file or the field is absent.
long long status_field(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1)) * 1024;
  }
  return -1;
}

}  // namespace

ServeRun::ServeRun(const std::filesystem::path& data_dir) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    // The child's stdout goes into the pipe so the parent can read its first line; 127 is the exit
    // status if exec fails.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(VELORA_SERVE_BIN, VELORA_SERVE_BIN, "--data-dir", data_dir.c_str(), "--port", "0",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  FILE* f = fdopen(out[0], "r");
  char line[512] = {0};
  // Only the first line, up to 511 bytes, is read.
  const bool got = f && fgets(line, sizeof line, f);
  if (f) fclose(f);
  const std::string first = got ? line : "";
  const std::string prefix = "velora-serve listening on http://127.0.0.1:";
  if (first.rfind(prefix, 0) != 0) throw std::runtime_error("velora-serve did not start");
  port_ = std::stoi(first.substr(prefix.size()));
  // The token is whatever follows #token= on that line, with the line ending stripped below.
  token_ = first.substr(first.find("#token=") + 7);
  while (!token_.empty() && (token_.back() == '\n' || token_.back() == '\r')) token_.pop_back();
}

ServeRun::~ServeRun() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int st = 0;
  waitpid(pid_, &st, 0);
}

long long ServeRun::peak_bytes() const { return status_field(pid_, "VmHWM"); }
long long ServeRun::resident_bytes() const { return status_field(pid_, "VmRSS"); }

KeptAliveClient::KeptAliveClient(int port, std::string token)
    : port_(port), token_(std::move(token)) {
  connect();
}

KeptAliveClient::~KeptAliveClient() {
  if (fd_ >= 0) close(fd_);
}

void KeptAliveClient::connect() {
  // Closing any previous socket lets a reconnect reuse the same object; TCP_NODELAY keeps small
  // requests from being held back by Nagle's algorithm.
  if (fd_ >= 0) close(fd_);
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    throw std::runtime_error("cannot connect");
  }
  // Bytes buffered from the old connection are dropped.
  in_.clear();
  ++connects_;
}

const std::string& KeptAliveClient::ipc(std::string_view command, std::string_view json) {
  std::string req =
      "POST /ipc/" + std::string(command) +
      " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\nX-Velora-Token: " + token_ +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) +
      "\r\n\r\n";
  req.append(json);
  return exchange(req);
}

const std::string& KeptAliveClient::get(std::string_view path, std::string_view header_lines) {
  const std::string req = "GET " + std::string(path) +
                          " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n" +
                          std::string(header_lines) + "\r\n";
  return exchange(req);
}

const std::string& KeptAliveClient::exchange(const std::string& req) {
  // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; a short send counts
  // as failure.
  if (send(fd_, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) {
    throw std::runtime_error("send failed");
  }
  auto fill = [&] {
    char chunk[256 * 1024];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) throw std::runtime_error("connection closed");
    in_.append(chunk, static_cast<size_t>(n));
  };
  size_t head_end;
  while ((head_end = in_.find("\r\n\r\n")) == std::string::npos) fill();
  const std::string head = in_.substr(0, head_end);
  if (head.rfind("HTTP/1.1 200", 0) != 0) throw std::runtime_error("status: " + head);
  const size_t cl = head.find("Content-Length: ");
  if (cl == std::string::npos) throw std::runtime_error("no length");
  // The header name is 16 characters, and the match is case-sensitive.
  const size_t length = std::stoull(head.substr(cl + 16));
  in_.erase(0, head_end + 4);
  body_.clear();
  body_.reserve(length);
  for (;;) {
    // Takes at most what the body still lacks, so bytes of a following reply stay in in_.
    const size_t take = std::min(length - body_.size(), in_.size());
    body_.append(in_, 0, take);
    in_.erase(0, take);
    if (body_.size() == length) break;
    fill();
  }
  if (head.find("Connection: close") != std::string::npos) connect();
  return body_;
}

}  // namespace velora::bench
