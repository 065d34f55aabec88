/*
 * Serves the embedded files from a generated table. find_asset binary-searches the sorted keys,
 * decompresses the key's brotli block into a new string on each call, and pairs it with a content
 * type chosen by extension. asset_keys lists every key, and content_security_policy builds the
 * page policy once, with the embedded scripts' hashes in script-src.
 */
#include "assets/assets.h"

#include <brotli/decode.h>

#include <algorithm>

#include "assets/asset_table.h"

namespace velora {

namespace {

std::string_view content_type_of(std::string_view key) {
  // Suffixes are tried in order; a key ending in none of them gets application/octet-stream.
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".ico", "image/x-icon"},
  };
  for (const auto& [ext, type] : kTypes) {
    if (key.ends_with(ext)) return type;
  }
  return "application/octet-stream";
}

std::optional<std::string> decode(const asset_table::Block& b) {
  // The buffer is sized to decoded_size exactly. size is in/out for BrotliDecoderDecompress, and a
  // failure, or output shorter than decoded_size, yields nullopt.
  std::string out(b.decoded_size, '\0');
  size_t size = out.size();
  if (BrotliDecoderDecompress(b.size, b.data, &size, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      size != b.decoded_size) {
    return std::nullopt;
  }
  return out;
}

// The page's policy; the embedded scripts' hashes join script-src. The asset protocol and
// the command bridge are this program's scheme and the loopback host's origin.
std::string build_policy() {
  std::string script_src = "'self'";
  // Each embedded script hash is appended after 'self', separated by a space.
  for (size_t i = 0; i < asset_table::kScriptHashCount; ++i) {
    script_src += ' ';
    script_src += asset_table::kScriptHashes[i];
  }
  const std::pair<std::string_view, std::string> directives[] = {
      {"default-src", "'self'"},
      {"script-src", script_src},
      {"style-src", "'self' 'unsafe-inline'"},
      {"img-src", "'self' data: blob: velora: http://127.0.0.1:*"},
      {"font-src", "'self' data:"},
      {"connect-src", "'self' velora: http://127.0.0.1:* http: https:"},
      {"media-src", "'self' velora: http://127.0.0.1:*"},
      {"frame-src", "'self' data:"},
      {"worker-src", "'self' blob:"},
      {"child-src", "'self' blob:"},
      {"object-src", "'none'"},
      {"base-uri", "'self'"},
      {"form-action", "'none'"},
      {"frame-ancestors", "'none'"},
  };
  std::string policy;
  // Directives are joined as "name sources" separated by "; ", giving e.g. "default-src 'self';
  // script-src 'self' …".
  for (const auto& [name, sources] : directives) {
    if (!policy.empty()) policy += "; ";
    policy += name;
    policy += ' ';
    policy += sources;
  }
  return policy;
}

}  // namespace

std::optional<Asset> find_asset(std::string_view path) {
  // "/" becomes index.html before both the lookup and the content type choice, so it is served as
  // HTML.
  if (path == "/") path = "/index.html";
  const auto* begin = asset_table::kEntries;
  const auto* end = begin + asset_table::kEntryCount;
  // The binary search needs kEntries sorted by key in string_view order. An absent key, or a block
  // that fails to decode, gives nullopt. Keys sharing a block decode to the same bytes.
  const auto* it = std::lower_bound(
      begin, end, path, [](const asset_table::Entry& e, std::string_view k) { return e.key < k; });
  if (it == end || it->key != path) return std::nullopt;
  auto body = decode(asset_table::kBlocks[it->block]);
  if (!body) return std::nullopt;
  return Asset{std::move(*body), std::string(content_type_of(path))};
}

std::vector<std::string_view> asset_keys() {
  std::vector<std::string_view> keys;
  for (size_t i = 0; i < asset_table::kEntryCount; ++i)
    keys.push_back(asset_table::kEntries[i].key);
  return keys;
}

std::string_view content_security_policy() {
  // Built on the first call through a function-local static, so later calls return a view of the
  // same string, valid for the rest of the program.
  static const std::string policy = build_policy();
  return policy;
}

}  // namespace velora
