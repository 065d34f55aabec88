/*
 * Talks to the share service. Every request first passes share_api_url, which admits only an https
 * address whose host equals the approved host. It then goes out through the virtual send as one
 * JSON POST, bounded by the config's time limit and answer cap. upload_share and
 * request_share_revoke turn the answer's status, "ok" flag and "error" code into either a result
 * or one sentence chosen by share_server_message. OfflineShareClient overrides only send, so its
 * requests still pass the address guard and then fail as unreachable.
 */
#include "share/client.h"

#include <nlohmann/json.hpp>

#include "core/https_client.h"
#include "core/maker_domain.h"
#include "core/messages.h"

namespace velora::share {

namespace {

using SJson = nlohmann::json;

// Replaces only the first "{}" in the message; a text without one comes back unchanged.
std::string fill(std::string_view text, std::string_view value) {
  std::string out(text);
  if (const auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// Lowers ASCII letters only and keeps every other byte as it is.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

// The string `error` of an answer object, if any.
std::optional<std::string> error_code(const SJson& v) {
  if (!v.is_object()) return std::nullopt;
  auto it = v.find("error");
  if (it == v.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Only a boolean "ok" of true counts; "ok": 1 or the string "true" does not.
bool ok_true(const SJson& v) {
  if (!v.is_object()) return false;
  auto it = v.find("ok");
  return it != v.end() && it->is_boolean() && it->get<bool>();
}

// These codes mean the link no longer exists on the service, and a revoke treats them as done.
bool means_gone(const std::optional<std::string>& code) {
  return code && (*code == "revoked" || *code == "not_found" || *code == "already_gone" ||
                  *code == "already_revoked");
}

// Unparsable text becomes null, which error_code and ok_true read as having neither member.
SJson parse_or_null(const std::string& body) {
  SJson v = SJson::parse(body, nullptr, false);
  return v.is_discarded() ? SJson(nullptr) : v;
}

class OfflineShareClient final : public ShareService {
 public:
  OfflineShareClient() : ShareService(default_share_config()) {}

 protected:
  // This is reached only after the address guard has passed; upload and revoke replace this text
  // with their own unreachable sentence.
  Result<Answer> send(const std::string&, const std::string&) override {
    return Failure{"no share service is set up here"};
  }
};

}  // namespace

ShareServiceConfig default_share_config() {
  ShareServiceConfig c;
  c.approved_host = kMakerDomain;
  c.api_url = "https://" + c.approved_host + "/share/api.php";
  c.viewer_url = "https://" + c.approved_host + "/share/view.html";
  return c;
}

Result<std::string> share_api_url(const ShareServiceConfig& config) {
  constexpr std::string_view kScheme = "https://";
  const std::string_view url = config.api_url;
  if (!url.starts_with(kScheme)) return Failure{std::string(msg::kShareAddressNotPlain)};
  std::string_view authority = url.substr(kScheme.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.empty() || authority.find('@') != std::string_view::npos) {
    return Failure{std::string(msg::kShareAddressNotPlain)};
  }
  // The port is cut off and the host is compared case-insensitively but exactly, so an authority
  // of "Host:8443" matches an approved "host", while any subdomain does not.
  const std::string host = lower_ascii(authority.substr(0, authority.find(':')));
  if (host != lower_ascii(config.approved_host)) {
    return Failure{fill(msg::kShareUnapprovedHost, host)};
  }
  return std::string(url);
}

std::string share_server_message(const std::optional<std::string>& code) {
  if (!code) return std::string(msg::kShareRefused);
  if (*code == "too_large" || *code == "payload_too_large") return std::string(msg::kShareTooLarge);
  if (*code == "not_found") return std::string(msg::kShareGoneOnServer);
  if (*code == "invalid_ttl") return std::string(msg::kShareBadTtl);
  if (*code == "rate_limited") return std::string(msg::kShareRateLimited);
  return fill(msg::kShareRefusedCode, *code);
}

// The url secret goes after '#', the fragment, which browsers leave out of the request for the
// viewer page.
std::string ShareService::link_for(std::string_view token, std::string_view url_secret) const {
  std::string out = config_.viewer_url;
  out += "?t=";
  out += token;
  out += '#';
  out += url_secret;
  return out;
}

Result<ShareService::Answer> ShareService::send(const std::string& url, const std::string& body) {
  HttpsRequest req;
  req.method = "POST";
  req.url = url;
  req.body = body;
  req.headers = {"Content-Type: application/json",
                 "User-Agent: Velora/" + std::string(VELORA_VERSION)};
  HttpsOptions opts;
  opts.ca_file = config_.ca_file;
  opts.resolve = config_.resolve;
  opts.connect_timeout = config_.time_limit;
  opts.stall_timeout = std::chrono::milliseconds(0);
  opts.total_timeout = config_.time_limit;
  // An answer longer than kMaxAnswerBytes is cut and marked truncated instead of being read whole.
  opts.body_limit = kMaxAnswerBytes;
  auto r = https_send(req, opts);
  if (auto* why = std::get_if<std::string>(&r)) return Failure{*why};
  auto& res = std::get<HttpsResponse>(r);
  return Answer{res.status, std::move(res.body), res.truncated};
}

Result<std::string> ShareService::upload_share(const ShareUpload& up) {
  auto url = share_api_url(config_);
  if (failed(url)) return url;
  // The guard and the size limit are both checked before any request is sent.
  if (up.payload.size() > kMaxPayloadChars) {
    return Failure{std::string(msg::kSharePayloadTooLarge)};
  }
  SJson body = {{"nonce_hex", up.nonce_hex},
                {"password_verifier", up.verifier_hex ? SJson(*up.verifier_hex) : SJson(nullptr)},
                {"payload", up.payload},
                {"project_name", up.project_name},
                {"salt_hex", up.salt_hex},
                {"token", up.token},
                {"ttl_days", up.ttl_days}};
  // The replace handler swaps invalid UTF-8 in any string during dumping instead of raising an
  // exception.
  auto sent = send(std::get<std::string>(url) + "?action=push",
                   body.dump(-1, ' ', false, SJson::error_handler_t::replace));
  if (failed(sent)) return Failure{std::string(msg::kSharePushUnreachable)};
  const Answer& a = std::get<Answer>(sent);
  if (a.too_large) return Failure{std::string(msg::kShareUnreadableAnswer)};
  // Below status 400, the body must parse and carry "ok": true; an "ok" without a string expiry
  // answers an empty expiry.
  if (a.status < 400) {
    const SJson v = SJson::parse(a.body, nullptr, false);
    if (v.is_discarded()) return Failure{std::string(msg::kShareUnreadableAnswer)};
    if (ok_true(v)) {
      auto it = v.find("expires_at");
      if (it == v.end() || !it->is_string()) return std::string();
      std::string expires = it->get<std::string>();
      // Stored and shown as it came; text of any length is not an expiry.
      if (expires.size() > kMaxExpiryChars) expires.clear();
      return expires;
    }
    return Failure{share_server_message(error_code(v))};
  }
  // At status 400 and above, an error code in the body decides the sentence; without one, the
  // status number is shown.
  const SJson v = parse_or_null(a.body);
  if (auto code = error_code(v)) return Failure{share_server_message(code)};
  return Failure{fill(msg::kSharePushHttpError, std::to_string(a.status))};
}

std::optional<std::string> ShareService::request_share_revoke(std::string_view token) {
  auto url = share_api_url(config_);
  if (failed(url)) return failure_text(url);
  const SJson body = {{"token", std::string(token)}};
  auto sent = send(std::get<std::string>(url) + "?action=revoke",
                   body.dump(-1, ' ', false, SJson::error_handler_t::replace));
  if (failed(sent)) return std::string(msg::kShareRevokeUnreachable);
  const Answer& a = std::get<Answer>(sent);
  if (a.too_large) return std::string(msg::kShareUnreadableAnswer);
  const SJson v = parse_or_null(a.body);
  const auto code = error_code(v);
  if (a.status < 400) {
    // A link the service already lacks needs no more revoking, so this answers success at any
    // status.
    if (ok_true(v) || means_gone(code)) return std::nullopt;
    return share_server_message(code);
  }
  if (means_gone(code)) return std::nullopt;
  if (code) return share_server_message(code);
  return fill(msg::kShareRevokeHttpError, std::to_string(a.status));
}

std::shared_ptr<ShareService> make_share_client(ShareServiceConfig config) {
  return std::make_shared<ShareService>(std::move(config));
}

std::shared_ptr<ShareService> make_offline_share_client() {
  return std::make_shared<OfflineShareClient>();
}

}  // namespace velora::share
