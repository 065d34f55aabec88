/*
 * Runs a test SMTP listener on a background thread that serves one client at a time, answers a
 * fixed script of replies, and switches a session to TLS on STARTTLS. The constructor builds the
 * certificate and TLS context first, then opens the listening socket, then starts the thread, so
 * serve never runs without a context. Each line read is logged with whether the session was under
 * TLS at that moment, and each finished DATA is kept as a mail. Both lists sit under one mutex,
 * and the condition variable wakes wait_for.
 */
#pragma once
// A mail server for tests on 127.0.0.1 that offers STARTTLS with a throw-away self-signed
// certificate made when it starts, and notes of every line it hears whether it came before or
// after TLS began.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "smtp_catcher.h"

namespace velora::testing {

// One client line without its CR LF; tls tells whether the session's handshake had finished when
// the line was taken from the buffer.
struct HeardLine {
  bool tls = false;
  std::string text;
};

class StartTlsCatcher {
 public:
  // Writes the certificate to `cert_file`, for the client to trust. With `offer_starttls` false
  // it speaks plain text only, still offering AUTH.
  explicit StartTlsCatcher(const std::filesystem::path& cert_file, bool offer_starttls = true)
      : offer_(offer_starttls) {
    make_certificate(cert_file);
    fd_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { serve(); });
  }
  // Setting stop_ lets serve leave within one 100 ms poll, but join also waits for any session in
  // progress, whose reads each time out after 5 seconds. The socket and context are released only
  // once the thread is gone.
  ~StartTlsCatcher() {
    stop_ = true;
    thread_.join();
    close(fd_);
    SSL_CTX_free(ctx_);
  }
  StartTlsCatcher(const StartTlsCatcher&) = delete;
  StartTlsCatcher& operator=(const StartTlsCatcher&) = delete;

  int port() const { return port_; }

  // Waits up to five seconds for at least `n` messages; answers those there are.
  std::vector<CaughtMail> wait_for(size_t n) {
    std::unique_lock lk(mu_);
    // Returns a copy either way, so the caller checks the size; fewer than n mails means the five
    // seconds ran out.
    cv_.wait_for(lk, std::chrono::seconds(5), [&] { return mails_.size() >= n; });
    return mails_;
  }
  // Every line the clients sent, every session, in order.
  std::vector<HeardLine> heard() {
    std::lock_guard lk(mu_);
    return heard_;
  }

 private:
  struct Session {
    int fd = -1;
    SSL* ssl = nullptr;
    std::string buf;
  };

  void make_certificate(const std::filesystem::path& cert_file) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* cert = X509_new();
    if (!key || !cert) throw std::runtime_error("no key");
    // The value 2 means an X.509 v3 certificate. Dating notBefore a minute back tolerates small
    // clock differences, and the certificate lasts an hour.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
    X509_sign(cert, key, EVP_sha256());

    FILE* f = std::fopen(cert_file.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write the certificate");
    PEM_write_X509(f, cert);
    std::fclose(f);

    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx_, cert);
    SSL_CTX_use_PrivateKey(ctx_, key);
    X509_free(cert);
    EVP_PKEY_free(key);
  }

  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      // A receive timeout makes a silent client's read fail after 5 seconds, which ends its
      // session instead of holding the only serving thread.
      timeval wait{5, 0};
      setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      Session s;
      s.fd = c;
      session(s);
      if (s.ssl) {
        SSL_shutdown(s.ssl);
        SSL_free(s.ssl);
      }
      close(c);
    }
  }

  void say(Session& s, const std::string& line) {
    if (s.ssl) {
      SSL_write(s.ssl, line.data(), static_cast<int>(line.size()));
    } else {
      send(s.fd, line.data(), line.size(), MSG_NOSIGNAL);
    }
  }

  // The next CR LF line, or false when the client went away.
  bool read_line(Session& s, std::string& line) {
    for (;;) {
      // A line is taken only once its CR LF is buffered, so one recv may yield several lines. For
      // "EHLO x\r\nQUIT\r\n" the first pass returns "EHLO x" and erases 8 bytes, and the next call
      // finds QUIT without reading.
      const size_t end = s.buf.find("\r\n");
      if (end != std::string::npos) {
        line = s.buf.substr(0, end);
        s.buf.erase(0, end + 2);
        std::lock_guard lk(mu_);
        heard_.push_back(HeardLine{s.ssl != nullptr, line});
        return true;
      }
      char chunk[4096];
      const long n =
          s.ssl ? SSL_read(s.ssl, chunk, sizeof chunk) : recv(s.fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      s.buf.append(chunk, static_cast<size_t>(n));
    }
  }

  void session(Session& s) {
    say(s, "220 catcher ready\r\n");
    std::string line;
    CaughtMail mail;
    while (read_line(s, line)) {
      const std::string verb = line.substr(0, 4);
      if (verb == "EHLO" || verb == "HELO") {
        say(s, offer_ && !s.ssl ? "250-catcher\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n"
                                : "250-catcher\r\n250 AUTH PLAIN\r\n");
      } else if (line == "STARTTLS") {
        if (!offer_ || s.ssl) {
          say(s, "502 not offered\r\n");
          continue;
        }
        say(s, "220 go ahead\r\n");
        s.ssl = SSL_new(ctx_);
        SSL_set_fd(s.ssl, s.fd);
        // A failed handshake ends the session. So do plain bytes sent after STARTTLS but before
        // the handshake, which would otherwise be handled as if they had come under TLS.
        if (SSL_accept(s.ssl) != 1 || !s.buf.empty()) return;
      } else if (verb == "AUTH") {
        // AUTH PLAIN with its credentials on the line, or on the next one when asked for.
        if (line.find(' ', 5) == std::string::npos) {
          say(s, "334 \r\n");
          if (!read_line(s, line)) return;
        }
        say(s, "235 ok\r\n");
      } else if (verb == "MAIL") {
        mail = CaughtMail{};
        // Takes everything after the first colon, so "MAIL FROM:<a@b>" gives "<a@b>". A line
        // without a colon is kept whole, since npos plus one is zero.
        mail.from = line.substr(line.find(':') + 1);
        say(s, "250 ok\r\n");
      } else if (verb == "RCPT") {
        mail.to.push_back(line.substr(line.find(':') + 1));
        say(s, "250 ok\r\n");
      } else if (verb == "DATA") {
        say(s, "354 go on\r\n");
        while (read_line(s, line) && line != ".") mail.data += line + "\r\n";
        {
          std::lock_guard lk(mu_);
          mails_.push_back(mail);
        }
        cv_.notify_all();
        say(s, "250 queued\r\n");
      } else if (verb == "QUIT") {
        say(s, "221 bye\r\n");
        return;
      } else {
        say(s, "250 ok\r\n");
      }
    }
  }

  const bool offer_;
  SSL_CTX* ctx_ = nullptr;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  // Guards mails_ and heard_, which the serving thread writes and test threads read.
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<CaughtMail> mails_;
  std::vector<HeardLine> heard_;
};

}  // namespace velora::testing
