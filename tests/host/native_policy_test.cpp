/*
 * Checks two host rules: which native operations a page may call, and which addresses it may open.
 * Operation names must match a fixed set exactly, and a refusal is a fixed sentence that names the
 * operation. Only web, mail and phone addresses are openable.
 */
#include "host/native_policy.h"

#include <gtest/gtest.h>

namespace velora {
namespace {

TEST(NativePolicy, OnlyTheGrantedOperationsPass) {
  for (auto op : {"message", "open", "save", "open_url", "reveal"}) {
    EXPECT_TRUE(native_op_granted(op)) << op;
  }
  // "Message" is refused while "message" passes, so names are compared case-sensitively; the empty
  // name is refused like any unknown one.
  for (auto op : {"close", "set_title", "create_window", "open_path", "", "Message", "confirm"}) {
    EXPECT_FALSE(native_op_granted(op)) << op;
  }
  EXPECT_EQ(native_refused_text("close"), "The page may not call the native operation close.");
}

TEST(NativePolicy, OpensWebMailAndPhoneAddressesOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/a?b#c", true},
      {"http://127.0.0.1:8080/", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:team@example.org", true},
      {"tel:+441234567890", true},
      {"file:///etc/passwd", false},
      {"/etc/passwd", false},
      {"javascript:alert(1)", false},
      {"velora://localhost/index.html", false},
      {"ftp://example.org/", false},
      {"smb://server/share", false},
      {"http:example.com", false},
      {"https://example.com/\n--flag", false},
      {"", false},
  };
  // The upper-case "HTTPS" passes, so the scheme is matched without regard to case. An http
  // address without "//" fails, and so does a web address with an embedded newline.
  for (const auto& [url, ok] : cases) EXPECT_EQ(openable_url(url), ok) << url;
}

}  // namespace
}  // namespace velora
