/*
 * Checks a list of stored-file references against the disk and returns those that resolve to no
 * regular file. Each reference is split into a board id and the part after the first slash. For a
 * single-level name, the board's candidate folders are listed once into one set of names per
 * board, and each name is then looked up in that set. The candidate folders are the board-id
 * folder under the files root, plus the project folder and its archived copy found through the
 * projects registry. Other shapes are probed one path at a time, and references that fail
 * usable_rel count as missing without touching the disk.
 */
#include "portability/stored_files.h"

#include <map>
#include <optional>

#include "portability/files_root.h"
#include "portability/path_rules.h"
#include "portability/project_folders.h"

namespace velora::files {

namespace fs = std::filesystem;

namespace {

// Rejects empty text, any "..", even one inside a name such as "a..b", a leading slash or
// backslash, any colon, and embedded NUL.
bool usable_rel(std::string_view rel) {
  return !rel.empty() && rel.find("..") == std::string_view::npos && rel.front() != '/' &&
         rel.front() != '\\' && rel.find(':') == std::string_view::npos &&
         rel.find('\0') == std::string_view::npos;
}

// A missing or unreadable folder adds nothing; an iteration error ends the listing quietly instead
// of throwing.
void add_names(const fs::path& dir, std::set<std::string>& names) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    // An error while checking the entry's kind counts as not a regular file, so the name is left
    // out.
    if (it->is_regular_file(kind)) names.insert(it->path().filename().string());
  }
}

bool regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

std::set<std::string> missing_stored_files(const AppPaths& paths,
                                           const std::vector<std::string>& rels) {
  std::set<std::string> missing;
  if (rels.empty()) return missing;
  const fs::path root = ensure_files_root(paths);
  const SortedJson registry = load_projects_registry(paths);
  // Yields a folder name only when the registry maps the board to a string that passes
  // is_plain_folder_name; otherwise the project folders are not searched for that board.
  const auto project_folder = [&](const std::string& board) -> std::optional<std::string> {
    const auto it = registry.find(board);
    if (it == registry.end() || !it->is_string() || !is_plain_folder_name(it->get<std::string>()))
      return std::nullopt;
    return it->get<std::string>();
  };
  std::map<std::string, std::set<std::string>> listed;  // board id -> names of its files
  for (const std::string& rel : rels) {
    // This check comes before usable_rel, which would reject the colon and report these references
    // as missing.
    if (rel.starts_with("srv:")) continue;
    if (!usable_rel(rel)) {
      missing.insert(rel);
      continue;
    }
    // For "b1/doc.pdf" the board is "b1" and rest is "doc.pdf"; a reference with no slash, such as
    // "b1", gives an empty rest.
    const std::string slashed = to_forward_slashes(rel);
    const auto slash = slashed.find('/');
    const std::string board = slashed.substr(0, slash);
    const std::string rest = slash == std::string::npos ? "" : slashed.substr(slash + 1);
    bool found = false;
    if (!rest.empty() && rest.find('/') == std::string::npos && is_plain_id(board)) {
      // try_emplace lists a board's folders only the first time the board appears; later
      // references to the same board reuse its set.
      auto [it, fresh] = listed.try_emplace(board);
      if (fresh) {
        add_names(root / board, it->second);
        if (const auto folder = project_folder(board)) {
          add_names(root / *folder / "files", it->second);
          add_names(root / kArchivedProjects / *folder / "files", it->second);
        }
      }
      // The three folders' names are merged, so a name found in any one of them counts as present.
      found = it->second.count(rest) > 0;
    } else {
      // Deeper or bare paths are rare: looked up one by one.
      found = regular(root / slashed);
      // The project folders are tried only when there is a part after the board; a bare name is
      // checked only directly under the root.
      if (!found && !rest.empty()) {
        if (const auto folder = project_folder(board)) {
          found = regular(root / *folder / "files" / rest) ||
                  regular(root / kArchivedProjects / *folder / "files" / rest);
        }
      }
    }
    if (!found) missing.insert(rel);
  }
  return missing;
}

}  // namespace velora::files
