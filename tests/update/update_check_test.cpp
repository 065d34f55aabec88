/*
 * Tests the update-checking helpers without any network. It covers how a URL's host is taken out
 * and matched against the approved domain, how version strings are split into numeric parts and
 * ordered, and how a manifest is read into the fixed record that build_update_info returns. Each
 * test is table driven and prints the failing input. info_of pins the running version and the
 * check time, so every manifest case is judged against the same record.
 */
#include "update/update_check.h"

#include <gtest/gtest.h>

namespace velora {
namespace {

// parse_url_host must reject anything but lowercase https with a non-empty host and no user
// information, and must lowercase the host and drop the port. is_approved_host then accepts only
// the domain or a subdomain, so a trailing dot, a glued prefix or the domain used as a left label
// all fail.
TEST(UpdateCheck, HostRules) {
  const std::string d = "veloranexa.com";
  struct Case {
    const char* url;
    const char* host;  // nullptr: no host
    bool approved;
  };
  const Case cases[] = {
      {"https://veloranexa.com/updates/latest.json", "veloranexa.com", true},
      {"https://VeloraNexa.COM:8443/x", "veloranexa.com", true},
      {"https://dl.veloranexa.com", "dl.veloranexa.com", true},
      {"https://veloranexa.com./x", "veloranexa.com.", false},
      {"https://evilveloranexa.com/x", "evilveloranexa.com", false},
      {"https://veloranexa.com.evil.org/", "veloranexa.com.evil.org", false},
      // The authority ends at the first "/", "?" or "#", whichever comes first.
      {"https://evil.org?.veloranexa.com/", "evil.org", false},
      {"https://evil.org#@veloranexa.com", "evil.org", false},
      // User information is refused outright.
      {"https://user@veloranexa.com/x", nullptr, false},
      {"https://veloranexa.com@evil.org/x", nullptr, false},
      {"http://veloranexa.com/x", nullptr, false},
      {"HTTPS://veloranexa.com/x", nullptr, false},
      {"https:///path", nullptr, false},
      {"https://:443/", nullptr, false},
  };
  for (const auto& c : cases) {
    const auto host = parse_url_host(c.url);
    // A null expected host means parsing itself must fail, so the approval check is skipped for
    // that row.
    if (c.host == nullptr) {
      EXPECT_FALSE(host) << c.url;
      continue;
    }
    ASSERT_TRUE(host) << c.url;
    EXPECT_EQ(*host, c.host) << c.url;
    EXPECT_EQ(is_approved_host(*host, d), c.approved) << c.url;
  }
}

// Every neighbour pair is checked in both directions. Pre-release tags sort before their release,
// numeric identifiers compare as numbers (beta.2 before beta.11), numbers come before words
// (alpha.1 before alpha.beta), a fourth part outranks its absence, and a leading v is ignored.
TEST(UpdateCheck, VersionOrder) {
  // Each is older than the next.
  const char* ladder[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                          "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                          "1.0.0",        "2.0.4-rc.1",    "2.0.4",
                          "2.0.4.1",      "2.0.5-beta.1",  "v2.1.0"};
  for (size_t i = 0; i + 1 < std::size(ladder); ++i) {
    EXPECT_TRUE(compare_versions(ladder[i], ladder[i + 1]) < 0)
        << ladder[i] << " " << ladder[i + 1];
    EXPECT_TRUE(compare_versions(ladder[i + 1], ladder[i]) > 0)
        << ladder[i + 1] << " " << ladder[i];
  }
  struct Same {
    const char* a;
    const char* b;
  };
  // Missing parts count as zero, and spaces, a capital V and build metadata after + are dropped. A
  // part that does not start with a digit, or whose digits overflow 64 bits, counts as zero. So
  // "Release 2.1" reads as 0.1, and the twenty nines read as 2.0.
  for (auto [a, b] :
       {Same{"2.0.4", "2.0.4.0"}, Same{" V2.0.4 ", "2.0.4"}, Same{"2.0.4+build.7", "2.0.4"},
        Same{"Release 2.1", "0.1"}, Same{"2.99999999999999999999", "2.0"}}) {
    EXPECT_TRUE(compare_versions(a, b) == 0) << a << " " << b;
  }
  // "x1" has no leading digit and gives 0, "3b" keeps its leading 3, and the empty part after the
  // final dot adds a fourth 0.
  EXPECT_EQ(parse_version_parts("2.x1.3b.").size(), 4u);
  EXPECT_EQ(parse_version_parts("2.x1.3b."), (std::vector<uint64_t>{2, 0, 3, 0}));
}

UpdateConfig config() { return default_update_config(); }

// The record is built as if the app ran 2.0.4, with a fixed millisecond check time so checked_at
// is reproducible.
Json info_of(const char* manifest) {
  return build_update_info(Json::parse(manifest), "2.0.4", config(), 1'765'712'283'120);
}

TEST(UpdateCheck, ManifestReading) {
  const std::string page = config().download_page;
  struct Case {
    const char* manifest;
    const char* field;
    Json expected;
  };
  // The version is taken from the first non-blank of its keys, and numbers become text. A url or
  // download entry is kept only on an approved host, otherwise the default download page is used.
  // Size must be a positive integer. sha256 must be 64 hex digits and is lowercased. A non-boolean
  // mandatory gives way to required. A manifest that is not an object yields the fallbacks.
  const Case cases[] = {
      {R"({"version":"v2.1.0"})", "latest", "2.1.0"},
      {R"({"version":"v2.1.0"})", "available", true},
      {R"({"version":"2.0.4.0"})", "available", false},
      {R"({"version":3})", "latest", "3"},
      {R"({"version":3})", "available", true},
      {R"({"version":2.10})", "latest", "2.1"},
      {R"({"version":2.0})", "latest", "2.0"},
      {R"({"tag_name":"V2.2"})", "latest", "2.2"},
      {R"({"version":"  ","tag":"2.3"})", "latest", "2.3"},
      {R"({"name":"Release 2.1"})", "available", false},
      {R"({"url":"https://veloranexa.com/r/2.1"})", "url", "https://veloranexa.com/r/2.1"},
      {R"({"url":"https://evil.org/r/2.1"})", "url", page},
      {R"({"downloads":{"windows":"https://veloranexa.com/a.msi"}})", "url", page},
      {R"({"downloads":{"linux":{"url":"https://dl.veloranexa.com/a.deb"},
           "windows":{"url":"https://dl.veloranexa.com/a.msi"}}})",
       "url", "https://dl.veloranexa.com/a.deb"},
      {R"({"downloads":{"win":{"href":"https://dl.veloranexa.com/w"}},
           "page":"https://veloranexa.com/p"})",
       "url", "https://dl.veloranexa.com/w"},
      {R"({"downloads":{"windows":{"size":0,"bytes":5}},"size":7})", "size", 7},
      {R"({"downloads":{"windows":{"size":9}},"size":7})", "size", 9},
      {R"({"size":-1,"bytes":"5","size_bytes":0})", "size", 0},
      {R"({"size":5.0})", "size", 0},
      {R"({"sha256":"ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789"})", "sha256",
       "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789"},
      {R"({"sha256":"ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF012345678"})", "sha256",
       ""},
      {R"({"hash":"gbcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789"})", "sha256",
       ""},
      {R"({"mandatory":"yes","required":true})", "mandatory", true},
      {R"({"mandatory":false,"critical":true})", "mandatory", false},
      {R"({"notes":" n ","released":"2026-12-01"})", "notes", "n"},
      {R"({"published_at":"2026-12-01"})", "released", "2026-12-01"},
      {R"([1,2])", "url", page},
      {R"([1,2])", "latest", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(info_of(c.manifest)[c.field], c.expected) << c.manifest << " " << c.field;
  }
}

// The keys are read in iteration order, which pins both the set of fields and their order.
TEST(UpdateCheck, RecordShape) {
  const Json info = info_of(R"({"version":"2.1.0"})");
  std::vector<std::string> keys;
  for (auto& [k, v] : info.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"current", "latest", "available", "mandatory", "notes",
                                            "released", "url", "size", "sha256", "checked_at"}));
  EXPECT_EQ(info["current"], "2.0.4");
  EXPECT_EQ(info["checked_at"], "2025-12-14T11:38:03.120+00:00");
  // At zero no fraction is printed, while the check time above keeps its milliseconds.
  EXPECT_EQ(rfc3339_utc(0), "1970-01-01T00:00:00+00:00");
}

}  // namespace
}  // namespace velora
