/*
 * Copies an older sibling data folder into a new target folder once, renaming entries that carry
 * the old names. import_legacy_data does nothing unless the sibling folder exists and the target
 * holds neither a database nor the marker file. A Copier then walks the source recursively. Each
 * entry name passes through legacy_rename. Existing destinations are kept, and each canonical
 * source folder is entered at most once. The marker is written afterwards whatever the copy
 * achieved, so the import is tried only once.
 */
#include "main/legacy_import.h"

#include <fstream>
#include <set>
#include <system_error>

#include "core/messages.h"

namespace velora {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLegacyFolder = "com.kest.projects";
constexpr const char* kMarker = ".legacy-imported";

// Lossy UTF-8: every invalid sequence becomes U+FFFD.
std::string to_valid_utf8(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t min = 0;
    // ASCII bytes are copied as they stand; any other byte either starts a 2, 3 or 4 byte sequence
    // or leaves len at 0 and fails below.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      min = 0x10000;
    }
    bool ok = len > 0 && i + len <= n;
    // The mask 0x7F >> len keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
    // three, 0x07 for four. For C3 A9, cp is 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    uint32_t cp = ok ? (c & (0x7F >> len)) : 0;
    for (size_t k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below min 0x80), values past U+10FFFF and UTF-16
    // surrogate values.
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (ok) {
      out.append(s, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // One replacement character stands for the bad lead byte and the continuation bytes that
      // follow it.
      ++i;
      while (i < n && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains `from` cannot loop.
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

struct Copier {
  fs::path target_root;
  std::set<fs::path> entered;  // canonical source folders already copied

  // Each source folder, reached directly or through a link, is entered at most once, and
  // never one inside the target: a link back to an ancestor cannot loop.
  bool may_enter(const fs::path& src) {
    std::error_code ec;
    fs::path canon = fs::canonical(src, ec);
    if (ec) return false;
    // A folder inside the target, or the target itself (relative path "."), is refused. An empty
    // or ".."-led relative path means the folder is outside the target.
    auto rel = canon.lexically_relative(target_root);
    if (!rel.empty() && *rel.begin() != "..") return false;
    // insert reports false for a canonical folder already entered.
    return entered.insert(canon).second;
  }

  std::error_code copy_tree(const fs::path& src, const fs::path& dst) {
    std::error_code ec;
    fs::create_directories(dst, ec);
    if (ec) return ec;
    fs::directory_iterator it(src, ec);
    if (ec) return ec;
    // An iteration error ends the loop. Failures of single entries are ignored, and the result is
    // empty even then.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::directory_entry& e = *it;
      const fs::path to = dst / legacy_rename(e.path().filename().string());
      std::error_code tec;
      // is_directory follows links, so a link to a folder is copied as a folder, guarded by
      // may_enter.
      if (fs::is_directory(e.path(), tec)) {
        if (may_enter(e.path())) copy_tree(e.path(), to);
        continue;
      }
      std::error_code sec;
      // symlink_status does not follow links, so even a dangling link at the destination counts as
      // existing and is kept.
      if (fs::symlink_status(to, sec).type() != fs::file_type::not_found) continue;
      std::error_code cec;
      fs::copy_file(e.path(), to, fs::copy_options::none, cec);
    }
    return {};
  }
};

}  // namespace

std::string legacy_rename(const std::string& name) {
  std::string s = to_valid_utf8(name);
  replace_all(s, "kest-projects", "velora");
  replace_all(s, ".kestproj", ".velora");
  return s;
}

void import_legacy_data(const fs::path& target) {
  const fs::path parent = target.parent_path();
  // A root path is its own parent; there is then no sibling to look in.
  if (parent.empty() || parent == target) return;
  const fs::path source = parent / kLegacyFolder;
  std::error_code ec;
  if (!fs::is_directory(source, ec)) return;
  if (fs::symlink_status(target / "velora.db", ec).type() != fs::file_type::not_found) return;
  if (fs::symlink_status(target / kMarker, ec).type() != fs::file_type::not_found) return;

  Copier copier;
  fs::create_directories(target, ec);
  // Canonical form, so it compares with the canonical source paths in may_enter.
  copier.target_root = fs::weakly_canonical(target, ec);
  if (copier.may_enter(source)) copier.copy_tree(source, target);

  // Written even after a partial or failed copy, so the next start skips the import.
  std::ofstream marker(target / kMarker, std::ios::binary | std::ios::trunc);
  marker << msg::kLegacyMarkerText;
}

}  // namespace velora
