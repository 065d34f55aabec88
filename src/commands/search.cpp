#include <string>

#include "commands/registry.h"

namespace velora {

namespace {

// The query reaches the full-text engine only as a bound value. Items in the recycle bin and
// items of deleted boards are never hits, whatever rows the index still holds. The hit's
// board is the item's own.
constexpr std::string_view kSearch =
    "SELECT b.id, b.name, i.id, i.name FROM search "
    "JOIN items i ON i.id = search.item_id "
    "JOIN boards b ON b.id = i.board_id "
    "WHERE search MATCH ?1 AND (?2 IS NULL OR i.board_id = ?2) "
    "AND i.deleted_at IS NULL AND b.deleted_at IS NULL "
    "LIMIT 100";

// Double quotes read as spaces; the trailing star makes the last word a prefix.
std::string match_text(std::string query) {
  for (char& ch : query) {
    if (ch == '"') ch = ' ';
  }
  query += '*';
  return query;
}

}  // namespace

void register_search_commands(CommandTable& t) {
  t.add("search_items", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string query = a.short_text("query");
    const std::optional<std::string> board_id = a.opt_text("boardId");
    auto db = ctx.lock_db();
    Stmt st = db->prepare(kSearch);
    st.bind_all(match_text(query), board_id);
    // A query the engine cannot parse fails while stepping, which ends the list: no hits.
    return read_list(st, [](Stmt& s) {
      Json hit = Json::object();
      hit["board_id"] = s.text(0);
      hit["board_name"] = s.text(1);
      hit["item_id"] = s.text(2);
      hit["name"] = s.text(3);
      return hit;
    });
  });

  t.add("update_counts", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string board_id = a.text("boardId");
    auto db = ctx.lock_db();
    Stmt st = db->prepare(
        "SELECT u.item_id, COUNT(*) FROM updates_ u JOIN items i ON i.id = u.item_id "
        "WHERE i.board_id = ?1 GROUP BY u.item_id");
    st.bind(1, board_id);
    SortedJson counts = SortedJson::object();
    for_each_row(st, [&](Stmt& row) { counts[row.text(0)] = row.i64(1); });
    return sorted(counts);
  });
}

}  // namespace velora
