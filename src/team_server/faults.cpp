/*
 * Holds the fault rules a test injects and matches requests against them. add and clear change the
 * rule list under a mutex, and take returns the first rule whose method and path match and uses up
 * one of its turns. hang parks a request until clear raises the generation or the time limit
 * passes. The refuse flag is an atomic that sits outside the mutex.
 */
#include "team_server/faults.h"

#include <chrono>

namespace velora::team {

namespace {

bool path_matches(const std::string& pattern, const std::string& path) {
  if (!pattern.empty() && pattern.back() == '*') {
    return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  }
  return pattern == path;
}

}  // namespace

std::optional<FaultRule> FaultRule::from_json(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  FaultRule r;
  try {
    // A missing field takes its default (method and path "*", times -1). A field of the wrong type
    // makes value() throw, and that becomes nullopt.
    r.method = j.value("method", std::string("*"));
    r.path = j.value("path", std::string("*"));
    r.status = j.value("status", 0);
    r.delay_ms = j.value("delay_ms", int64_t{0});
    r.drop = j.value("drop", std::string());
    r.hang = j.value("hang", false);
    r.times = j.value("times", int64_t{-1});
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  // drop must be empty, "before" or "after"; status must be 0 or 100 to 599; the delay must be
  // between 0 and ten minutes. A times of 0 or below is never counted down.
  if (!r.drop.empty() && r.drop != "before" && r.drop != "after") return std::nullopt;
  if (r.status != 0 && (r.status < 100 || r.status > 599)) return std::nullopt;
  if (r.delay_ms < 0 || r.delay_ms > 600'000) return std::nullopt;
  return r;
}

Json FaultRule::to_json() const {
  return Json{{"method", method}, {"path", path}, {"status", status}, {"delay_ms", delay_ms},
              {"drop", drop},     {"hang", hang}, {"times", times}};
}

void Faults::add(FaultRule rule) {
  std::lock_guard lk(mu_);
  rules_.push_back(std::move(rule));
}

void Faults::clear() {
  {
    std::lock_guard lk(mu_);
    rules_.clear();
    // Raising the generation is what releases waiting hang() calls. It changes under mu_, so a
    // hang() that has just read it cannot miss the wake.
    ++generation_;
  }
  refuse_ = false;
  cleared_.notify_all();
}

Json Faults::list() const {
  std::lock_guard lk(mu_);
  Json out = Json::array();
  for (const auto& r : rules_) out.push_back(r.to_json());
  return out;
}

std::optional<FaultRule> Faults::take(const std::string& method, const std::string& path) {
  std::lock_guard lk(mu_);
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    if ((it->method != "*" && it->method != method) || !path_matches(it->path, path)) continue;
    FaultRule hit = *it;
    // The copy is taken before the count drops. A rule with times 1 is erased on this use, and a
    // rule with -1 never changes.
    if (it->times > 0 && --it->times == 0) rules_.erase(it);
    return hit;
  }
  return std::nullopt;
}

void Faults::hang(int64_t max_ms) {
  std::unique_lock lk(mu_);
  const uint64_t gen = generation_;
  ++hanging_;
  // The predicate compares against the generation read on entry, so spurious wakeups keep waiting,
  // and only a clear() made after entry ends the wait early.
  cleared_.wait_for(lk, std::chrono::milliseconds(max_ms), [&] { return generation_ != gen; });
  --hanging_;
}

int64_t Faults::hanging() const {
  std::lock_guard lk(mu_);
  return hanging_;
}

}  // namespace velora::team
