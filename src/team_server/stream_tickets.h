#pragma once
// Stream tickets: an event source cannot send headers, and a session token in an address ends
// up in proxy logs, so a signed-in request gets a ticket that opens one stream, once, within a
// minute. Only the ticket's SHA-256 is kept, in memory: a restart asks the client for another.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "team_server/event_hub.h"

namespace velora::team {

inline constexpr int64_t kStreamTicketMs = 60'000;
// A session may hold this many unused tickets; a further one drops its oldest.
inline constexpr size_t kTicketsPerSession = 32;

class StreamTickets {
 public:
  // A fresh ticket for the session, good until `now` + kStreamTicketMs.
  std::string issue(const StreamOwner& s, int64_t now);
  // The session the ticket was issued to; the ticket is spent. Nullopt for an unknown, spent
  // or expired ticket.
  std::optional<StreamOwner> redeem(const std::string& ticket, int64_t now);
  void clear();

 private:
  struct Held {
    StreamOwner session;
    int64_t expires_at = 0;
    uint64_t order = 0;
  };
  void prune(int64_t now);

  std::mutex mu_;
  std::unordered_map<std::string, Held> by_hash_;
  uint64_t next_order_ = 0;
};

}  // namespace velora::team
