/*
 * Builds a plain-text UTF-8 message and sends it through libcurl's SMTP client, answering nullopt
 * on success or a sentence for the administrator. smtp_message writes the headers, flattening
 * every value to one line, and normalises the body to CRLF lines. smtp_send picks smtps or smtp
 * from the security setting, requires STARTTLS when asked, and passes credentials only over an
 * encrypted connection. The payload is streamed to libcurl by read_upload from an Upload cursor
 * that lives on the stack for the whole transfer.
 */
#include "team_server/smtp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "portability/base64.h"
#include "team_server/messages.h"
#include "team_server/secrets.h"

namespace velora::team {

namespace {

// Ten seconds to connect, sixty for the whole transfer.
constexpr long kConnectTimeoutMs = 10'000;
constexpr long kTotalTimeoutMs = 60'000;

// A header value on one line: a CR or LF would start a header of the sender's choosing.
std::string one_line(std::string_view v) {
  std::string out;
  for (char ch : v) out += (ch == '\r' || ch == '\n') ? ' ' : ch;
  return out;
}

// Plain ASCII as it is; anything else as an encoded word.
std::string header_text(std::string_view v) {
  const std::string line = one_line(v);
  // One byte outside printable ASCII turns the whole value into a base64 encoded word; for
  // example, a subject with "é" is encoded whole.
  for (unsigned char ch : line) {
    if (ch < 0x20 || ch > 0x7e) return "=?UTF-8?B?" + base64_encode(line) + "?=";
  }
  return line;
}

// RFC 5322 date in UTC; names fixed, so the process's locale cannot change them.
std::string mail_date(int64_t at_ms) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // An at_ms of zero or less stamps the current time.
  const std::time_t t = at_ms > 0 ? static_cast<std::time_t>(at_ms / 1000) : std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday],
                tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return buf;
}

// Turns CR, LF and CRLF each into CRLF and ensures a final CRLF. Example: "a\nb" becomes
// "a\r\nb\r\n", and empty text becomes "\r\n".
std::string crlf_lines(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (ch == '\n') {
      out += "\r\n";
    } else {
      out += ch;
    }
  }
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
  return out;
}

// at counts the payload bytes already handed to libcurl.
struct Upload {
  const std::string& data;
  size_t at = 0;
};

// Copies at most size * n of the remaining bytes; returning 0 once everything is sent ends the
// upload.
size_t read_upload(char* buf, size_t size, size_t n, void* user) {
  auto* up = static_cast<Upload*>(user);
  const size_t len = std::min(size * n, up->data.size() - up->at);
  std::memcpy(buf, up->data.data() + up->at, len);
  up->at += len;
  return len;
}

}  // namespace

std::string smtp_message(const SmtpSettings& s, const Mail& mail) {
  const size_t at = s.from.find('@');
  // The Message-ID domain is the part after the sender's '@', or "localhost" without one.
  const std::string domain = at == std::string::npos ? "localhost" : s.from.substr(at + 1);
  std::string m;
  m += "Date: " + mail_date(mail.at) + "\r\n";
  m += "From: " + one_line(s.from) + "\r\n";
  m += "To: " + one_line(mail.to) + "\r\n";
  m += "Subject: " + header_text(mail.subject) + "\r\n";
  m += "Message-ID: <" + random_token() + "@" + one_line(domain) + ">\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: text/plain; charset=utf-8\r\n";
  m += "Content-Transfer-Encoding: 8bit\r\n";
  m += "\r\n";
  m += crlf_lines(mail.text);
  return m;
}

std::optional<std::string> smtp_send(const SmtpSettings& s, const Mail& mail) {
  CURL* h = curl_easy_init();
  if (!h) return std::string("The mail client could not start.");
  // "tls" means TLS from the first byte (smtps); every other setting connects in plain smtp.
  const std::string url = std::string(s.security == "tls" ? "smtps://" : "smtp://") + s.host + ":" +
                          std::to_string(s.port);
  const std::string payload = smtp_message(s, mail);
  const std::string from = "<" + one_line(s.from) + ">";
  curl_slist* rcpt = curl_slist_append(nullptr, ("<" + one_line(mail.to) + ">").c_str());
  Upload up{payload};
  char err[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Only SMTP protocols are allowed, proxies are ignored whatever the environment says, and
  // NOSIGNAL keeps libcurl's timeouts from using signals in this threaded server.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, err);
  // STARTTLS must succeed: falling back to plain text would send the password in clear.
  curl_easy_setopt(h, CURLOPT_USE_SSL,
                   s.security == "starttls" ? static_cast<long>(CURLUSESSL_ALL)
                                            : static_cast<long>(CURLUSESSL_NONE));
  // A configured CA file replaces the default trust store for checking the server.
  if (!s.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, s.ca_file.c_str());
  // An internal relay without encryption is never handed the credentials.
  if (!s.user.empty() && s.security != "none") {
    curl_easy_setopt(h, CURLOPT_USERNAME, s.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, s.password.c_str());
  }
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(h, CURLOPT_READDATA, &up);
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);

  const CURLcode rc = curl_easy_perform(h);
  // The recipient list and the handle are freed whatever the result.
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(h);
  if (rc == CURLE_OK) return std::nullopt;
  // The refusals an administrator can act on get their own sentence.
  if (rc == CURLE_USE_SSL_FAILED) return std::string(msg::kSmtpNoStartTls);
  if (rc == CURLE_PEER_FAILED_VERIFICATION) return std::string(msg::kSmtpUntrusted);
  // libcurl's detailed error text is preferred, with the generic text for the code as a fallback.
  return err[0] ? std::string(err) : std::string(curl_easy_strerror(rc));
}

}  // namespace velora::team
