/*
 * Keeps the absolute paths the user picked in a mutex-guarded set of strings, each path stored
 * under its lexically normalised form and, when link resolution succeeds, also under its resolved
 * form. add_answer passes a string answer, or each string in an array, to add, and ignores any
 * other kind.
 */
#include "core/picked_paths.h"

namespace velora {

namespace fs = std::filesystem;

std::string PickedPaths::key(const fs::path& p) { return p.lexically_normal().string(); }

void PickedPaths::add(std::string_view path) {
  // An empty path, or one with an embedded NUL, is dropped before it reaches the filesystem calls.
  if (path.empty() || path.find('\0') != std::string_view::npos) return;
  const fs::path p(path);
  if (!p.is_absolute()) return;
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(p, ec);
  std::lock_guard lk(mu_);
  paths_.insert(key(p));
  if (!ec) paths_.insert(key(real));
}

void PickedPaths::add_answer(const Json& answer) {
  if (answer.is_string()) {
    add(answer.get<std::string>());
  } else if (answer.is_array()) {
    for (const Json& a : answer) {
      if (a.is_string()) add(a.get<std::string>());
    }
  }
}

bool PickedPaths::contains(std::string_view path) const {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  const fs::path p(path);
  if (!p.is_absolute()) return false;
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(p, ec);
  std::lock_guard lk(mu_);
  // Both forms must have been picked: a link swapped in after the pick leads elsewhere.
  if (!paths_.count(key(p))) return false;
  // When resolving fails now, the literal key alone decides; otherwise the resolved form must also
  // be in the set.
  return ec || paths_.count(key(real)) > 0;
}

}  // namespace velora
