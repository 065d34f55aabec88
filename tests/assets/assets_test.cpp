/*
 * Checks the built-in asset table against the files in the build's asset output directory. Every
 * file must be found under its slash-prefixed relative path with identical bytes and a content
 * type chosen by its extension. The root must answer as index.html, identical files must share one
 * stored block, and the content security policy must list each script's SHA-256 hash in base64.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "assets/asset_table.h"
#include "assets/assets.h"

namespace velora {
namespace {

namespace fs = std::filesystem;

const fs::path kDist = VELORA_ASSET_DIST;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::map<std::string, std::string> dist_files() {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(kDist)) {
    // generic_string always uses forward slashes, so a nested file becomes a key like
    // /scripts/app.js on every platform.
    if (e.is_regular_file()) out["/" + fs::relative(e.path(), kDist).generic_string()] = slurp(e);
  }
  return out;
}

TEST(Assets, EveryKeyDecodesToItsFileWithTheTypeOfItsExtension) {
  const auto files = dist_files();
  ASSERT_FALSE(files.empty()) << kDist;
  std::set<std::string> keys;
  for (auto k : asset_keys()) keys.emplace(k);
  std::set<std::string> expected;
  for (const auto& [k, body] : files) expected.insert(k);
  // Set equality catches both a file missing from the table and a table key with no file behind
  // it.
  EXPECT_EQ(keys, expected);

  const std::map<std::string, std::string> types = {{".html", "text/html; charset=utf-8"},
                                                    {".js", "text/javascript; charset=utf-8"},
                                                    {".css", "text/css; charset=utf-8"},
                                                    {".png", "image/png"}};
  for (const auto& [key, body] : files) {
    SCOPED_TRACE(key);
    auto a = find_asset(key);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->body, body);
    auto t = types.find(fs::path(key).extension().string());
    ASSERT_NE(t, types.end()) << "unexpected kind of asset";
    EXPECT_EQ(a->content_type, t->second);
  }
}

TEST(Assets, RootAnswersAsIndexAndUnknownPathsAreNotFound) {
  auto root = find_asset("/");
  auto index = find_asset("/index.html");
  ASSERT_TRUE(root && index);
  EXPECT_EQ(root->body, index->body);
  EXPECT_EQ(root->content_type, index->content_type);
  EXPECT_NE(index->body.find("<div id=\"root\">"), std::string::npos);
  // Each path differs from a real key only in form, and none of them may be normalised into a
  // match.
  for (auto path : {"", "/index", "index.html", "/assets/", "/../index.html", "/index.html/"}) {
    EXPECT_FALSE(find_asset(path)) << path;
  }
}

TEST(Assets, IdenticalFilesShareOneBlock) {
  std::map<std::string, size_t> block_of_body;
  std::set<size_t> used;
  for (size_t i = 0; i < asset_table::kEntryCount; ++i) {
    const auto& e = asset_table::kEntries[i];
    auto a = find_asset(e.key);
    ASSERT_TRUE(a);
    // try_emplace keeps the first block seen for a body, so a later entry with the same bytes but
    // another block fails the expectation.
    auto [it, fresh] = block_of_body.try_emplace(a->body, e.block);
    EXPECT_EQ(it->second, e.block) << e.key << " repeats another file but has its own block";
    used.insert(e.block);
  }
  // Together the two counts say every block is used and no two blocks hold the same bytes.
  EXPECT_EQ(used.size(), asset_table::kBlockCount);
  EXPECT_EQ(block_of_body.size(), asset_table::kBlockCount);
  auto logo = find_asset("/logo.png");
  auto icon = find_asset("/velora-icon.png");
  ASSERT_TRUE(logo && icon);
  EXPECT_EQ(logo->body, icon->body);
  EXPECT_LT(asset_table::kBlockCount, asset_table::kEntryCount);
}

std::string sha256_b64(const std::string& in) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(in.data()), in.size(), d);
  // A 32-byte digest encodes to 44 characters plus the terminator EVP_EncodeBlock writes, so 64
  // zeroed bytes leave room and read back as a C string.
  unsigned char b64[64] = {};
  EVP_EncodeBlock(b64, d, SHA256_DIGEST_LENGTH);
  return reinterpret_cast<char*>(b64);
}

TEST(Assets, PolicyListsItsDirectivesInOrderWithEveryScriptHash) {
  std::string hashes;
  for (const auto& [key, body] : dist_files()) {
    // The map iterates in key order, so the hashes are expected in sorted path order.
    if (key.ends_with(".js")) hashes += " 'sha256-" + sha256_b64(body) + "'";
  }
  ASSERT_FALSE(hashes.empty());
  const std::string expected =
      "default-src 'self'; script-src 'self'" + hashes +
      "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: velora: "
      "http://127.0.0.1:*; font-src 'self' data:; connect-src 'self' velora: "
      "http://127.0.0.1:* http: https:; media-src 'self' velora: http://127.0.0.1:*; frame-src "
      "'self' data:; worker-src 'self' blob:; child-src 'self' blob:; object-src 'none'; "
      "base-uri 'self'; form-action 'none'; frame-ancestors 'none'";
  EXPECT_EQ(content_security_policy(), expected);
}

}  // namespace
}  // namespace velora
