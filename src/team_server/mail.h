#pragma once
// Mail leaves the server only through the delivery route an administrator sets. With the
// test hooks on, every message goes to an outbox the control API reads instead.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.h"

namespace velora::team {

struct Mail {
  int64_t at = 0;
  std::string to;
  std::string subject;
  std::string text;
};

class Mailer {
 public:
  explicit Mailer(bool to_outbox) : to_outbox_(to_outbox) {}
  // Whether a message can leave at all, given the company's delivery route (empty: none).
  bool available(const std::string& route) const;
  // Hands the message on; false when it could not be.
  bool send(const std::string& route, Mail mail);
  Json outbox() const;
  void clear_outbox();

 private:
  const bool to_outbox_;
  mutable std::mutex mu_;
  std::vector<Mail> outbox_;
};

}  // namespace velora::team
