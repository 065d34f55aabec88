#pragma once
// What a project holds beyond the board's own rows: its RAID log and updates, baselines,
// contacts, time logs, the people it uses with their rates, the notes linked to it, its
// programmes, its budget and the settings kept under its id. An archive carries them under
// the key "project" of data.json, which older readers pass over.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db.h"
#include "core/json.h"

namespace velora::files {

inline constexpr std::string_view kProjectExtrasKey = "project";

// The compact JSON object of the project's extras; throws Error with SQLite's text.
std::string project_extras_json(Conn& c, std::string_view board_id);

// The `rel`s of the files a saved view's configuration lists (the project's uploads).
void add_view_config_rels(std::string_view config, std::vector<std::string>& rels);
// The configuration with those files moved to the new board, when any was.
std::optional<std::string> rewrite_view_config_rels(std::string_view config,
                                                    std::string_view old_board,
                                                    std::string_view new_board);

// The `rel`s of the files named by the lists the page keeps per board in the settings (its
// written documents and saved reports), saved in the project's folder.
void add_saved_list_rels(Conn& c, std::string_view board_id, std::vector<std::string>& rels);

struct ImportedIds {
  std::string old_board;
  std::string new_board;
  // The new id of a group, column or item of the archive; nullopt for any other id.
  std::function<std::optional<std::string>(const std::string&)> known;
};

// Adds the extras to the new board, on the caller's transaction. A row that does not fit is
// left out, as the import does with the board's other rows.
void import_project_extras(Conn& c, const Json& extras, const ImportedIds& ids);

}  // namespace velora::files
