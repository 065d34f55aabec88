#pragma once
// Saved board templates: a board's columns and groups, and optionally its live items with their
// cells, frozen into one JSON document that refers to its own parts by position, never by id.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db.h"
#include "core/json.h"

namespace velora::templates {

inline constexpr std::string_view kDefaultIcon = "📦";
inline constexpr std::string_view kDefaultCategory = "Custom";
// A stored payload larger than this is refused rather than parsed.
inline constexpr size_t kMaxPayloadBytes = 64u << 20;

struct ItemLink {
  std::string id;
  std::optional<std::string> parent;
};

// Parents before their children; items whose parent never comes (missing, or a loop) go last
// in the order given. Answers indices into `items`.
std::vector<size_t> parents_first(const std::vector<ItemLink>& items);

// The payload of a board, as compact JSON text with its keys in byte order.
std::string build_payload(Conn& c, std::string_view board_id, bool with_items);

// A stored payload read for use: an oversized or unparsable text answers the sentence.
struct ParsedPayload {
  Json value;
  std::string error;  // empty when the payload can be used
};
ParsedPayload parse_payload(std::string_view text);

// Creates the payload's columns, groups, items, cells, links and rules on the board with new
// ids, resolving every position against the rows created here; with `replace`, its rules take
// the place of the board's. Runs on the caller's transaction.
void apply_payload(Conn& c, std::string_view board_id, const Json& payload, bool replace = true);

// One entry of the template list.
Json summarise(std::string_view id, std::string_view name, std::string_view category,
               const std::optional<std::string>& icon, const Json& payload);

}  // namespace velora::templates
