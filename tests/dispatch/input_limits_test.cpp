// Short texts and lists from outside are bounded, each with its own sentence, and a refusal
// writes nothing.
#include <gtest/gtest.h>

#include "commands/board_fixture.h"
#include "core/messages.h"

namespace velora {
namespace {

// Appends unit n times, so n of zero gives an empty string. The tests use it to build texts whose
// character count and byte count differ.
std::string repeat(std::string_view unit, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += unit;
  return s;
}

class InputLimits : public testing::BoardFixture {
 protected:
  // Reads SQLite's running total of rows changed on this connection, taken under the database
  // lock. Comparing the total before and after a call shows whether that call wrote anything.
  int64_t changes() {
    auto db = app->db->lock();
    return sqlite3_total_changes64(db->raw());
  }
  // Members are initialised in declaration order, so the board exists before the group, item and
  // column that are made on it.
  std::string b = board();
  std::string g = group(b);
  std::string it = item(b, {.group = g});
  std::string col = column(b);
};

TEST_F(InputLimits, ShortTextsAreCappedAtAThousandCharacters) {
  struct Case {
    const char* cmd;
    Json args;
    const char* key;
    std::string_view error;
  } cases[] = {
      {"create_board", {{"name", "B"}}, "icon", msg::kTextTooLong},
      {"create_board", {{"name", "B"}}, "kind", msg::kTextTooLong},
      {"create_item", {{"boardId", b}, {"groupId", g}}, "name", msg::kNameTooLong},
      {"update_item", {{"itemId", it}}, "name", msg::kNameTooLong},
      {"create_group", {{"boardId", b}}, "title", msg::kNameTooLong},
      {"create_group", {{"boardId", b}, {"title", "G"}}, "color", msg::kTextTooLong},
      {"update_group", {{"groupId", g}}, "title", msg::kNameTooLong},
      {"update_group", {{"groupId", g}}, "color", msg::kTextTooLong},
      {"create_column", {{"boardId", b}, {"kind", "text"}}, "title", msg::kNameTooLong},
      {"create_column", {{"boardId", b}, {"title", "T"}}, "kind", msg::kTextTooLong},
      {"update_column", {{"columnId", col}}, "title", msg::kNameTooLong},
      {"save_view", {{"boardId", b}, {"kind", "table"}, {"config", {}}}, "name", msg::kNameTooLong},
      {"save_view", {{"boardId", b}, {"name", "V"}, {"config", {}}}, "kind", msg::kTextTooLong},
      {"save_view",
       {{"boardId", b}, {"name", "V"}, {"kind", "table"}, {"config", {}}},
       "id",
       msg::kTextTooLong},
      {"save_setting", {{"value", "v"}}, "key", msg::kTextTooLong},
      {"add_update", {{"itemId", it}, {"body", "b"}}, "author", msg::kTextTooLong},
      {"search_items", Json::object(), "query", msg::kTextTooLong},
  };
  // Each case is taken by reference so the key can be written into its args. It is first sent one
  // character over the cap, where it must get its own message and leave the change count
  // unchanged. It is then sent exactly at the cap, where it must succeed.
  for (Case& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.key);
    const int64_t before = changes();
    // These are ASCII letters, so each is one byte and the character count equals the byte count.
    c.args[c.key] = std::string(kMaxShortTextChars + 1, 'x');
    EXPECT_EQ(err(c.cmd, c.args), c.error);
    EXPECT_EQ(changes(), before);
    // The cap counts characters, not bytes: a thousand two-byte letters pass.
    c.args[c.key] = repeat("é", kMaxShortTextChars);
    // kMaxShortTextChars copies of a two-byte letter are twice the cap in bytes. Success here
    // shows the cap counts characters.
    ok(c.cmd, c.args);
  }
  // Only create_item and update_item write an item name. They leave two items named with a
  // thousand two-byte letters: one new item, and the fixture item renamed. SQLite's length on text
  // counts characters, so both rows match.
  EXPECT_EQ(rows("items WHERE length(name) = 1000"), 2);
}

TEST_F(InputLimits, ListsAreCappedAtAHundredThousandEntries) {
  // Json built from a count and a value is an array of that many copies. All three lists hold one
  // entry more than the cap, and each entry refers to fixture rows that exist.
  const Json too_many_ids(std::vector<std::string>(kMaxListEntries + 1, it));
  const Json too_many_moves(kMaxListEntries + 1, Json::array({it, g, 1.0}));
  const Json too_many_pairs(kMaxListEntries + 1, Json::array({col, 1.0}));
  struct Case {
    const char* cmd;
    Json args;
  } cases[] = {
      {"bulk_delete_items", {{"itemIds", too_many_ids}}},
      {"bulk_move_items", {{"itemIds", too_many_ids}, {"groupId", g}}},
      {"bulk_set_cell",
       {{"boardId", b}, {"itemIds", too_many_ids}, {"columnId", col}, {"value", 1}}},
      {"reorder_items", {{"updates", too_many_moves}}},
      {"reorder_columns", {{"updates", too_many_pairs}}},
  };
  // A single count is taken before all five calls, so a write by any refused call makes the final
  // comparison fail.
  const int64_t before = changes();
  for (const Case& c : cases) EXPECT_EQ(err(c.cmd, c.args), msg::kListTooLong) << c.cmd;
  EXPECT_EQ(changes(), before);

  // At the cap the list is read; ids of no item cost a lookup each and leave no trace.
  std::vector<std::string> ghosts;
  // Exactly kMaxListEntries distinct ids, and none of them names an item.
  for (size_t i = 0; i < kMaxListEntries; ++i) ghosts.push_back("ghost-" + std::to_string(i));
  // The call succeeds at the cap and reports zero. With no audit row afterwards, ids that match
  // nothing are skipped without being logged.
  EXPECT_EQ(ok("bulk_delete_items", {{"itemIds", ghosts}}), 0);
  EXPECT_EQ(rows("audit"), 0);
}

}  // namespace
}  // namespace velora
