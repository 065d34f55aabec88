// Build tool: compresses every file of the built front end into a generated C++ asset table.
// usage: velora_embed_assets DIST_DIR OUT_CPP MANIFEST_JSON
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary. It throws when the input stream fails for a reason other than
// reaching end of file, such as a file that cannot be opened.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  if (!in.good() && !in.eof()) throw std::runtime_error("cannot read " + p.string());
  return s.str();
}

// The output buffer starts at Brotli's worst-case bound, and a zero bound falls back to input plus
// 1024 bytes. size goes in as the capacity and comes back as the compressed length, which trims
// the buffer. Text mode is chosen by the caller for every file except .png.
std::string compress(const std::string& in, bool text) {
  size_t size = BrotliEncoderMaxCompressedSize(in.size());
  if (size == 0) size = in.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
                             text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, in.size(),
                             reinterpret_cast<const uint8_t*>(in.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// The 32-byte digest encodes to 44 base64 characters plus the terminating NUL, which fits in 64.
std::string sha256_base64(const std::string& in) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(in.data()), in.size(), digest);
  unsigned char b64[64] = {};
  EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return reinterpret_cast<char*>(b64);
}

// Escapes only quote and backslash, which is enough for both the generated C++ literals and the
// JSON manifest.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// Exits with 2 on wrong arguments, 1 on any error, and 0 on success.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: velora_embed_assets DIST_DIR OUT_CPP MANIFEST_JSON\n";
    return 2;
  }
  try {
    const fs::path dist = argv[1];
    if (!fs::exists(dist / "index.html"))
      throw std::runtime_error("no index.html in " + dist.string());
    // Keys are "/" plus the path relative to DIST_DIR with forward slashes. The sorted map makes
    // the generated file the same on every run.
    std::map<std::string, fs::path> files;  // key -> file, in key order
    for (const auto& e : fs::recursive_directory_iterator(dist)) {
      if (!e.is_regular_file()) continue;
      files["/" + fs::relative(e.path(), dist).generic_string()] = e.path();
    }

    std::vector<std::string> blocks;  // compressed
    std::vector<size_t> decoded_sizes;
    std::map<std::string, size_t> by_content;  // identical files share one block
    std::vector<std::pair<std::string, size_t>> entries;
    std::vector<std::string> script_hashes;
    for (const auto& [key, path] : files) {
      const std::string body = read_file(path);
      // The whole body is the key, so a second identical file reuses the first one's block index
      // and adds no block.
      auto [it, fresh] = by_content.try_emplace(body, blocks.size());
      if (fresh) {
        const bool text = !key.ends_with(".png");
        blocks.push_back(compress(body, text));
        decoded_sizes.push_back(body.size());
      }
      entries.emplace_back(key, it->second);
      // Each .js file is hashed over its uncompressed body and written in the quoted 'sha256-…'
      // form used by Content-Security-Policy hash sources.
      if (key.ends_with(".js")) script_hashes.push_back("'sha256-" + sha256_base64(body) + "'");
    }

    std::ostringstream o;
    o << "// Generated at build time from the built front end.\n"
         "#include \"assets/asset_table.h\"\n\nnamespace velora::asset_table {\nnamespace {\n";
    for (size_t i = 0; i < blocks.size(); ++i) {
      o << "const unsigned char b" << i << "[] = {";
      for (size_t j = 0; j < blocks[i].size(); ++j) {
        if (j % 24 == 0) o << "\n";
        o << static_cast<unsigned>(static_cast<unsigned char>(blocks[i][j])) << ',';
      }
      o << "};\n";
    }
    o << "}  // namespace\n\nconst Block kBlocks[] = {\n";
    for (size_t i = 0; i < blocks.size(); ++i) {
      o << "    {b" << i << ", sizeof b" << i << ", " << decoded_sizes[i] << "},\n";
    }
    o << "};\nconst size_t kBlockCount = " << blocks.size() << ";\n\nconst Entry kEntries[] = {\n";
    for (const auto& [key, block] : entries) o << "    {" << quoted(key) << ", " << block << "},\n";
    o << "};\nconst size_t kEntryCount = " << entries.size() << ";\n\n"
      << "const std::string_view kScriptHashes[] = {\n";
    for (const auto& h : script_hashes) o << "    " << quoted(h) << ",\n";
    // An empty placeholder keeps the array from having zero size, while the count stays 0.
    if (script_hashes.empty()) o << "    \"\",\n";
    o << "};\nconst size_t kScriptHashCount = " << script_hashes.size()
      << ";\n\n}  // namespace velora::asset_table\n";

    std::ostringstream m;
    m << "{\"keys\":[";
    for (size_t i = 0; i < entries.size(); ++i) m << (i ? "," : "") << quoted(entries[i].first);
    m << "],\"blocks\":" << blocks.size() << "}\n";

    const fs::path out = argv[2];
    fs::create_directories(out.parent_path());
    const std::string code = o.str();
    // The table is rewritten only when its text changed, so an unchanged table keeps its
    // timestamp.
    if (!fs::exists(out) || read_file(out) != code) {
      std::ofstream(out, std::ios::binary) << code;
    }
    // The manifest lists every key in the same order and is always rewritten.
    std::ofstream(argv[3], std::ios::binary) << m.str();
    size_t total = 0;
    for (const auto& b : blocks) total += b.size();
    std::printf("embedded %zu assets in %zu blocks, %zu bytes compressed\n", entries.size(),
                blocks.size(), total);
  } catch (const std::exception& e) {
    std::cerr << "velora_embed_assets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
