/*
 * Hands out single-use, short-lived stream tickets and keeps only their digests under mu_. issue
 * drops expired tickets and caps each session's share; redeem removes a ticket whether or not it
 * has expired.
 */
#include "team_server/stream_tickets.h"

#include "team_server/secrets.h"

namespace velora::team {

// The caller holds mu_.
void StreamTickets::prune(int64_t now) {
  std::erase_if(by_hash_, [now](const auto& kv) { return kv.second.expires_at <= now; });
}

std::string StreamTickets::issue(const StreamOwner& s, int64_t now) {
  // The token is made before the lock is taken, keeping the critical section short.
  const std::string ticket = random_token();
  std::lock_guard lk(mu_);
  prune(now);
  // A session over its share loses its oldest unused ticket.
  size_t held = 0;
  auto oldest = by_hash_.end();
  for (auto it = by_hash_.begin(); it != by_hash_.end(); ++it) {
    if (it->second.session.session_id != s.session_id) continue;
    ++held;
    if (oldest == by_hash_.end() || it->second.order < oldest->second.order) oldest = it;
  }
  // At most one ticket is dropped per issue, so a session holds at most kTicketsPerSession tickets
  // after the insert. The oldest is chosen by the issue counter, not by expiry.
  if (held >= kTicketsPerSession) by_hash_.erase(oldest);
  by_hash_[digest(ticket)] = Held{s, now + kStreamTicketMs, next_order_++};
  return ticket;
}

std::optional<StreamOwner> StreamTickets::redeem(const std::string& ticket, int64_t now) {
  if (ticket.empty()) return std::nullopt;
  std::lock_guard lk(mu_);
  auto it = by_hash_.find(digest(ticket));
  if (it == by_hash_.end()) return std::nullopt;
  // The entry is erased before the expiry check, so a used or expired ticket fails every later
  // redeem.
  Held held = std::move(it->second);
  by_hash_.erase(it);
  if (held.expires_at <= now) return std::nullopt;
  return held.session;
}

void StreamTickets::clear() {
  std::lock_guard lk(mu_);
  by_hash_.clear();
}

}  // namespace velora::team
