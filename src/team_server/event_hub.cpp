/*
 * Fans events out to long-lived event streams. publish and publish_by build each frame once per
 * variant, and deliver queues it on every subscriber of the channel under one mutex, waking only
 * that subscriber's own condition variable. serve registers a subscriber and then loops on the
 * connection's thread, writing queued frames or a keep-alive comment with the lock released during
 * each write, and it unregisters the subscriber when the loop ends. The close calls mark
 * subscribers closed and raise closings_, which serve compares with an earlier mark() to refuse a
 * stream admitted across a closing. Subscribers are indexed by channel, by id in opening order,
 * and by session, and each session's list is kept within per_session_.
 */
#include "team_server/event_hub.h"

#include <algorithm>

namespace velora::team {

namespace {

// One frame: the name on its own line, the data compact JSON (which has no line breaks).
std::string frame(const std::string& event, const Json& data) {
  // Line breaks are dropped from the name so that it cannot end the event line early or start
  // another field: "a\nb" is sent as "ab".
  std::string name;
  for (char ch : event) {
    if (ch != '\r' && ch != '\n') name += ch;
  }
  return "event: " + name + "\ndata: " + dump(data) + "\n\n";
}

}  // namespace

// Every wake is counted for wakeups(); callers hold mu_, and notify_one is enough because only
// this subscriber's serve loop waits on its cv.
void EventHub::wake(Subscriber& s) {
  ++wakeups_;
  s.cv.notify_one();
}

// A subscriber that is already closed is neither woken nor counted again, so repeated closings are
// harmless.
void EventHub::end(Subscriber& s) {
  if (s.closed) return;
  s.closed = true;
  wake(s);
}

// Ids start at 1 and only grow, so by_id_, an ordered map, lists streams oldest first.
void EventHub::admit(const Sub& sub) {
  sub->id = next_id_++;
  by_channel_[sub->channel].push_back(sub);
  by_id_.emplace(sub->id, sub);
  if (sub->owner.session_id.empty()) return;
  std::deque<uint64_t>& mine = by_session_[sub->owner.session_id];
  mine.push_back(sub->id);
  // Over the bound, the session's oldest streams end.
  for (size_t over = mine.size() > per_session_ ? mine.size() - per_session_ : 0; over > 0;
       --over) {
    // With per_session_ 12, a 13th stream gives over 1, so only the front id (the oldest) is
    // popped and ended, while the new stream sits at the back. Ended streams stay in by_id_ until
    // their own serve loop calls forget.
    auto it = by_id_.find(mine.front());
    mine.pop_front();
    if (it != by_id_.end()) end(*it->second);
  }
}

// This undoes admit while serve holds mu_. An id already popped by the per-session bound is not
// found in the deque. Empty buckets are erased so that the maps keep no dead channel or session
// keys.
void EventHub::forget(const Sub& sub) {
  auto ch = by_channel_.find(sub->channel);
  if (ch != by_channel_.end()) {
    std::erase(ch->second, sub);
    if (ch->second.empty()) by_channel_.erase(ch);
  }
  by_id_.erase(sub->id);
  if (sub->owner.session_id.empty()) return;
  auto se = by_session_.find(sub->owner.session_id);
  if (se == by_session_.end()) return;
  std::erase(se->second, sub->id);
  if (se->second.empty()) by_session_.erase(se);
}

// The count returned covers every subscriber on the channel, including closed ones that have not
// yet called forget. An empty actor_session gives `theirs` to every stream.
size_t EventHub::deliver(const std::string& channel, const std::string& own,
                         const std::string& theirs, const std::string& actor_session) {
  std::lock_guard lk(mu_);
  auto it = by_channel_.find(channel);
  if (it == by_channel_.end()) return 0;
  for (const Sub& s : it->second) {
    const bool is_own = !actor_session.empty() && s->owner.session_id == actor_session;
    s->frames.push_back(is_own ? own : theirs);
    wake(*s);
  }
  return it->second.size();
}

size_t EventHub::publish(const std::string& channel, const std::string& event, const Json& data) {
  const std::string f = frame(event, data);
  // Both variants are the same frame, and the empty actor matches no stream.
  return deliver(channel, f, f, "");
}

size_t EventHub::publish_by(const std::string& channel, const std::string& event, const Json& data,
                            const std::string& actor_session) {
  // The data is copied twice so that each variant carries its own flag: the actor session's
  // streams get "actor_is_me": true and all others false.
  Json own = data;
  own["actor_is_me"] = true;
  Json other = data;
  other["actor_is_me"] = false;
  return deliver(channel, frame(event, own), frame(event, other), actor_session);
}

uint64_t EventHub::mark() const {
  std::lock_guard lk(mu_);
  return closings_;
}

void EventHub::serve(const std::string& channel, http::StreamWriter& out, StreamOwner owner,
                     std::optional<uint64_t> admitted_at) {
  auto sub = std::make_shared<Subscriber>();
  sub->channel = channel;
  sub->owner = std::move(owner);
  bool admitted = true;
  {
    std::lock_guard lk(mu_);
    admit(sub);
    // Admission happens under the lock first, so any closing after this point reaches the
    // subscriber. If closings_ has moved since admitted_at (the caller's mark()), a closing came
    // in between, and the stream is refused without any bytes written but is still forgotten
    // below.
    admitted = !admitted_at || *admitted_at == closings_;
  }
  // The first bytes tell the client the stream is open.
  bool alive = admitted && out.write(": open\n\n");
  // The lock is held while waiting and released around every write, so a slow client never holds
  // up publishers or closers.
  std::unique_lock lk(mu_);
  while (alive && !sub->closed) {
    if (sub->frames.empty()) {
      // wait_for returns false only when it times out with no frame and no closing. A keep-alive
      // comment is then written, and if that write fails the loop ends like any other failed
      // write.
      if (!sub->cv.wait_for(lk, keep_alive_, [&] { return !sub->frames.empty() || sub->closed; })) {
        lk.unlock();
        alive = out.write(": keep-alive\n\n");
        lk.lock();
      }
      continue;
    }
    // Because the loop tests closed before it drains, frames still queued when a closing arrives
    // are never sent.
    std::string f = std::move(sub->frames.front());
    sub->frames.pop_front();
    lk.unlock();
    // A client that has gone fails this write, and its stream ends here.
    alive = out.write(f);
    lk.lock();
  }
  // This runs with the lock held on every way out, including refusal.
  forget(sub);
}

void EventHub::close_all() { close_channels(""); }

// An empty prefix matches every channel, which is how close_all works. The counter rises even when
// nothing matches, so it still defeats any pending mark().
void EventHub::close_channels(std::string_view prefix) {
  std::lock_guard lk(mu_);
  ++closings_;
  for (auto& [channel, subs] : by_channel_) {
    if (std::string_view(channel).substr(0, prefix.size()) != prefix) continue;
    for (const Sub& s : subs) end(*s);
  }
}

void EventHub::close_sessions(const std::vector<std::string>& session_ids) {
  std::lock_guard lk(mu_);
  ++closings_;
  for (const std::string& id : session_ids) {
    auto se = by_session_.find(id);
    // Session ids with no open streams are skipped.
    if (se == by_session_.end()) continue;
    for (uint64_t stream : se->second) {
      auto it = by_id_.find(stream);
      if (it != by_id_.end()) end(*it->second);
    }
  }
}

void EventHub::close_streams(const std::vector<uint64_t>& ids) {
  std::lock_guard lk(mu_);
  ++closings_;
  for (uint64_t id : ids) {
    auto it = by_id_.find(id);
    if (it != by_id_.end()) end(*it->second);
  }
}

// Closed subscribers still waiting for forget are left out here, while open_streams() counts them.
std::vector<OpenStream> EventHub::open() const {
  std::lock_guard lk(mu_);
  std::vector<OpenStream> out;
  out.reserve(by_id_.size());
  for (const auto& [id, s] : by_id_) {
    if (!s->closed) out.push_back(OpenStream{id, s->channel, s->owner});
  }
  return out;
}

size_t EventHub::open_streams() const {
  std::lock_guard lk(mu_);
  return by_id_.size();
}

uint64_t EventHub::wakeups() const {
  std::lock_guard lk(mu_);
  return wakeups_;
}

}  // namespace velora::team
