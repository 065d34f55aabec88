/*
 * Checks the share encodings, key derivation and payload sealing against fixed vectors, then the
 * shapes of fresh random identifiers. The secret travels as base64url, the salt and nonce as hex,
 * and sealed payloads as base64url, so the encoders are tested first. Payloads are opened here
 * with OpenSSL's AES-256-GCM and inflated with zlib, apart from the code under test. A pass
 * therefore shows the output really is one gzip member sealed with a 16-byte tag.
 */
#include "share/crypto.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include "share/encoding.h"

namespace velora::share {
namespace {

// Gives the failure text, or a marker on success, so an unexpected success still shows a readable
// mismatch.
template <class T>
std::string error_of(const Result<T>& r) {
  return failed(r) ? failure_text(r) : "(no error)";
}

TEST(ShareEncoding, Base64UrlRoundTripsAndRefusesNonCanonicalText) {
  for (size_t n = 0; n < 40; ++n) {
    std::string bytes;
    // Bytes wrap modulo 256: i = 0 gives 0xfb and i = 1 gives 288 - 256 = 32, so lengths 0 to 39
    // mix high and low bytes and cover every remainder modulo 3.
    for (size_t i = 0; i < n; ++i) bytes += static_cast<char>(i * 37 + 251);
    const std::string text = base64url_encode(bytes);
    EXPECT_EQ(text.find_first_of("=+/"), std::string::npos);
    EXPECT_EQ(std::get<std::string>(base64url_decode(text)), bytes) << n;
  }
  // 0xfb 0xff splits into 111110, 111111 and 1111 plus two zero fill bits, the values 62, 63 and
  // 60, which pins the two URL-specific characters '-' and '_'.
  EXPECT_EQ(base64url_encode("\xfb\xff"), "-_8");
  // Five characters leave a lone 6-bit group that cannot hold a byte. "AB" carries 12 bits for one
  // byte and "AAF" 18 bits for two, so their last 4 or 2 bits must be zero, and 'B' = 1 and 'F' =
  // 5 break that.
  const std::pair<const char*, const char*> refused[] = {
      {"AAE=", "invalid character '=' at offset 3"},
      {"AA+A", "invalid character '+' at offset 2"},
      {"AAAAA", "invalid length 5"},
      {"AB", "non-zero trailing bits at offset 1"},  // "AA" is the only text for one zero byte
      {"AAF", "non-zero trailing bits at offset 2"},
  };
  for (auto [text, why] : refused) EXPECT_EQ(error_of(base64url_decode(text)), why) << text;
}

TEST(ShareEncoding, HexIsLowerCaseOutAndEitherCaseIn) {
  EXPECT_EQ(hex_encode(std::string("\x00\xab\xff", 3)), "00abff");
  EXPECT_EQ(std::get<std::string>(hex_decode("00AbfF")), std::string("\x00\xab\xff", 3));
  EXPECT_EQ(error_of(hex_decode("abc")), "odd number of digits");
  EXPECT_EQ(error_of(hex_decode("0g")), "invalid character 'g' at offset 1");
}

// Expected values computed apart from this program, with Python's cryptography package.
constexpr const char* kSecret = "AAOUQcKWAjlOICtPVF3QEyQEBmHSUZHGCWpkAhzeDp3";  // bytes 0..31
constexpr const char* kSalt = "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf";

TEST(ShareKeysDerivation, MatchesTheReferenceVectors) {
  struct Case {
    std::optional<std::string> password;
    const char* key;
    const char* verifier;
  };
  // No password and an empty one must give identical results, so only a non-empty password changes
  // the key and the verifier.
  const Case cases[] = {
      {std::nullopt, "f0e1f4f764b503e427933542d54bf79d539fba42273c42f119890b4bd374c244",
       "00396c7de5fc969d7778e868119cf5121588937fb829baf8152763f2da5fb62a"},
      {"", "f0e1f4f764b503e427933542d54bf79d539fba42273c42f119890b4bd374c244",
       "00396c7de5fc969d7778e868119cf5121588937fb829baf8152763f2da5fb62a"},
      {"correct horse", "e1f82f534e0cefd00c70a68d2a1f8fb4318da405e332471f5e975d913f0ecd27",
       "a7849c9a22a11b1bfe321f85efa014e9fd8059a7d6a23836c9cb2c268b157a66"},
  };
  for (const auto& c : cases) {
    const auto keys = std::get<ShareKeys>(derive_share_keys(kSecret, c.password, kSalt));
    EXPECT_EQ(hex_encode(keys.enc_key), c.key) << c.password.value_or("(none)");
    EXPECT_EQ(keys.verifier_hex, c.verifier);
  }
  // The salt counts only with a password; its case never does.
  const std::string other_salt = "00000000000000000000000000000000";
  const auto plain = std::get<ShareKeys>(derive_share_keys(kSecret, std::nullopt, other_salt));
  EXPECT_EQ(hex_encode(plain.enc_key), cases[0].key);
  const auto upper = std::get<ShareKeys>(
      derive_share_keys(kSecret, std::string("correct horse"), "A0340E142F4991D7C39F7F2044B543E8"));
  EXPECT_EQ(upper.verifier_hex, cases[2].verifier);
  const auto salted =
      std::get<ShareKeys>(derive_share_keys(kSecret, std::string("correct horse"), other_salt));
  EXPECT_NE(salted.verifier_hex, cases[2].verifier);
  // Passwords are bytes as typed: composed and decomposed "é" differ.
  const auto composed =
      std::get<ShareKeys>(derive_share_keys(kSecret, std::string("caf\xc3\xa9"), kSalt));
  const auto decomposed =
      std::get<ShareKeys>(derive_share_keys(kSecret, std::string("cafe\xcc\x81"), kSalt));
  // The composed form is 5 bytes and the decomposed form 6; with no normalization the derived keys
  // must differ.
  EXPECT_NE(composed.enc_key, decomposed.enc_key);
}

TEST(ShareKeysDerivation, RefusesMalformedSecretsAndSalts) {
  const std::string secret(kSecret);
  // 43 base64url characters carry 258 bits, exactly 32 bytes, while 42 give 31 bytes and 44 give
  // 33. Thirty or 34 hex digits give 15 or 17 salt bytes, while 31 digits fail the hex decoding
  // itself, whose text is reported after a prefix.
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{secret + "=", kSalt}, "bad url secret: invalid character '=' at offset 43"},
      {{std::string(42, 'A'), kSalt}, "url secret must be 32 bytes"},
      {{secret + "A", kSalt}, "url secret must be 32 bytes"},
      {{secret, std::string(kSalt).substr(0, 30)}, "salt must be 16 bytes"},
      {{secret, std::string(kSalt) + "00"}, "salt must be 16 bytes"},
      {{secret, std::string(kSalt).substr(0, 31)}, "bad salt: odd number of digits"},
  };
  for (const auto& [in, why] : cases) {
    EXPECT_EQ(error_of(derive_share_keys(in.first, std::nullopt, in.second)), why) << in.first;
  }
}

std::string key_bytes() {
  std::string k;
  for (int i = 0x40; i < 0x60; ++i) k += static_cast<char>(i);
  return k;
}

std::string inflate_gzip(const std::string& gz) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  std::string out;
  char buf[1 << 16];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  int rc = Z_OK;
  // Loops until inflate returns anything but Z_OK; each pass drains at most 64 KiB, so the
  // 3,000,000-byte case takes many passes.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  }
  // Z_STREAM_END means the gzip trailer was read and checked, so a truncated stream fails here.
  EXPECT_EQ(rc, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u);  // one member and nothing after it
  inflateEnd(&z);
  return out;
}

// AES-256-GCM decryption; nothing when the tag does not match.
std::optional<std::string> open_payload(const std::string& key, const std::string& iv,
                                        const std::string& sealed) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // The last 16 bytes are the GCM tag; the rest is ciphertext exactly as long as the plaintext.
  const size_t n = sealed.size() - 16;
  std::string out(n, '\0');
  int len = 0;
  auto u = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };
  // The && chain stops at the first failing call. The tag has to be set before the final call,
  // which is where a mismatch makes it fail; ctx is freed below either way.
  bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, u(key), u(iv)) == 1 &&
            EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len, u(sealed),
                              static_cast<int>(n)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16,
                                const_cast<char*>(sealed.data() + n)) == 1 &&
            EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &len) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  return out;
}

TEST(SharePayload, MatchesTheReferenceVectorAndOpensToThePlaintext) {
  const std::string plain = R"({"project_name":"Launch","v":2})";
  const auto gz = std::get<std::string>(gzip_member(plain));
  EXPECT_EQ(hex_encode(gz),
            "1f8b08000000000000ffab562a28cacf4a4d2e89cf4bcc4d55b252f2492ccd4bce50d2512a53b232aa05"
            "00002c24b01f000000");
  // The nonce goes in as upper-case hex but opening uses the lower-case decode, so a successful
  // open also shows that nonce case is ignored.
  const auto payload = encrypt_share_payload(key_bytes(), "000102030405060708090A0B", plain);
  EXPECT_EQ(std::get<std::string>(payload),
            "JY5keHeMRKDC7SuUksUGdMmJA4CjB2Eeu5K6ZAidpBWOIBZQkRG5TRodeJ9tj2fvKR8KpvQCqYfFZwZ-iOYd6u"
            "OE0A");

  // Any changed byte fails the tag.
  const std::string iv = std::get<std::string>(hex_decode("000102030405060708090a0b"));
  std::string sealed = std::get<std::string>(base64url_decode(std::get<std::string>(payload)));
  // No framing is added: the payload is the gzip member plus the 16-byte tag.
  ASSERT_EQ(sealed.size(), gz.size() + 16);
  EXPECT_EQ(inflate_gzip(*open_payload(key_bytes(), iv, sealed)), plain);
  // The first, middle and last bytes cover both ciphertext and tag, and flipping one bit in any of
  // them must fail.
  for (size_t at : {size_t{0}, sealed.size() / 2, sealed.size() - 1}) {
    std::string bent = sealed;
    bent[at] = static_cast<char>(bent[at] ^ 0x01);
    EXPECT_FALSE(open_payload(key_bytes(), iv, bent)) << at;
  }
}

TEST(SharePayload, EmptyAndLargeTextsMakeWholeMembers) {
  const std::string iv = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c";
  for (const std::string& plain : {std::string(), std::string(3'000'000, 'x')}) {
    const auto gz = std::get<std::string>(gzip_member(plain));
    // Empty and 3,000,000-byte texts share the reference vector's first ten bytes, so the header
    // never depends on the input.
    EXPECT_EQ(hex_encode(gz.substr(0, 10)), "1f8b08000000000000ff");
    EXPECT_EQ(inflate_gzip(gz), plain);
    const auto payload = encrypt_share_payload(key_bytes(), hex_encode(iv), plain);
    const std::string sealed =
        std::get<std::string>(base64url_decode(std::get<std::string>(payload)));
    EXPECT_EQ(*open_payload(key_bytes(), iv, sealed), gz);
  }
}

TEST(SharePayload, RefusesBadNonces) {
  // Twenty and 28 digits decode to 10 and 14 bytes; a non-hex digit fails in decoding, and that
  // failure is reported after a prefix.
  const std::pair<const char*, const char*> cases[] = {
      {"00010203040506070809", "nonce must be 12 bytes"},
      {"000102030405060708090a0b0c0d", "nonce must be 12 bytes"},
      {"zz0102030405060708090a0b", "bad nonce: invalid character 'z' at offset 0"},
  };
  for (auto [nonce, why] : cases) {
    EXPECT_EQ(error_of(encrypt_share_payload(key_bytes(), nonce, "x")), why) << nonce;
  }
}

TEST(ShareRandom, FreshIdentifiersHaveTheirShapes) {
  const auto a = std::get<LinkIds>(new_link_ids());
  const auto b = std::get<LinkIds>(new_link_ids());
  EXPECT_EQ(a.token.size(), 22u);
  // 43 and 32 characters match what derive_share_keys accepts for its 32-byte secret and 16-byte
  // salt, and the nonce's 24 digits are the 12 bytes encrypt_share_payload requires.
  EXPECT_EQ(a.url_secret.size(), 43u);
  EXPECT_EQ(a.salt_hex.size(), 32u);
  EXPECT_EQ(a.salt_hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a.token, b.token);
  EXPECT_NE(a.url_secret, b.url_secret);
  const auto nonce = std::get<std::string>(random_nonce_hex());
  EXPECT_EQ(nonce.size(), 24u);
  EXPECT_NE(nonce, std::get<std::string>(random_nonce_hex()));
}

}  // namespace
}  // namespace velora::share
