#pragma once
// The document a share link shows: a board's visible table, groups, live rows with one level of
// sub-items, rendered cells and the shareable view's widgets, as compact JSON with sorted keys.
#include <optional>
#include <string>
#include <string_view>

#include "core/db.h"
#include "share/cell_text.h"
#include "share/result.h"

namespace velora::share {

struct Snapshot {
  std::string project_name;
  std::string text;
  std::string hashing_form;  // the text without its build time, as snapshot_hashing_form gives
};

// Reads only; the caller holds the database lock.
Result<Snapshot> build_share_snapshot(Conn& c, std::string_view board_id,
                                      const std::optional<SJson>& completion,
                                      const std::optional<std::string>& date_format);

// The snapshot without its build time, so that an unchanged board hashes the same.
std::string snapshot_hashing_form(std::string_view text);
// SHA-256 of the hashing form, lower-case hex.
std::string snapshot_hash(std::string_view text);

}  // namespace velora::share
