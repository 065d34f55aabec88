/*
 * Sends stored bytes as a download. The Content-Disposition header carries the file name twice:
 * once as a quoted ASCII fallback and once in a percent-encoded UTF-8 form.
 */
#include "team_server/attachment.h"

#include <cctype>

namespace velora::team {

namespace {

// The name as a header may carry it: no quotes, backslashes or control characters.
std::string header_safe(const std::string& name) {
  std::string out;
  for (unsigned char ch : name) {
    // Control characters, quotes and backslashes become '_', and bytes above 0x7f are dropped. So
    // résumé.pdf gives rsum.pdf, and a name made only of such bytes gives file.
    if (ch < 0x20 || ch == 0x7f || ch == '"' || ch == '\\') {
      out += '_';
    } else if (ch < 0x80) {
      out += static_cast<char>(ch);
    }
  }
  return out.empty() ? "file" : out;
}

std::string percent_encoded(const std::string& s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : s) {
    // Letters, digits and -._~ pass through. Every other byte becomes %XX in upper case, so a
    // space is %20 and é is %C3%A9.
    if (std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    }
  }
  return out;
}

}  // namespace

void send_attachment(http::Response& res, std::string bytes, const std::string& name) {
  res.status = 200;
  res.set_text(std::move(bytes), "application/octet-stream");
  res.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + header_safe(name) +
                                                      "\"; filename*=UTF-8''" +
                                                      percent_encoded(name));
}

}  // namespace velora::team
