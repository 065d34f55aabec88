#pragma once
// What a template saved "as it is now" carries beside columns, groups and items: the board's
// own automation rules, the links between its items, and its people assignments.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/db.h"
#include "core/json.h"

namespace velora::templates {

// Ids of the source board's columns and groups, each with the token that stands for it in a
// stored rule ("@column:3"), or the other way round when applying.
using IdTokens = std::vector<std::pair<std::string, std::string>>;
std::string column_token(size_t position);
std::string group_token(size_t position);

// The board's rules with every column and group id in them replaced by its token.
SortedJson rules_of_board(Conn& c, std::string_view board_id, const IdTokens& tokens);
// Adds the template's rules, tokens turned into the new ids; with `replace`, in place of the
// board's own.
void apply_rules(Conn& c, std::string_view board_id, const Json& rules, const IdTokens& tokens,
                 bool replace);

// The links between the given items, by their positions in the template.
SortedJson links_between(Conn& c, std::string_view board_id,
                         const std::unordered_map<std::string, int64_t>& item_at);
void apply_links(Conn& c, const Json& links, const std::vector<std::string>& item_ids);

// A people cell for the new board: people who exist stay (one who belongs to another board is
// copied to this one, once per person in `copied`), people who do not are dropped.
std::string people_for_board(Conn& c, std::string_view board_id, std::string_view value,
                             std::unordered_map<std::string, std::optional<std::string>>& copied);

}  // namespace velora::templates
