#pragma once
// The share service on the maker's web server: push stores a link's encrypted snapshot, revoke
// destroys the link. Every request goes only to the approved host, follows no redirect and has
// one overall time limit. The url secret and the key never leave this program.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "share/result.h"

namespace velora::share {

inline constexpr size_t kMaxPayloadChars = 5'242'880;
// Of an answer, as much is kept as it arrives; a longer one is not read.
inline constexpr size_t kMaxAnswerBytes = 5'242'880;
// The expiry the service gives is stored as text; one longer than this is no expiry.
inline constexpr size_t kMaxExpiryChars = 64;

struct ShareServiceConfig {
  std::string api_url;               // the service, path /share/api.php
  std::string viewer_url;            // the page links open, path /share/view.html
  std::string approved_host;         // the maker's domain; subdomains are not approved
  std::string ca_file;               // trusted roots in PEM; empty: the system's
  std::vector<std::string> resolve;  // "host:port:address" pins (tests only)
  std::chrono::milliseconds time_limit{20000};
};

// The built-in addresses on the maker's domain.
ShareServiceConfig default_share_config();

struct ShareUpload {
  std::string token;
  std::string project_name;
  std::string salt_hex;
  std::string nonce_hex;
  std::optional<std::string> verifier_hex;  // only for a link with a password
  std::string payload;
  int64_t ttl_days = 30;
};

// The address guard: the service address when it may be contacted, else the refusal.
Result<std::string> share_api_url(const ShareServiceConfig& config);
// The sentence for an error code of the service (none: the plain refusal).
std::string share_server_message(const std::optional<std::string>& code);

class ShareService {
 public:
  explicit ShareService(ShareServiceConfig config) : config_(std::move(config)) {}
  virtual ~ShareService() = default;

  // The link: viewer page, "?t=", token, "#", url secret.
  std::string link_for(std::string_view token, std::string_view url_secret) const;
  // The expiry text the service gave, or one sentence.
  Result<std::string> upload_share(const ShareUpload& up);
  // Nothing when the link is gone from the service, else one sentence.
  std::optional<std::string> request_share_revoke(std::string_view token);

 protected:
  struct Answer {
    long status = 0;
    std::string body;
    bool too_large = false;  // the body was cut at kMaxAnswerBytes
  };
  // One POST of `body` to `url`; the client's description when no answer came.
  virtual Result<Answer> send(const std::string& url, const std::string& body);

 private:
  ShareServiceConfig config_;
};

// The client that talks to the service `config` names.
std::shared_ptr<ShareService> make_share_client(ShareServiceConfig config);
// A client that reaches no server: every request fails as unreachable.
std::shared_ptr<ShareService> make_offline_share_client();

}  // namespace velora::share
