// Arguments nested past the limit are refused by the dispatcher, whatever the caller, before
// any handler copies them.
#include <gtest/gtest.h>

#include "commands/board_fixture.h"
#include "core/messages.h"

namespace velora {
namespace {

Json deep_value(size_t levels) {
  std::string s(levels, '[');
  s.append(levels, ']');
  return Json::parse(s);
}

class DeepArgs : public testing::BoardFixture {};

TEST_F(DeepArgs, EveryValueArgumentRefusesDeepNestingAndStoresNothing) {
  const std::string b = board();
  const std::string g = group(b);
  const std::string it = item(b, {.group = g});
  const std::string col = column(b);
  struct Case {
    const char* cmd;
    Json args;
    const char* key;
  } cases[] = {
      {"set_cell", {{"itemId", it}, {"columnId", col}}, "value"},
      {"bulk_set_cell", {{"boardId", b}, {"itemIds", {it}}, {"columnId", col}}, "value"},
      {"save_view", {{"boardId", b}, {"name", "V"}, {"kind", "table"}}, "config"},
      {"create_column", {{"boardId", b}, {"title", "T"}, {"kind", "text"}}, "settings"},
      {"update_column", {{"columnId", col}}, "settings"},
  };
  const int64_t audit_rows = rows("audit");
  for (Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    // Moved in: a copy of the value would itself recurse once per level.
    c.args[c.key] = deep_value(50'000);
    EXPECT_EQ(err(c.cmd, c.args), msg::kArgsTooDeep);
    // Just inside the limit the same call is an ordinary one: the args object is one level.
    c.args[c.key] = deep_value(kMaxJsonDepth - 1);
    ok(c.cmd, c.args);
  }
  EXPECT_EQ(rows("columns_ WHERE settings LIKE '[[[[%'"), 2);
  EXPECT_GT(rows("audit"), audit_rows);
}

}  // namespace
}  // namespace velora
