#pragma once
// Which of a project's stored files are still on disk, answered for a whole list at once.
#include <set>
#include <string>
#include <vector>

#include "core/services.h"

namespace velora::files {

// The `rel`s of `rels` that name no regular file in the store: the files root's older folder
// named by the board id, else the board's project folder (active, then archived), as
// `resolve_attachment_path` looks. Each folder that can hold a board's files is listed once,
// so a long list costs a few directory reads, not a lookup (and a registry read) per file.
// Team-server files (`srv:`) are not on this computer and never count as missing; a `rel`
// that could never name a stored file always does.
std::set<std::string> missing_stored_files(const AppPaths& paths,
                                           const std::vector<std::string>& rels);

}  // namespace velora::files
