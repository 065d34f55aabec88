#pragma once
// What the server notes of each request: start time, method, path without its query (stream
// tokens ride in it), status and duration. Never a header or a body. Written to a stream
// (standard error) and kept in a ring for the control API.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

#include "core/json.h"

namespace velora::team {

struct LogEntry {
  int64_t start_ms = 0;
  std::string method;
  std::string path;
  int status = 0;
  int64_t duration_us = 0;
};

class RequestLog {
 public:
  explicit RequestLog(std::FILE* out, size_t keep = 2000) : out_(out), keep_(keep) {}
  void add(LogEntry e);
  Json recent() const;
  void clear();

 private:
  std::FILE* out_;
  const size_t keep_;
  mutable std::mutex mu_;
  std::deque<LogEntry> ring_;
};

}  // namespace velora::team
