#include "team_server/idempotency.h"

#include "share/crypto.h"

namespace velora::team {

std::string IdempotentAnswers::slot_of(const http::Request& req) {
  const std::string_view key = req.header("idempotency-key");
  const std::string_view auth = req.header("authorization");
  if (key.empty() || key.size() > 200 || auth.empty() || req.method == "GET" ||
      req.method == "OPTIONS") {
    return "";
  }
  // The token itself is not kept, only its digest beside the key.
  return share::sha256_hex(auth) + "|" + req.method + "|" + std::string(key);
}

void IdempotentAnswers::forget_old(int64_t now_ms) {
  while (!order_.empty() && now_ms - order_.front().first > kIdempotencyKeepMs) {
    auto it = kept_.find(order_.front().second);
    if (it != kept_.end() && it->second.done && it->second.at == order_.front().first) {
      kept_.erase(it);
    }
    order_.pop_front();
  }
}

std::optional<http::Response> IdempotentAnswers::claim(const std::string& slot, int64_t now_ms) {
  std::unique_lock lk(mu_);
  forget_old(now_ms);
  cv_.wait(lk, [&] {
    auto it = kept_.find(slot);
    return it == kept_.end() || it->second.done;
  });
  auto it = kept_.find(slot);
  if (it == kept_.end()) {
    kept_[slot] = Kept{};
    return std::nullopt;
  }
  http::Response res;
  res.status = it->second.status;
  res.set_text(it->second.body, it->second.type);
  return res;
}

void IdempotentAnswers::finish(const std::string& slot, const http::Response& res, int64_t now_ms) {
  {
    std::lock_guard lk(mu_);
    if (res.status >= 500 || res.stream) {
      kept_.erase(slot);
    } else {
      Kept& k = kept_[slot];
      k.done = true;
      k.status = res.status;
      k.type = res.content_type;
      k.body = res.text;
      for (std::string_view part : res.parts) k.body += part;
      k.at = now_ms;
      order_.emplace_back(now_ms, slot);
    }
  }
  cv_.notify_all();
}

}  // namespace velora::team
