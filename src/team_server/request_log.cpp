/*
 * Keeps a bounded, mutex-guarded in-memory record of requests and can echo each one as a text line
 * to a stream.
 */
#include "team_server/request_log.h"

namespace velora::team {

void RequestLog::add(LogEntry e) {
  std::lock_guard lk(mu_);
  // A null stream skips the text line, but the entry still enters the ring.
  if (out_) {
    std::fprintf(out_, "%lld %s %s %d %.3fms\n", static_cast<long long>(e.start_ms),
                 e.method.c_str(), e.path.c_str(), e.status,
                 static_cast<double>(e.duration_us) / 1000.0);
    std::fflush(out_);
  }
  ring_.push_back(std::move(e));
  while (ring_.size() > keep_) ring_.pop_front();
}

Json RequestLog::recent() const {
  std::lock_guard lk(mu_);
  Json out = Json::array();
  for (const auto& e : ring_) {
    out.push_back(Json{{"start", e.start_ms},
                       {"method", e.method},
                       {"path", e.path},
                       {"status", e.status},
                       {"duration_ms", static_cast<double>(e.duration_us) / 1000.0}});
  }
  return out;
}

void RequestLog::clear() {
  std::lock_guard lk(mu_);
  ring_.clear();
}

}  // namespace velora::team
