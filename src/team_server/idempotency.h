#pragma once
// Answers kept by Idempotency-Key: a write sent again with the same key by the same person (a
// retry whose first answer was lost, perhaps from a computer's offline queue days later) gets
// the first answer and is not applied a second time. The answer is stored in the transaction
// of the write it answers, so it outlives a restart or a kill exactly as the write does.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/db.h"
#include "host/serve/http_server.h"

namespace velora::team {

class Store;

class IdempotentAnswers {
 public:
  // The slot of one person's key; empty when the request carries no key, is a read, or has no
  // signed-in person (`user_id` empty: no token, or one whose session has ended).
  static std::string slot_of(const http::Request& req, std::string_view user_id);

  // The kept answer for the slot, waiting while the first request with it is still running;
  // nullopt when there is none (the caller then runs the request and calls finish).
  std::optional<http::Response> claim(const std::string& slot, Store& store,
                                      const std::filesystem::path& data_dir);
  // Stores the answer in the caller's open transaction; one that carries a secret (a token, a
  // code, an authenticator secret) is sealed under the data folder's key. Server failures (5xx)
  // and streams are not kept, so a retry runs again.
  static void keep(Conn& c, const std::string& slot, const http::Response& res, int64_t now_ms,
                   const std::filesystem::path& data_dir);
  // Ends the claim: a request waiting for the slot goes on.
  void finish(const std::string& slot);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::set<std::string> running_;
};

}  // namespace velora::team
