#include "team_server/event_hub.h"

namespace velora::team {

namespace {

// One frame: the name on its own line, the data compact JSON (which has no line breaks).
std::string frame(const std::string& event, const Json& data) {
  std::string name;
  for (char ch : event) {
    if (ch != '\r' && ch != '\n') name += ch;
  }
  return "event: " + name + "\ndata: " + dump(data) + "\n\n";
}

}  // namespace

size_t EventHub::publish(const std::string& channel, const std::string& event, const Json& data) {
  const std::string f = frame(event, data);
  size_t reached = 0;
  {
    std::lock_guard lk(mu_);
    auto [from, to] = subs_.equal_range(channel);
    for (auto it = from; it != to; ++it) {
      it->second->frames.push_back(f);
      ++reached;
    }
  }
  cv_.notify_all();
  return reached;
}

uint64_t EventHub::mark() const {
  std::lock_guard lk(mu_);
  return closings_;
}

void EventHub::serve(const std::string& channel, http::StreamWriter& out,
                     std::optional<uint64_t> admitted_at) {
  auto sub = std::make_shared<Subscriber>();
  std::multimap<std::string, std::shared_ptr<Subscriber>>::iterator at;
  bool admitted = true;
  {
    std::lock_guard lk(mu_);
    at = subs_.emplace(channel, sub);
    admitted = !admitted_at || *admitted_at == closings_;
  }
  // The first bytes tell the client the stream is open.
  bool alive = admitted && out.write(": open\n\n");
  std::unique_lock lk(mu_);
  while (alive && !sub->closed) {
    if (sub->frames.empty()) {
      if (!cv_.wait_for(lk, keep_alive_, [&] { return !sub->frames.empty() || sub->closed; })) {
        lk.unlock();
        alive = out.write(": keep-alive\n\n");
        lk.lock();
      }
      continue;
    }
    std::string f = std::move(sub->frames.front());
    sub->frames.pop_front();
    lk.unlock();
    alive = out.write(f);
    lk.lock();
  }
  subs_.erase(at);
}

void EventHub::close_all() { close_channels(""); }

void EventHub::close_channels(std::string_view prefix) {
  {
    std::lock_guard lk(mu_);
    ++closings_;
    for (auto& [channel, sub] : subs_) {
      if (std::string_view(channel).substr(0, prefix.size()) == prefix) sub->closed = true;
    }
  }
  cv_.notify_all();
}

size_t EventHub::open_streams() const {
  std::lock_guard lk(mu_);
  return subs_.size();
}

}  // namespace velora::team
