#pragma once
// Paths the user chose in a native open or save dialog during this run. The hosts record
// every answer of their dialogs here; commands that read or write a path the page names
// accept only these (or paths inside the files root), so a script in the page cannot reach
// any file it likes.
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "core/json.h"

namespace velora {

class PickedPaths {
 public:
  // Records one path; a relative or empty one is ignored.
  void add(std::string_view path);
  // Records what a dialog answered: a path, a list of paths, or null.
  void add_answer(const Json& answer);
  // Whether `path` is one the user picked, compared after lexical normalisation and, where
  // the path exists in part, after resolving links.
  bool contains(std::string_view path) const;

 private:
  static std::string key(const std::filesystem::path& p);
  mutable std::mutex mu_;
  std::set<std::string> paths_;
};

}  // namespace velora
