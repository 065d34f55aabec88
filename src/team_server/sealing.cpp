/*
 * Seals and opens secrets with AES-256-GCM under a 32-byte key kept in the data folder as
 * secret.key. folder_key reads that file or creates it, and both seal_secret and open_secret fetch
 * the key on each call. A sealed value is base64 of a fresh nonce, the ciphertext, which is as
 * long as the plain text, and the tag. Opening splits these back out, and the tag check rejects
 * text that was altered or sealed under another key.
 */
#include "team_server/sealing.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "core/error.h"
#include "portability/base64.h"
#include "team_server/secrets.h"

namespace velora::team {

namespace fs = std::filesystem;

namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;

// Serialises key reads and creation among the threads of this process; O_EXCL covers other
// processes.
std::mutex key_mu;

// The folder's sealing key: read, or made once with O_EXCL so two writers cannot differ.
std::string folder_key(const fs::path& data_dir) {
  std::lock_guard lk(key_mu);
  const fs::path path = data_dir / "secret.key";
  // Two passes. The first opens the file to read and, if that fails, creates it exclusively. If
  // the create fails because another writer made the file meanwhile, the second pass reads it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      std::string key(kKeyBytes, '\0');
      const ssize_t n = ::read(fd, key.data(), key.size());
      ::close(fd);
      // A short file is an error; bytes past the first 32 are never read.
      if (n != static_cast<ssize_t>(kKeyBytes)) throw Error("the sealing key is damaged");
      return key;
    }
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) continue;  // made meanwhile: read it
    const std::string key = random_raw(kKeyBytes);
    const bool ok = ::write(out, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    ::close(out);
    // Removes the partial file, so a later call creates a fresh key instead of rejecting the file
    // as damaged.
    if (!ok) {
      ::unlink(path.c_str());
      throw Error("cannot write the sealing key");
    }
    return key;
  }
  throw Error("cannot open the sealing key");
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

}  // namespace

std::string seal_secret(const fs::path& data_dir, const std::string& plain) {
  const std::string key = folder_key(data_dir);
  const std::string nonce = random_raw(kNonceBytes);
  std::string out(plain.size(), '\0');
  std::string tag(kTagBytes, '\0');
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  const bool ok =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) &&
      EVP_EncryptUpdate(ctx.get(), bytes(out), &len, bytes(plain),
                        static_cast<int>(plain.size())) &&
      EVP_EncryptFinal_ex(ctx.get(), bytes(out) + len, &len) &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), tag.data());
  if (!ok) throw Error("cannot seal the secret");
  // A 5-byte secret gives 12 + 5 + 16 = 33 bytes, which base64 writes as 44 characters.
  return base64_encode(nonce + out + tag);
}

std::optional<std::string> open_secret(const fs::path& data_dir, const std::string& sealed) {
  const auto raw = base64_decode(sealed);
  // Text that is not base64, or is shorter than nonce plus tag (28 bytes), cannot be opened.
  if (!raw || raw->size() < kNonceBytes + kTagBytes) return std::nullopt;
  std::string key;
  try {
    // If secret.key is missing, folder_key creates a new key, and the tag check below then fails
    // for text sealed under the old one.
    key = folder_key(data_dir);
  } catch (const Error&) {
    return std::nullopt;
  }
  const std::string nonce = raw->substr(0, kNonceBytes);
  const std::string text = raw->substr(kNonceBytes, raw->size() - kNonceBytes - kTagBytes);
  std::string tag = raw->substr(raw->size() - kTagBytes);
  std::string out(text.size(), '\0');
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  const bool ok =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) &&
      EVP_DecryptUpdate(ctx.get(), bytes(out), &len, bytes(text), static_cast<int>(text.size())) &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                          tag.data()) &&
      EVP_DecryptFinal_ex(ctx.get(), bytes(out) + len, &len) > 0;
  // EVP_DecryptFinal_ex checks the tag set above and returns 0 on a mismatch, which becomes
  // nullopt here.
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace velora::team
