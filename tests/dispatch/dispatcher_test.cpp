/*
 * Checks that the registered command table holds exactly the program's commands, and that the
 * dispatcher's argument readers accept or refuse each JSON kind with an exact sentence.
 * reader_table builds a small table with one handler per reader, and `invoke` runs it with a
 * default AppContext. Each test compares either the returned value or the whole error text. A
 * refusal reads "invalid args `key` for command `cmd`: " followed by the reader's own sentence,
 * while a handler's own error passes through unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "dispatch/command.h"

namespace velora {
namespace {

// Every command of the program; the table may hold only these.
const std::set<std::string> kAllCommands = {
    // settings
    "load_setting", "load_settings", "save_setting",
    // boards, items and cells
    "list_boards", "list_deleted_boards", "restore_deleted_board", "create_board", "rename_board",
    "delete_board", "archive_board", "restore_board", "get_board", "set_cell", "bulk_set_cell",
    "search_items", "update_counts", "create_item", "update_item", "delete_item", "restore_item",
    "duplicate_item", "reorder_items", "bulk_delete_items", "bulk_move_items", "list_views",
    "save_view", "delete_view", "recycle_bin", "empty_recycle_bin", "purge_deleted", "add_update",
    "list_updates", "create_group", "update_group", "delete_group", "create_column",
    "update_column", "delete_column", "reorder_columns", "audit_log", "undo_audit",
    // offline key store
    "offline_key_get", "offline_key_delete",
    // scheduling, baselines and insights
    "baseline_variance", "board_at", "compute_schedule", "cost_rollup", "delete_baseline",
    "list_baselines", "remove_dependency", "save_baseline", "set_board_budget", "set_dependency",
    // automations and formulas
    "delete_automation", "eval_formulas", "run_date_automations", "run_time_automations",
    "save_automation", "toggle_automation",
    // project records and templates
    "add_raid_update", "apply_saved_template", "create_from_template", "delete_contact",
    "delete_person", "delete_raid", "delete_raid_update", "delete_template", "erase_person",
    "list_contacts", "list_raid", "list_raid_updates", "list_templates", "log_time", "note_delete",
    "note_restore", "note_save", "note_set_pin", "notes_due", "notes_list", "notes_list_deleted",
    "notes_purge", "notes_reorder", "programme_delete", "programme_save", "programme_set_archived",
    "programmes_list", "save_as_template", "set_person_rate", "upsert_contact", "upsert_person",
    "upsert_raid",
    // files, backups and portability
    "attach_files", "bulk_backup_all", "check_auto_backup", "data_dir", "export_project",
    "get_default_backup_path", "get_files_root", "get_project_folder", "import_project",
    "inspect_backup", "last_backup_check", "list_board_files", "open_attachment",
    "open_server_file", "purge_board_files", "read_attachment_source", "remove_attachment",
    "restore_backup", "save_document", "set_files_root", "write_text_file",
    // sharing and updates
    "app_version", "check_for_update", "get_auto_update", "set_auto_update", "share_create",
    "share_list", "share_refresh", "share_revoke"};

// Answered by the team server only; never registered here.
const std::set<std::string> kServerOnly = {
    "doc_template_delete", "doc_template_save", "doc_templates_list", "keep_file_offline",
    "roster_add",          "roster_list",       "roster_remove",      "template_builtin_set",
    "template_overview",   "template_update",   "share_seal_bundle"};

TEST(CommandTable, HoldsEveryCommandAndOnlyKnownOnes) {
  // Pins the literal set itself: a name dropped from it, or typed twice (a set keeps one copy),
  // changes the count, and ASSERT stops the test before the comparisons below run.
  ASSERT_EQ(kAllCommands.size(), 120u);
  const auto names = command_table().names();
  // Copied into a set so that each expected name is a membership look-up.
  const std::set<std::string> registered(names.begin(), names.end());
  for (const auto& name : kAllCommands)
    EXPECT_TRUE(registered.count(name)) << name << " is missing";
  // The reverse direction. Together with the loop above, it makes the table and kAllCommands hold
  // the same names.
  for (const auto& name : command_table().names()) {
    EXPECT_TRUE(kAllCommands.count(name)) << name << " is not a command of the program";
    EXPECT_FALSE(kServerOnly.count(name)) << name;
    // The bounds match the extremes of the list: "data_dir" has 8 characters and
    // "get_default_backup_path" has 23.
    EXPECT_GE(name.size(), 8u);
    EXPECT_LE(name.size(), 23u);
  }
}

// A table of one handler per argument kind, to test the readers through the dispatcher.
CommandTable reader_table() {
  CommandTable t;
  // When the reader refuses, the result carries the refusal instead of this value, as the refused
  // cases expect.
  t.add("read_text", [](AppContext&, const Args& a) -> CommandResult { return Json(a.text("k")); });
  t.add("read_i64", [](AppContext&, const Args& a) -> CommandResult { return Json(a.i64("k")); });
  t.add("read_f64", [](AppContext&, const Args& a) -> CommandResult { return Json(a.f64("k")); });
  t.add("read_bool",
        [](AppContext&, const Args& a) -> CommandResult { return Json(a.boolean("k")); });
  // Returns the stored value as it is, so a present null is accepted; only a missing key is
  // refused.
  t.add("read_value", [](AppContext&, const Args& a) -> CommandResult { return a.value("k"); });
  t.add("read_list",
        [](AppContext&, const Args& a) -> CommandResult { return Json(a.text_list("k")); });
  t.add("read_optional", [](AppContext&, const Args& a) -> CommandResult {
    Json out = Json::object();
    // An empty optional becomes the string "absent", so the output tells a missing value apart
    // from any value that was read.
    auto put = [&out](const char* k, const auto& v) { out[k] = v ? Json(*v) : Json("absent"); };
    put("t", a.opt_text("t"));
    put("i", a.opt_i64("i"));
    put("f", a.opt_f64("f"));
    put("b", a.opt_bool("b"));
    put("v", a.opt_value("v"));
    return out;
  });
  // Reads "first" before "second", so when both are wrong the refusal must name "first".
  t.add("read_two", [](AppContext&, const Args& a) -> CommandResult {
    a.text("first");
    a.i64("second");
    return Json(nullptr);
  });
  // Its message must reach the caller without the "invalid args" prefix.
  t.add("throws_it", [](AppContext&, const Args&) -> CommandResult { throw Error("Nope."); });
  return t;
}

// Only one of value and error is compared, chosen by ok; the other holds a filler.
struct ReaderCase {
  const char* command;
  Json args;
  bool ok;
  Json value;         // when ok
  std::string error;  // when not
};

// Every reader handler reads key "k", so each expected refusal starts with this text.
std::string prefix(const char* cmd) {
  return std::string("invalid args `k` for command `") + cmd + "`: ";
}

TEST(Dispatcher, ArgumentReadersAcceptAndRefuseByKind) {
  // This is one past the largest int64, so it is parsed from text. read_i64 refuses it as an
  // invalid value, not an invalid type.
  const Json big = Json::parse("9223372036854775808");
  // Kinds are strict: 12.0 is refused as i64 although it is whole, and "12" is refused as a
  // string. f64 accepts the integer 3 as 3.0. An array of arguments reports the key as missing.
  // The minimum is written as -…807LL - 1 because 9223372036854775808 does not fit in a long long.
  const ReaderCase cases[] = {
      {"read_text", {{"k", "x"}}, true, "x", ""},
      {"read_text",
       {{"k", nullptr}},
       false,
       nullptr,
       prefix("read_text") + "invalid type: null, expected a string"},
      {"read_text",
       {{"k", 3}},
       false,
       nullptr,
       prefix("read_text") + "invalid type: integer `3`, expected a string"},
      {"read_text", Json::object(), false, nullptr,
       prefix("read_text") + "command read_text missing required key k"},
      {"read_text", Json::array({"x"}), false, nullptr,
       prefix("read_text") + "command read_text missing required key k"},
      {"read_i64", {{"k", 12}}, true, 12, ""},
      {"read_i64", {{"k", -9223372036854775807LL - 1}}, true, -9223372036854775807LL - 1, ""},
      {"read_i64",
       {{"k", 12.0}},
       false,
       nullptr,
       prefix("read_i64") + "invalid type: floating point `12.0`, expected i64"},
      {"read_i64",
       {{"k", "12"}},
       false,
       nullptr,
       prefix("read_i64") + "invalid type: string \"12\", expected i64"},
      {"read_i64",
       {{"k", big}},
       false,
       nullptr,
       prefix("read_i64") + "invalid value: integer `9223372036854775808`, expected i64"},
      {"read_f64", {{"k", 3}}, true, 3.0, ""},
      {"read_f64",
       {{"k", true}},
       false,
       nullptr,
       prefix("read_f64") + "invalid type: boolean `true`, expected f64"},
      {"read_bool", {{"k", false}}, true, false, ""},
      {"read_bool",
       {{"k", 1}},
       false,
       nullptr,
       prefix("read_bool") + "invalid type: integer `1`, expected a boolean"},
      {"read_value", {{"k", nullptr}}, true, nullptr, ""},
      {"read_value", Json::object(), false, nullptr,
       prefix("read_value") + "command read_value missing required key k"},
      {"read_list", {{"k", {"a", "b"}}}, true, {"a", "b"}, ""},
      {"read_list",
       {{"k", "a"}},
       false,
       nullptr,
       prefix("read_list") + "invalid type: string \"a\", expected a sequence"},
      {"read_list",
       {{"k", {"a", 2}}},
       false,
       nullptr,
       prefix("read_list") + "invalid type: integer `2`, expected a string"},
      {"read_list",
       {{"k", {{{"x", 1}}}}},
       false,
       nullptr,
       prefix("read_list") + "invalid type: map, expected a string"},
  };
  const CommandTable t = reader_table();
  // A default context is enough, since no reader handler touches it.
  AppContext ctx;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    CommandResult r = invoke(t, ctx, c.command, c.args);
    // ASSERT stops a case whose ok flag is wrong before the wrong member is compared; the streamed
    // error shows what came back.
    ASSERT_EQ(r.ok(), c.ok) << r.error();
    if (c.ok) {
      EXPECT_EQ(r.value(), c.value);
    } else {
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(Dispatcher, OptionalKindsTreatNullAndAbsenceAlike) {
  const CommandTable t = reader_table();
  AppContext ctx;
  // Expected when no optional is given: each of the five keys reads as "absent".
  Json absent = Json::object();
  absent["t"] = "absent";
  absent["i"] = "absent";
  absent["f"] = "absent";
  absent["b"] = "absent";
  absent["v"] = "absent";
  EXPECT_EQ(invoke(t, ctx, "read_optional", Json::object()).value(), absent);
  // An argument array is read like an empty object.
  EXPECT_EQ(invoke(t, ctx, "read_optional", Json::array()).value(), absent);
  // A present null counts as absent for every optional kind.
  EXPECT_EQ(invoke(t, ctx, "read_optional",
                   {{"t", nullptr}, {"i", nullptr}, {"f", nullptr}, {"b", nullptr}, {"v", nullptr}})
                .value(),
            absent);
  // The unknown key "extra" is ignored. "f" given the integer 2 comes back as 2.0.
  Json given = invoke(t, ctx, "read_optional",
                      {{"t", "x"}, {"i", 2}, {"f", 2}, {"b", true}, {"v", {1}}, {"extra", 1}})
                   .value();
  EXPECT_EQ(given["t"], "x");
  EXPECT_EQ(given["i"], 2);
  EXPECT_EQ(given["f"], 2.0);
  EXPECT_EQ(given["b"], true);
  EXPECT_EQ(given["v"], Json::array({1}));
  // An optional key given the wrong kind is still refused, not treated as absent.
  EXPECT_EQ(
      invoke(t, ctx, "read_optional", {{"i", "2"}}).error(),
      "invalid args `i` for command `read_optional`: invalid type: string \"2\", expected i64");
}

TEST(Dispatcher, FirstDeclaredArgumentIsReportedAndHandlerErrorsPassThrough) {
  const CommandTable t = reader_table();
  AppContext ctx;
  // "second" also holds the wrong kind, yet only the first key read is reported.
  EXPECT_EQ(invoke(t, ctx, "read_two", {{"second", "x"}}).error(),
            "invalid args `first` for command `read_two`: command read_two missing required key "
            "first");
  EXPECT_EQ(invoke(t, ctx, "throws_it", Json::object()).error(), "Nope.");
}

TEST(Dispatcher, NamesMatchExactly) {
  AppContext ctx;
  // Near misses: a prefix, a case change, a trailing space, a name past 23 characters, and
  // server-only names each get the same "not found" sentence.
  for (const char* name : {"list_board", "Load_setting", "load_setting ", "load",
                           "a_command_name_longer_than_23", "share_seal_bundle", "roster_list"}) {
    EXPECT_EQ(invoke(command_table(), ctx, name, Json::object()).error(),
              std::string("Command ") + name + " not found");
  }
}

}  // namespace
}  // namespace velora
