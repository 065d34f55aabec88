#pragma once
// The records in which board data crosses the command boundary. Each reader takes a row
// whose columns are the matching *_COLUMNS list, in order, and writes the record's JSON
// object with its keys in the declared order.
#include <cstdint>
#include <string>

#include "core/db.h"
#include "core/json.h"

namespace velora {

#define VELORA_BOARD_COLUMNS \
  "id, name, icon, color, kind, description, created_at, updated_at, archived"
#define VELORA_GROUP_COLUMNS "id, board_id, title, color, pos, collapsed"
#define VELORA_COLUMN_COLUMNS "id, board_id, title, type, settings, pos, width, hidden"
#define VELORA_ITEM_COLUMNS \
  "id, board_id, group_id, parent_id, name, pos, created_at, updated_at, deleted_at"
#define VELORA_CELL_COLUMNS "item_id, column_id, value"
#define VELORA_DEP_COLUMNS "id, pred_id, succ_id, type, lag"
#define VELORA_PERSON_COLUMNS "id, name, email, avatar, color, tz, capacity_hours"
#define VELORA_AUTOMATION_COLUMNS \
  "id, board_id, name, trigger, conditions, actions, enabled, last_run, run_count"

Json read_board(const Stmt& st);
Json read_group(const Stmt& st);
Json read_column(const Stmt& st);
Json read_item(const Stmt& st);
Json read_cell(const Stmt& st);
Json read_dep(const Stmt& st);
Json read_person(const Stmt& st);
Json read_automation(const Stmt& st);

// A stored file's reference: name, rel, size, added_at.
struct FileRef {
  std::string name;
  std::string rel;
  uint64_t size = 0;
  int64_t added_at = 0;
};
Json file_ref_json(const FileRef& f);

class Args;
// Reads a list of FileRef argument (null or absent: none) with the JSON reader's sentences.
std::vector<FileRef> read_file_refs(const Args& a, std::string_view key);

}  // namespace velora
