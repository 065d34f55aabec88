#pragma once
// The native operations the page may ask a host for besides the commands; both hosts refuse
// everything else.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "core/messages.h"

namespace velora {

inline constexpr std::array<std::string_view, 5> kGrantedNativeOps = {"message", "open", "save",
                                                                      "open_url", "reveal"};

inline bool native_op_granted(std::string_view op) {
  return std::find(kGrantedNativeOps.begin(), kGrantedNativeOps.end(), op) !=
         kGrantedNativeOps.end();
}

inline std::string native_refused_text(std::string_view op) {
  std::string text(msg::kNativeRefused);
  text.replace(text.find("{op}"), 4, op);
  return text;
}

// Only web, mail and telephone addresses go to the system's default handler: never a local
// path or another scheme's handler.
inline bool openable_url(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char c : url) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  if (scheme == "http" || scheme == "https") return url.substr(colon + 1).starts_with("//");
  return scheme == "mailto" || scheme == "tel";
}

}  // namespace velora
