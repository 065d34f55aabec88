#pragma once
// velora-serve started on a data folder, and a bare HTTP/1.1 client on one kept-alive
// connection to it, for timing the loopback host against the dispatcher in process.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace velora::bench {

class ServeRun {
 public:
  explicit ServeRun(const std::filesystem::path& data_dir);
  ~ServeRun();
  ServeRun(const ServeRun&) = delete;
  ServeRun& operator=(const ServeRun&) = delete;

  int port() const { return port_; }
  const std::string& token() const { return token_; }
  pid_t pid() const { return pid_; }
  // The process's peak and current resident memory in bytes, from /proc.
  long long peak_bytes() const;
  long long resident_bytes() const;

 private:
  pid_t pid_ = 0;
  int port_ = 0;
  std::string token_;
};

class KeptAliveClient {
 public:
  KeptAliveClient(int port, std::string token);
  ~KeptAliveClient();
  KeptAliveClient(const KeptAliveClient&) = delete;
  KeptAliveClient& operator=(const KeptAliveClient&) = delete;

  // POST /ipc/<command> with the JSON text; answers the whole reply body. Throws when the
  // connection fails or the status is not 200.
  const std::string& ipc(std::string_view command, std::string_view json);
  // GET `path` with extra header lines (each ending "\r\n"), read the same way, so that
  // another server's answer is timed with the same client.
  const std::string& get(std::string_view path, std::string_view header_lines);
  // Connections opened so far: 1 when every request kept the first.
  int connects() const { return connects_; }

 private:
  void connect();
  const std::string& exchange(const std::string& request);
  int port_;
  std::string token_;
  int fd_ = -1;
  int connects_ = 0;
  std::string in_;
  std::string body_;
};

}  // namespace velora::bench
