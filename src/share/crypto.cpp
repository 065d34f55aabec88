/*
 * Derives a share link's keys and builds its encrypted payload with OpenSSL and zlib, and draws
 * the link's random identifiers from the operating system. derive_share_keys decodes the url
 * secret and salt, stretches any password with PBKDF2, and passes the joined bytes to
 * hkdf_sha256_32 twice, once per label. encrypt_share_payload then compresses the plaintext with
 * gzip_member and seals it with AES-256-GCM under the derived key. Failures come back as a Failure
 * holding a message from core/messages.h, in some cases followed by the decoder's or library's own
 * text.
 */
#include "share/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <sys/random.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <tuple>

#include "core/messages.h"
#include "share/encoding.h"

namespace velora::share {

namespace {

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Returns the raw MAC, not hex. On success, len comes back as 32 for SHA-256.
std::string hmac_sha256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes_of(data), data.size(), out,
       &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

// Prefers the stream's own message and falls back to zlib's generic text for the return code.
std::string zlib_text(const z_stream& z, int rc) { return z.msg != nullptr ? z.msg : zError(rc); }

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

}  // namespace

// One extract step and one expand step. A key of 32 zero bytes stands in for the absent salt. The
// label plus the counter byte 1 feeds the only block, so exactly one 32-byte block comes out.
std::string hkdf_sha256_32(std::string_view ikm, std::string_view label) {
  const std::string zeros(32, '\0');
  const std::string prk = hmac_sha256(zeros, ikm);
  std::string info(label);
  info += '\x01';
  return hmac_sha256(prk, info);
}

Result<ShareKeys> derive_share_keys(std::string_view url_secret,
                                    const std::optional<std::string>& password,
                                    std::string_view salt_hex) {
  auto secret = base64url_decode(url_secret);
  if (failed(secret)) return Failure{std::string(msg::kBadUrlSecret) + failure_text(secret)};
  const std::string& s = std::get<std::string>(secret);
  // Thirty-two bytes, which is 43 base64url characters.
  if (s.size() != 32) return Failure{std::string(msg::kUrlSecretLength)};
  auto salt = hex_decode(salt_hex);
  if (failed(salt)) return Failure{std::string(msg::kBadSalt) + failure_text(salt)};
  const std::string& salt_bytes = std::get<std::string>(salt);
  // Sixteen bytes, which is 32 hex digits.
  if (salt_bytes.size() != 16) return Failure{std::string(msg::kSaltLength)};

  // Without a password (absent or empty), the key material is the 32-byte secret alone. With one,
  // it is the 32-byte PBKDF2 output followed by the secret, 64 bytes in all, so the keys need both
  // the link and the password.
  std::string ikm;
  if (password && !password->empty()) {
    unsigned char p[32];
    PKCS5_PBKDF2_HMAC(password->data(), static_cast<int>(password->size()), bytes_of(salt_bytes),
                      static_cast<int>(salt_bytes.size()), kPasswordIterations, EVP_sha256(),
                      sizeof p, p);
    ikm.assign(reinterpret_cast<char*>(p), sizeof p);
  }
  ikm += s;
  // Both outputs come from the same material and differ only by label. The encryption key stays
  // raw bytes, and the verifier is returned as hex.
  return ShareKeys{hkdf_sha256_32(ikm, kEncryptionLabel),
                   hex_encode(hkdf_sha256_32(ikm, kVerifierLabel))};
}

Result<std::string> gzip_member(std::string_view data) {
  z_stream z{};
  // 15 + 16: a gzip wrapper around a 32 KiB window.
  int rc = deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) return Failure{std::string(msg::kGzipWrite) + zlib_text(z, rc)};
  // From here on, deflateEnd runs on every return, including the failure returns below.
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, deflateEnd);
  gz_header head{};
  head.os = 255;
  rc = deflateSetHeader(&z, &head);
  if (rc != Z_OK) return Failure{std::string(msg::kGzipWrite) + zlib_text(z, rc)};

  // Starts from zlib's worst-case bound plus 32 bytes of room. The loop doubles the buffer
  // whenever the output reaches its end.
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = const_cast<Bytef*>(bytes_of(data));
  // Zero, so that the first pass of the loop loads the first piece.
  z.avail_in = 0;
  size_t left = data.size();
  // Fed in pieces, since avail_in holds only 32 bits.
  for (;;) {
    if (z.avail_in == 0 && left > 0) {
      // At most 2^30 bytes per piece. A 3 GiB input goes in as three 1 GiB pieces.
      const auto piece = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
      z.avail_in = piece;
      left -= piece;
    }
    // Grows the buffer before a call once every byte of it is written, so deflate always has room
    // to write.
    if (z.total_out >= out.size()) out.resize(out.size() * 2);
    z.next_out = reinterpret_cast<Bytef*>(out.data()) + z.total_out;
    z.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - z.total_out, 1u << 30));
    // While input remains, deflate runs without flushing. Z_BUF_ERROR only means no progress was
    // possible with the current buffers, so the loop goes round again.
    if (left > 0 || z.avail_in > 0) {
      rc = deflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_BUF_ERROR)
        return Failure{std::string(msg::kGzipWrite) + zlib_text(z, rc)};
      continue;
    }
    // Once all input is consumed, Z_FINISH is repeated until it returns Z_STREAM_END, which means
    // the rest of the data and the trailer are written.
    rc = deflate(&z, Z_FINISH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR)
      return Failure{std::string(msg::kGzipFinish) + zlib_text(z, rc)};
  }
  // Trims the buffer to the bytes actually produced.
  out.resize(z.total_out);
  return out;
}

Result<std::string> encrypt_share_payload(std::string_view key, std::string_view nonce_hex,
                                          std::string_view plaintext) {
  auto nonce = hex_decode(nonce_hex);
  if (failed(nonce)) return Failure{std::string(msg::kBadNonce) + failure_text(nonce)};
  const std::string& iv = std::get<std::string>(nonce);
  // The cipher is set up below for a 12-byte IV, so the nonce must be 24 hex digits.
  if (iv.size() != 12) return Failure{std::string(msg::kNonceLength)};
  // AES-256 needs exactly 32 key bytes, the length that derive_share_keys produces.
  if (key.size() != 32) return Failure{std::string(msg::kEncryptionFailed)};
  auto gz = gzip_member(plaintext);
  if (failed(gz)) return std::get<Failure>(gz);
  const std::string& packed = std::get<std::string>(gz);
  // GCM allows at most 2^36 - 32 bytes of plaintext under one key and nonce.
  if (packed.size() > (uint64_t{1} << 36) - 32) return Failure{std::string(msg::kEncryptionFailed)};

  std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> ctx(EVP_CIPHER_CTX_new());
  // GCM ciphertext is as long as its input, and the 16 extra bytes hold the tag after it. For 100
  // compressed bytes, 116 bytes go out as 155 base64url characters.
  std::string out(packed.size() + 16, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  // The steps run in order: cipher, then IV length, then key and IV. The IV length must be set
  // before the IV is given.
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes_of(key), bytes_of(iv));
  size_t done = 0;
  // EVP_EncryptUpdate takes an int length, so the input goes in pieces of at most 2^30 bytes. done
  // advances by the bytes each call wrote.
  while (ok && done < packed.size()) {
    const int piece = static_cast<int>(std::min<size_t>(packed.size() - done, 1u << 30));
    ok = EVP_EncryptUpdate(ctx.get(), o + done, &len, bytes_of(packed) + done, piece) == 1;
    done += static_cast<size_t>(len);
  }
  // The tag is read only after the final call, into the last 16 bytes of out.
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), o + done, &len) == 1 &&
       EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, o + packed.size()) == 1;
  if (!ok) return Failure{std::string(msg::kEncryptionFailed)};
  return base64url_encode(out);
}

Result<std::string> random_source_bytes(size_t len) {
  std::string out(len, '\0');
  size_t got = 0;
  while (got < len) {
    // Loops because getrandom may return fewer bytes than asked or be interrupted by a signal. A
    // len of zero returns an empty string without calling it.
    const ssize_t n = getrandom(out.data() + got, len - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure{std::string(msg::kRandomUnavailable) + std::strerror(errno)};
    }
    got += static_cast<size_t>(n);
  }
  return out;
}

Result<std::string> random_nonce_hex() {
  // Twelve bytes, matching the IV length that encrypt_share_payload requires.
  auto b = random_source_bytes(12);
  if (failed(b)) return b;
  return hex_encode(std::get<std::string>(b));
}

std::string sha256_hex(std::string_view data) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(bytes_of(data), data.size(), d);
  return hex_encode(std::string_view(reinterpret_cast<char*>(d), sizeof d));
}

Result<LinkIds> new_link_ids() {
  LinkIds ids;
  // The token and url secret go out as base64url (22 and 43 characters) and the salt as 32 hex
  // digits. The first draw that fails ends the call.
  for (auto [len, out, hex] :
       {std::tuple{size_t{16}, &ids.token, false}, std::tuple{size_t{32}, &ids.url_secret, false},
        std::tuple{size_t{16}, &ids.salt_hex, true}}) {
    auto b = random_source_bytes(len);
    if (failed(b)) return std::get<Failure>(b);
    *out = hex ? hex_encode(std::get<std::string>(b)) : base64url_encode(std::get<std::string>(b));
  }
  return ids;
}

}  // namespace velora::share
