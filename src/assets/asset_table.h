#pragma once
// The generated table behind find_asset: each key names one brotli block; keys whose files
// are identical share a block.
#include <cstddef>
#include <string_view>

namespace velora::asset_table {

struct Block {
  const unsigned char* data;
  size_t size;          // compressed
  size_t decoded_size;  // original
};

struct Entry {
  std::string_view key;  // request path, beginning with "/"
  size_t block;
};

extern const Block kBlocks[];
extern const size_t kBlockCount;
extern const Entry kEntries[];  // sorted by key
extern const size_t kEntryCount;
// 'sha256-…' of every script, in key order, for the policy's script-src.
extern const std::string_view kScriptHashes[];
extern const size_t kScriptHashCount;

}  // namespace velora::asset_table
