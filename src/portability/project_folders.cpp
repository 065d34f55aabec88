/*
 * Gives each board a named project folder under the files root and keeps that name stable in a
 * JSON registry file keyed by board id. A name is the board's cleaned name plus a number from 100
 * to 999, picked from a hash of the id so that it avoids the numbers other entries already end
 * with. resolve_project_folder picks the active or the archived copy, creates its files subfolder
 * and moves in the contents of an older folder named by the id. The move functions shift a project
 * folder between the root and the archive area, and purge_board_files deletes a board's folders
 * only after checking that none of them is or encloses the root, the archive area or the data dir.
 */
#include "portability/project_folders.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "core/error.h"
#include "core/messages.h"
#include "portability/files_root.h"
#include "portability/unicode.h"

namespace velora::files {

namespace fs = std::filesystem;

namespace {

// Counts code points, not bytes.
constexpr size_t kMaxCleanChars = 48;

// Uses symlink_status, so a dangling link counts as present; an error reading the status counts as
// absent.
bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Trims only U+0020 spaces, not tabs or other white space.
std::u32string trim_spaces(std::u32string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == U' ') ++b;
  while (e > b && s[e - 1] == U' ') --e;
  return std::u32string(s.substr(b, e - b));
}

// Moves what an older folder named by the board id holds into the project's `files` folder,
// leaving entries whose names are taken.
void absorb_legacy_folder(const fs::path& legacy, const fs::path& chosen) {
  std::error_code ec;
  // A link is not followed and is not treated as a folder, and a legacy path equal to the chosen
  // folder is left alone.
  if (!fs::is_directory(fs::symlink_status(legacy, ec)) || legacy == chosen) return;
  std::vector<fs::path> entries;
  // Entries are collected before any is moved, so the listing never runs over a directory that is
  // being changed.
  for (fs::directory_iterator it(legacy, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  for (const fs::path& entry : entries) {
    const fs::path target = chosen / "files" / entry.filename();
    if (present(target)) continue;
    // A failed rename leaves the entry behind, and that entry then keeps the legacy folder from
    // being removed.
    fs::rename(entry, target, ec);
  }
  if (fs::is_empty(legacy, ec) && !ec) fs::remove(legacy, ec);
}

}  // namespace

// Only ASCII letters, digits, '-' and '_' pass, so no separator or dot can reach a path.
bool is_plain_id(std::string_view id) {
  if (id.empty()) return false;
  for (char ch : id) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                    (ch >= '0' && ch <= '9') || ch == '-' || ch == '_';
    if (!ok) return false;
  }
  return true;
}

// Rejects empty, "." and "..", '/' and NUL; any other byte, a backslash included, passes.
bool is_plain_folder_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Exactly 36 characters of lowercase hex with '-' at 8, 13, 18 and 23 (UUID text form); uppercase
// is rejected.
bool has_id_form(std::string_view id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const char ch = id[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (ch != '-') return false;
    } else if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) {
      return false;
    }
  }
  return true;
}

// 32-bit FNV-1a: the standard offset basis and prime, with each byte taken as unsigned.
uint32_t fnv1a32(std::string_view bytes) {
  uint32_t h = 0x811C9DC5u;
  for (char ch : bytes) {
    h ^= static_cast<unsigned char>(ch);
    h *= 16777619u;
  }
  return h;
}

// Tries numbers in order from 100+hash%900 upward, wrapping within 100..999. For example, hash
// 1000 gives 200, then 201 if "200" is used. If all 900 are used, or no entries exist, it answers
// 100+hash%900 unchecked.
uint32_t folder_number(uint32_t hash, const std::set<std::string>& used, bool any) {
  if (any) {
    for (uint32_t k = 0; k < 900; ++k) {
      // The sum wraps at 2^32 before the remainder is taken.
      const uint32_t candidate = 100 + static_cast<uint32_t>(hash + k) % 900;
      if (!used.count(std::to_string(candidate))) return candidate;
    }
  }
  return 100 + hash % 900;
}

// Letters, digits, space, '-' and '_' are kept, everything else becomes a space, runs of spaces
// collapse and the ends are trimmed. For example, "Q3 / Launch!!" becomes "Q3 Launch"; when
// nothing is left the name is "Project".
std::string clean_folder_name(std::string_view board_name) {
  std::u32string cps;
  if (auto decoded = decode_utf8(board_name)) {
    cps = std::move(*decoded);
  } else {
    // Bytes that are not UTF-8 cannot be letters.
    for (char ch : board_name) {
      cps.push_back(static_cast<unsigned char>(ch) < 0x80 ? static_cast<char32_t>(ch) : U' ');
    }
  }
  std::u32string out;
  for (char32_t c : cps) {
    const bool keep = is_alphanumeric(c) || c == U' ' || c == U'-' || c == U'_';
    const char32_t put = keep ? c : U' ';
    if (put == U' ' && !out.empty() && out.back() == U' ') continue;
    out.push_back(put);
  }
  out = trim_spaces(out);
  if (out.size() > kMaxCleanChars)
    out = trim_spaces(std::u32string_view(out).substr(0, kMaxCleanChars));
  if (out.empty()) return "Project";
  return encode_utf8(out);
}

fs::path projects_registry_path(const AppPaths& paths) {
  return ensure_files_root(paths) / ".projects.json";
}

// A missing or unreadable file, text that does not parse, or JSON that is not an object all give
// an empty registry; parsing does not throw.
SortedJson load_projects_registry(const AppPaths& paths) {
  std::ifstream in(projects_registry_path(paths), std::ios::binary);
  if (!in) return SortedJson::object();
  std::ostringstream buf;
  buf << in.rdbuf();
  SortedJson j = SortedJson::parse(buf.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return SortedJson::object();
  return j;
}

void save_projects_registry(const AppPaths& paths, const SortedJson& registry) {
  try {
    // Invalid UTF-8 is replaced rather than thrown, and a failed write is ignored, so saving is
    // best effort.
    const std::string text = registry.dump(2, ' ', false, SortedJson::error_handler_t::replace);
    (void)write_file(projects_registry_path(paths), text);
  } catch (const std::exception&) {
  }
}

std::string project_folder_name(const AppPaths& paths, std::string_view board_id,
                                std::string_view board_name) {
  SortedJson reg = load_projects_registry(paths);
  const std::string key(board_id);
  if (auto it = reg.find(key); it != reg.end() && it->is_string()) {
    std::string stored = it->get<std::string>();
    // A value that would lead out of the files root is replaced like a blank one.
    if (!trim_white_space(stored).empty() && is_plain_folder_name(stored)) return stored;
  }
  std::set<std::string> used;
  bool any = false;
  for (const auto& [k, v] : reg.items()) {
    if (!v.is_string()) continue;
    any = true;
    const std::string s = v.get<std::string>();
    const auto sp = s.rfind(' ');
    // Only the text after the last space counts as a taken number, e.g. "Launch 204" marks "204";
    // a value without a space counts whole.
    used.insert(sp == std::string::npos ? s : s.substr(sp + 1));
  }
  const uint32_t number = folder_number(fnv1a32(board_id), used, any);
  // For example, board name "Launch" with number 204 gives "Launch 204"; this first call for a
  // board also saves the name to the registry.
  std::string name = clean_folder_name(board_name) + " " + std::to_string(number);
  reg[key] = name;
  save_projects_registry(paths, reg);
  return name;
}

fs::path archived_projects_dir(const AppPaths& paths) {
  return ensure_files_root(paths) / kArchivedProjects;
}

fs::path resolve_project_folder(const AppPaths& paths, std::string_view board_id,
                                std::string_view board_name) {
  const std::string name = project_folder_name(paths, board_id, board_name);
  const fs::path root = ensure_files_root(paths);
  const fs::path active = root / name;
  const fs::path archived = archived_projects_dir(paths) / name;
  std::error_code ec;
  // The active folder wins when both exist; when neither exists, the active one is created.
  const fs::path chosen = fs::exists(active, ec)     ? active
                          : fs::exists(archived, ec) ? archived
                                                     : active;
  // Creation errors are ignored here; the path is returned either way.
  fs::create_directories(chosen / "files", ec);
  // Only a plain id can name a folder of the older layout inside the root.
  if (is_plain_id(board_id)) absorb_legacy_folder(root / std::string(board_id), chosen);
  return chosen;
}

fs::path project_files_dir(const AppPaths& paths, std::string_view board_id,
                           std::string_view board_name) {
  fs::path files = resolve_project_folder(paths, board_id, board_name) / "files";
  std::error_code ec;
  fs::create_directories(files, ec);
  return files;
}

// Reports a clash only when both source and destination are present. A missing source is not an
// error here, and getting the name may write the registry.
std::optional<std::string> check_project_folder_move(const AppPaths& paths,
                                                     std::string_view board_id,
                                                     std::string_view board_name, bool to_archive) {
  const std::string name = project_folder_name(paths, board_id, board_name);
  const fs::path active = ensure_files_root(paths) / name;
  const fs::path archived = archived_projects_dir(paths) / name;
  const fs::path& from = to_archive ? active : archived;
  const fs::path& to = to_archive ? archived : active;
  if (present(from) && present(to)) return std::string(msg::kFolderTaken);
  return std::nullopt;
}

std::optional<std::string> move_project_folder(const AppPaths& paths, std::string_view board_id,
                                               std::string_view board_name, bool to_archive) {
  const std::string name = project_folder_name(paths, board_id, board_name);
  const fs::path archive_area = archived_projects_dir(paths);
  std::error_code ec;
  fs::create_directories(archive_area, ec);
  if (ec) return ec.message();
  const fs::path active = ensure_files_root(paths) / name;
  const fs::path archived = archive_area / name;
  const fs::path& from = to_archive ? active : archived;
  const fs::path& to = to_archive ? archived : active;
  // Nothing to move: an empty destination with its files folder is created and success is
  // reported.
  if (!present(from)) {
    fs::create_directories(to / "files", ec);
    return std::nullopt;
  }
  if (present(to)) return std::string(msg::kFolderTaken);
  fs::rename(from, to, ec);
  if (ec) return fill(msg::kFolderMoveFailed, ec.message());
  return std::nullopt;
}

Json project_folder_info(const AppPaths& paths, std::string_view board_id,
                         std::string_view board_name) {
  const fs::path project = resolve_project_folder(paths, board_id, board_name);
  SortedJson j;
  // Archived exactly when the resolved folder sits directly in the archive area.
  j["archived"] = project.parent_path() == archived_projects_dir(paths);
  j["folder"] = (project / "files").string();
  j["name"] = project_folder_name(paths, board_id, board_name);
  j["project"] = project.string();
  j["root"] = ensure_files_root(paths).string();
  return sorted(j);
}

std::optional<std::string> recorded_folder_name(const AppPaths& paths, std::string_view board_id) {
  // Only reads the registry: unlike project_folder_name, it never creates or saves a name.
  const SortedJson reg = load_projects_registry(paths);
  auto it = reg.find(std::string(board_id));
  if (it == reg.end() || !it->is_string()) return std::nullopt;
  std::string name = it->get<std::string>();
  if (trim_white_space(name).empty() || !is_plain_folder_name(name)) return std::nullopt;
  return name;
}

namespace {

// `outer` is `inner` or one of its parents; both are made absolute and free of links first.
bool contains(const fs::path& outer, const fs::path& inner) {
  std::error_code ec;
  // When either path cannot be resolved, the answer is true, so purge_board_files refuses rather
  // than deletes.
  const fs::path o = fs::weakly_canonical(outer, ec);
  if (ec) return true;  // cannot tell: treat as protected
  const fs::path i = fs::weakly_canonical(inner, ec);
  if (ec) return true;
  auto oi = o.begin(), ii = i.begin();
  // Each component of outer must match inner's in turn, e.g. /a/b holds /a/b/c but /a/b/c does not
  // hold /a/b.
  for (; oi != o.end(); ++oi, ++ii) {
    if (oi->empty()) continue;  // a trailing separator
    if (ii == i.end() || *oi != *ii) return false;
  }
  return true;
}

}  // namespace

void purge_board_files(const AppPaths& paths, std::string_view board_id) {
  // Only boards the program made: a planted registry entry under another key removes nothing.
  if (!has_id_form(board_id)) throw Error(std::string(msg::kNoProjectFolder));
  const fs::path root = ensure_files_root(paths);
  std::vector<fs::path> doomed;
  const auto recorded = recorded_folder_name(paths, board_id);
  // A recorded name equal to the archive folder's own name is ignored, so the archive area itself
  // is never a candidate.
  if (recorded && *recorded != kArchivedProjects) {
    doomed.push_back(root / *recorded);
    doomed.push_back(root / kArchivedProjects / *recorded);
  }
  if (has_id_form(board_id)) doomed.push_back(root / std::string(board_id));
  if (doomed.empty()) throw Error(std::string(msg::kNoProjectFolder));

  // Everything is checked before anything is removed.
  std::vector<fs::path> present_ones;
  for (const fs::path& p : doomed) {
    std::error_code ec;
    // Real folders only: a link is not followed, nor removed in place of one.
    if (!fs::is_directory(fs::symlink_status(p, ec))) continue;
    // One candidate that is or encloses the root, the archive area or the data dir aborts the
    // whole purge, before anything is removed.
    if (contains(p, root) || contains(p, root / kArchivedProjects) || contains(p, paths.data_dir)) {
      throw Error(std::string(msg::kFolderProtected));
    }
    present_ones.push_back(p);
  }
  std::error_code ec;
  // Removal errors are ignored.
  for (const fs::path& p : present_ones) fs::remove_all(p, ec);
  SortedJson reg = load_projects_registry(paths);
  // The registry is saved only when the board had an entry.
  if (reg.erase(std::string(board_id)) > 0) save_projects_registry(paths, reg);
}

}  // namespace velora::files

namespace velora {

namespace {

// Forwards both interface calls to the free functions in velora::files.
class FilesStoreFolders final : public ProjectFolders {
 public:
  std::optional<std::string> check_project_folder_move(const AppPaths& paths,
                                                       std::string_view board_id,
                                                       std::string_view board_name,
                                                       bool to_archive) override {
    return files::check_project_folder_move(paths, board_id, board_name, to_archive);
  }
  std::optional<std::string> move_project_folder(const AppPaths& paths, std::string_view board_id,
                                                 std::string_view board_name,
                                                 bool to_archive) override {
    return files::move_project_folder(paths, board_id, board_name, to_archive);
  }
};

}  // namespace

// Each call returns a new instance; the instance holds no state of its own.
std::shared_ptr<ProjectFolders> make_project_folders() {
  return std::make_shared<FilesStoreFolders>();
}

}  // namespace velora
