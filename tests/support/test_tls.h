#pragma once
// A certificate made at test time for stand-in HTTPS services on 127.0.0.1, and such a service.
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace velora::testing {

// A self-signed P-256 certificate for `dns_names` ("a.example,*.a.example"), written as PEM.
struct TestCertificate {
  std::filesystem::path cert;
  std::filesystem::path key;
};

inline TestCertificate make_test_certificate(const std::filesystem::path& dir,
                                             const std::string& dns_names) {
  auto fail = [](const char* what) { throw std::runtime_error(what); };
  // EVP_EC_gen makes a new key on each call, so no two test runs share a key; the unique_ptr frees
  // it on every throw below.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(EVP_EC_gen("P-256"), EVP_PKEY_free);
  if (!pkey) fail("key generation failed");
  std::unique_ptr<X509, decltype(&X509_free)> x(X509_new(), X509_free);
  // The version field counts from zero, so 2 marks an X.509 version 3 certificate, which
  // extensions require.
  X509_set_version(x.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 1);
  // The certificate is valid from one hour before now (-3600 s) to one day after (86400 s).
  X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), 86400);
  X509_set_pubkey(x.get(), pkey.get());
  X509_NAME* name = X509_get_subject_name(x.get());
  // The common name is the text before the first comma: "a.example,*.a.example" gives "a.example",
  // and a string with no comma is used whole.
  const std::string cn = dns_names.substr(0, dns_names.find(','));
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  // Issuer and subject are the same name object, which makes the certificate self-signed.
  X509_set_issuer_name(x.get(), name);
  std::string san;
  // One pass per comma-separated name: "a.example,*.a.example" builds
  // "DNS:a.example,DNS:*.a.example". `at` passes the end only after the last name is taken.
  for (size_t at = 0; at <= dns_names.size();) {
    size_t comma = dns_names.find(',', at);
    if (comma == std::string::npos) comma = dns_names.size();
    san += (san.empty() ? "DNS:" : ",DNS:") + dns_names.substr(at, comma - at);
    at = comma + 1;
  }
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Both issuer and subject are this certificate, so the extensions are built for a self-issued
  // one.
  X509V3_set_ctx(&ctx, x.get(), x.get(), nullptr, nullptr, 0);
  // CA:TRUE lets the same cert.pem serve as the trust root that a client verifies the server
  // against.
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, san},
                            std::pair{NID_basic_constraints, std::string("critical,CA:TRUE")}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext == nullptr) fail("certificate extension failed");
    X509_add_ext(x.get(), ext, -1);
    // X509_add_ext keeps its own copy, so the built extension is freed here on each pass.
    X509_EXTENSION_free(ext);
  }
  if (X509_sign(x.get(), pkey.get(), EVP_sha256()) == 0) fail("signing failed");

  TestCertificate out{dir / "cert.pem", dir / "key.pem"};
  FILE* f = std::fopen(out.cert.c_str(), "wb");
  PEM_write_X509(f, x.get());
  std::fclose(f);
  f = std::fopen(out.key.c_str(), "wb");
  // The private key is written without a cipher or passphrase.
  PEM_write_PrivateKey(f, pkey.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  return out;
}

// An HTTPS server on 127.0.0.1 and a free port, serving until destroyed.
class StandInServer {
 public:
  explicit StandInServer(const TestCertificate& cert)
      : server_(cert.cert.c_str(), cert.key.c_str()) {}
  ~StandInServer() { stop(); }

  httplib::SSLServer& server() { return server_; }

  int start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("stand-in could not bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
    return port_;
  }
  void stop() {
    // The thread is joinable only after start(); without that, stop() does nothing, so calling it
    // twice or before start is harmless.
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }
  int port() const { return port_; }

 private:
  httplib::SSLServer server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace velora::testing
