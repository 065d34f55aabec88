/*
 * Replays the first answer to a repeated write by keeping it under a slot made from the person,
 * the method and the Idempotency-Key. slot_of gives the slot. claim then waits while another
 * request holds that slot and marks the slot as running. It reads any kept answer, opening it
 * first if sealed. The caller calls keep inside the write's own transaction and finish to release
 * the slot. Bodies that name secret fields are stored with the "sealed:" prefix.
 */
#include "team_server/idempotency.h"

#include "share/crypto.h"
#include "team_server/sealing.h"
#include "team_server/store.h"

namespace velora::team {

namespace {

// The prefix marks a sealed body; claim strips it before open_secret, so a clear body that
// happened to start with it would also be sent to open_secret.
constexpr std::string_view kSealed = "sealed:";

// Names of answer fields that hold what must not lie in the database in clear.
bool holds_secret(std::string_view body) {
  // These are plain substring matches over the whole body, so "\"secret" also catches any key that
  // starts with secret, and a value containing one of these texts seals the body too; a false
  // match only costs sealing.
  for (std::string_view name : {"\"token\"", "\"secret", "\"recovery_codes\"", "\"ticket\"",
                                "\"password\"", "\"code\"", "\"codes\""}) {
    if (body.find(name) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::string IdempotentAnswers::slot_of(const http::Request& req, std::string_view user_id) {
  const std::string_view key = req.header("idempotency-key");
  // An empty result means no replay: keys over 200 bytes and reads get no slot.
  if (key.empty() || key.size() > 200 || user_id.empty() || req.method == "GET" ||
      req.method == "HEAD" || req.method == "OPTIONS") {
    return "";
  }
  // Kept by the person rather than the session: a queue sent again after signing in anew is
  // still recognised. The key is the client's own random text.
  std::string text(user_id);
  text += '\n';
  text += req.method;
  text += '\n';
  text += key;
  // The hash gives a fixed-length slot whatever the key's length, and the newlines keep the three
  // parts apart.
  return share::sha256_hex(text);
}

std::optional<http::Response> IdempotentAnswers::claim(const std::string& slot, Store& store,
                                                       const std::filesystem::path& data_dir) {
  {
    std::unique_lock lk(mu_);
    // The slot is marked as running whether or not an answer is found below, so finish must follow
    // either outcome or later requests with this slot wait forever.
    cv_.wait(lk, [&] { return !running_.contains(slot); });
    running_.insert(slot);
  }
  try {
    return store.read([&](Conn& c) -> std::optional<http::Response> {
      Stmt st = c.prepare("SELECT status, type, body FROM team_kept_answers WHERE slot = ?1");
      st.bind(1, slot);
      if (!st.step()) return std::nullopt;
      std::string body = st.text(2);
      if (body.starts_with(kSealed)) {
        auto opened = open_secret(data_dir, body.substr(kSealed.size()));
        // A sealed body that cannot be opened counts as no kept answer, so the request runs again.
        if (!opened) return std::nullopt;
        body = std::move(*opened);
      }
      http::Response res;
      res.status = static_cast<int>(st.i64(0));
      res.set_text(std::move(body), st.text(1));
      return res;
    });
  } catch (...) {
    // On a failed read the slot is released before rethrowing, so waiters are not left blocked.
    finish(slot);
    throw;
  }
}

void IdempotentAnswers::keep(Conn& c, const std::string& slot, const http::Response& res,
                             int64_t now_ms, const std::filesystem::path& data_dir) {
  if (res.status >= 500 || res.stream) return;
  std::string body = res.text;
  // The parts are appended so the kept body is the whole answer, not only its first text.
  for (std::string_view part : res.parts) body += part;
  if (holds_secret(body)) body = std::string(kSealed) + seal_secret(data_dir, body);
  // With ON CONFLICT DO NOTHING the first answer kept for a slot wins and later ones are dropped.
  c.execute(
      "INSERT INTO team_kept_answers (slot, status, type, body, at) VALUES (?1, ?2, ?3, ?4, ?5)"
      " ON CONFLICT (slot) DO NOTHING",
      slot, res.status, res.content_type, body, now_ms);
}

void IdempotentAnswers::finish(const std::string& slot) {
  {
    std::lock_guard lk(mu_);
    running_.erase(slot);
  }
  // This notifies after unlocking. Every waiter wakes and rechecks its own slot, and only one of
  // those waiting for this slot gets past the predicate before it is marked again.
  cv_.notify_all();
}

}  // namespace velora::team
