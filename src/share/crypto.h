#pragma once
// The key derivation and payload format that a share link's viewer page repeats in the
// browser: every constant here is a contract with that page.
#include <optional>
#include <string>
#include <string_view>

#include "share/result.h"

namespace velora::share {

inline constexpr std::string_view kEncryptionLabel = "velora-share-v2-encryption";
inline constexpr std::string_view kVerifierLabel = "velora-share-v2-verifier";
inline constexpr int kPasswordIterations = 600'000;

struct ShareKeys {
  std::string enc_key;  // 32 bytes
  std::string verifier_hex;
};

// HKDF-SHA256 without salt, `label` as context, 32 bytes out.
std::string hkdf_sha256_32(std::string_view ikm, std::string_view label);

// An empty password counts as none.
Result<ShareKeys> derive_share_keys(std::string_view url_secret,
                                    const std::optional<std::string>& password,
                                    std::string_view salt_hex);

// One gzip member of `data` at level 6 with the fixed header (no name, time 0, OS 255).
Result<std::string> gzip_member(std::string_view data);

// gzip, then AES-256-GCM without associated data; ciphertext and tag as unpadded base64url.
Result<std::string> encrypt_share_payload(std::string_view key, std::string_view nonce_hex,
                                          std::string_view plaintext);

// `len` bytes from the operating system, or "random source unavailable: ...".
Result<std::string> random_source_bytes(size_t len);
Result<std::string> random_nonce_hex();

// Lower-case hex of SHA-256.
std::string sha256_hex(std::string_view data);

// A new link's token (16 bytes), url secret (32 bytes), both base64url, and salt (16 bytes hex).
struct LinkIds {
  std::string token;
  std::string url_secret;
  std::string salt_hex;
};
Result<LinkIds> new_link_ids();

}  // namespace velora::share
