// Every registered command, fed arguments of the wrong shape: each refusal is the reader's
// exact sentence, runs nothing and writes nothing.
#include <gtest/gtest.h>

#include <regex>

#include "support/temp_app.h"

namespace velora {
namespace {

// The key named by an argument refusal of `cmd`, or "" when the text is not one.
std::string refused_key(const std::string& cmd, const std::string& error) {
  static const std::regex re("^invalid args `([A-Za-z0-9_]+)` for command `([a-z_]+)`: (.*)$");
  std::smatch m;
  if (!std::regex_match(error, m, re) || m[2] != cmd) return "";
  return m[1];
}

int64_t total_changes(App& app) {
  auto db = app.ctx.lock_db();
  return sqlite3_total_changes64(db->raw());
}

TEST(BadInput, EveryCommandRefusesWrongArgumentsWithTheReadersSentences) {
  testing::TempDir dir;
  auto app = testing::make_app(dir.path());
  // Values of every JSON kind; each reader accepts some and refuses the rest.
  const Json kinds[] = {nullptr, "text", 7, -1, 2.5, true, Json::array({"a"}), Json::object()};
  int refusals = 0;
  for (const std::string& cmd : command_table().names()) {
    SCOPED_TRACE(cmd);
    // Non-object arguments: every key counts as missing.
    for (const Json& not_object : {Json::array(), Json("x"), Json(5), Json(nullptr)}) {
      const int64_t before = total_changes(*app);
      CommandResult r = testing::call(*app, cmd, not_object);
      // A command without required arguments runs and answers on its own terms.
      const std::string key = r.ok() ? "" : refused_key(cmd, r.error());
      if (key.empty()) continue;
      EXPECT_EQ(r.error(), "invalid args `" + key + "` for command `" + cmd + "`: command " + cmd +
                               " missing required key " + key);
      EXPECT_EQ(total_changes(*app), before);
      ++refusals;
    }
    // Walk the declared arguments in order: for the key refused now, every kind is either
    // refused by its reader (naming that key) or accepted, and the walk moves on with the
    // first accepted kind.
    Json args = Json::object();
    for (int step = 0; step < 12; ++step) {
      const int64_t before = total_changes(*app);
      CommandResult r = testing::call(*app, cmd, args);
      const std::string key = r.ok() ? "" : refused_key(cmd, r.error());
      if (key.empty()) break;  // the arguments were read; the handler answered on its own terms
      EXPECT_EQ(total_changes(*app), before) << r.error();
      std::optional<Json> accepted;
      for (const Json& v : kinds) {
        Json trial = args;
        trial[key] = v;
        const int64_t b2 = total_changes(*app);
        CommandResult t = testing::call(*app, cmd, trial);
        if (!t.ok() && refused_key(cmd, t.error()) == key) {
          EXPECT_EQ(total_changes(*app), b2) << t.error();
          EXPECT_NE(t.error().find("invalid "), std::string::npos) << t.error();
          ++refusals;
        } else if (!accepted) {
          accepted = v;
        }
      }
      if (!accepted) break;  // a reader of a shape none of the probes has (lists of lists)
      args[key] = *accepted;
    }
  }
  EXPECT_GT(refusals, 100);
}

}  // namespace
}  // namespace velora
