// The offline copy's key, kept in the operating system's credential store.
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "commands/registry.h"
#include "core/credential_store.h"
#include "core/messages.h"

namespace velora {

namespace {

constexpr std::string_view kService = "Velora";
constexpr std::string_view kUser = "offline-copy-key";
// 32 random bytes encode to 44 base64 characters ending in one '='.
constexpr size_t kKeyBytes = 32;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Only the first "{error}" (7 characters) is replaced. A pattern without it comes back unchanged.
std::string with_error(std::string_view pattern, std::string_view error) {
  std::string text(pattern);
  const auto at = text.find("{error}");
  if (at != std::string::npos) text.replace(at, 7, error);
  return text;
}

// Each 3 bytes become 4 characters. A final 1 or 2 bytes are zero-filled and padded with "==" or
// "=".
std::string base64(const unsigned char* p, size_t n) {
  std::string out;
  out.reserve((n + 2) / 3 * 4);
  for (size_t i = 0; i < n; i += 3) {
    const uint32_t b = (uint32_t(p[i]) << 16) | (i + 1 < n ? uint32_t(p[i + 1]) << 8 : 0) |
                       (i + 2 < n ? uint32_t(p[i + 2]) : 0);
    out += kAlphabet[(b >> 18) & 63];
    out += kAlphabet[(b >> 12) & 63];
    out += i + 1 < n ? kAlphabet[(b >> 6) & 63] : '=';
    out += i + 2 < n ? kAlphabet[b & 63] : '=';
  }
  return out;
}

// '=' and every other character outside the alphabet give -1.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The decoded length of standard base64 with canonical padding (unused bits zero), or
// nullopt for any other text.
std::optional<size_t> decoded_length(std::string_view s) {
  // With pad capped at 2, "====" leaves '=' in the body, and the loop below rejects it.
  if (s.empty() || s.size() % 4 != 0) return std::nullopt;
  size_t pad = 0;
  while (pad < 2 && s[s.size() - 1 - pad] == '=') ++pad;
  const size_t body = s.size() - pad;
  for (size_t i = 0; i < body; ++i) {
    if (sextet(s[i]) < 0) return std::nullopt;
  }
  const int last = sextet(s[body - 1]);
  // One '=' leaves 2 unused bits in the last character, and two leave 4; both must be zero for the
  // padding to be canonical.
  if (pad == 1 && (last & 0x3) != 0) return std::nullopt;
  if (pad == 2 && (last & 0xF) != 0) return std::nullopt;
  // For example, 44 characters with one '=' give 44/4*3-1 = 32.
  return s.size() / 4 * 3 - pad;
}

bool is_valid_key(std::string_view text) { return decoded_length(text) == kKeyBytes; }

// Fills `out` from getrandom(2); the error text on failure.
std::optional<std::string> draw_random(unsigned char* out, size_t len) {
  // getrandom may fill fewer bytes than asked, so the loop continues from where it stopped. An
  // EINTR interruption is retried; any other error ends it with strerror's text.
  while (len > 0) {
    const ssize_t n = getrandom(out, len, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::string(std::strerror(errno));
    }
    out += n;
    len -= static_cast<size_t>(n);
  }
  return std::nullopt;
}

// A stored valid key is returned as it is. A missing or malformed key gives null unless `create`
// is set, in which case a fresh key replaces it. A failed read is reported and never overwritten.
CommandResult offline_key_get(AppContext& ctx, bool create) {
  auto opened = ctx.credentials->open(kService, kUser);
  if (!opened.entry) return Fail{with_error(msg::kKeyStoreUnavailable, opened.error)};
  CredentialEntry& entry = *opened.entry;

  const CredentialResult current = entry.read();
  switch (current.status) {
    case CredentialResult::Status::Ok:
      if (is_valid_key(current.value)) return Json(current.value);
      if (!create) return Json(nullptr);
      break;
    case CredentialResult::Status::Missing:
      if (!create) return Json(nullptr);
      break;
    case CredentialResult::Status::Failed:
      return Fail{with_error(msg::kKeyStoreReadFailed, current.value)};
  }

  std::array<unsigned char, kKeyBytes> raw{};
  if (auto err = draw_random(raw.data(), raw.size())) return Fail{*err};
  const std::string key = base64(raw.data(), raw.size());
  // The raw bytes are wiped once they are encoded; only the text form is kept.
  explicit_bzero(raw.data(), raw.size());

  const CredentialResult written = entry.write(key);
  if (written.status != CredentialResult::Status::Ok) {
    return Fail{with_error(msg::kKeyStoreWriteFailed, written.value)};
  }
  // The key is read back to confirm the store holds exactly the text just written before it is
  // handed out.
  const CredentialResult back = entry.read();
  if (back.status != CredentialResult::Status::Ok || back.value != key) {
    return Fail{std::string(msg::kKeyStoreNotKept)};
  }
  return Json(key);
}

CommandResult offline_key_delete(AppContext& ctx) {
  auto opened = ctx.credentials->open(kService, kUser);
  if (!opened.entry) return Fail{with_error(msg::kKeyStoreUnavailable, opened.error)};
  const CredentialResult r = opened.entry->remove();
  // Only a Failed status is an error, so removing a key that is not there still answers null.
  if (r.status == CredentialResult::Status::Failed) {
    return Fail{with_error(msg::kKeyStoreDeleteFailed, r.value)};
  }
  return Json(nullptr);
}

}  // namespace

void register_offline_key_commands(CommandTable& t) {
  t.add("offline_key_get", [](AppContext& ctx, const Args& a) -> CommandResult {
    // When "create" is omitted, a key is made if none is stored.
    const bool create = a.opt_bool("create").value_or(true);
    return offline_key_get(ctx, create);
  });
  t.add("offline_key_delete",
        [](AppContext& ctx, const Args&) -> CommandResult { return offline_key_delete(ctx); });
}

}  // namespace velora
