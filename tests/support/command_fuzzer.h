/*
 * Drives the command table with generated arguments and learns each command's required keys from
 * its error messages. call() reloads pools of existing row ids every 25 calls and builds arguments
 * from the keys learned so far plus a few optional ones. It then invokes the command through the
 * app's context and passes a failure's text to learn(). A given seed replays the same choices for
 * as long as the commands answer alike.
 */
#pragma once
// Calls registered commands with arguments drawn from a seeded generator: mostly plausible
// ones (ids of rows that exist, names, small values) so that calls get past the readers and
// change the database, and some hostile ones (wrong kinds, unknown ids, long texts, long
// lists, deep nesting). Paths always point inside the test's own folder.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "dispatch/command.h"
#include "main/setup.h"

namespace velora::testing {

class CommandFuzzer {
 public:
  CommandFuzzer(App& app, std::filesystem::path sandbox, uint64_t seed)
      : app_(app), sandbox_(std::move(sandbox)), rng_(seed) {}

  struct Outcome {
    std::string command;
    Json args;
    CommandResult result;
  };

  // One call of `cmd` with generated arguments.
  Outcome call(const std::string& cmd) {
    // calls_ starts at 0, so the first call loads the pools; after that they can lag the database
    // by up to 24 calls.
    if (calls_ % 25 == 0) refresh_pools();
    ++calls_;
    Json args = arguments(cmd);
    CommandResult r = invoke(command_table(), app_.ctx, cmd, args);
    learn(cmd, r);
    return {cmd, std::move(args), std::move(r)};
  }

  std::mt19937_64& rng() { return rng_; }

  // "ok" and no rows, or what the checks report.
  std::string integrity() {
    auto db = app_.ctx.lock_db();
    std::string out;
    // integrity_check yields a single "ok" row on a sound database; each foreign_key_check row
    // names the table, the rowid and the parent table it points at.
    Stmt ic = db->prepare("PRAGMA integrity_check");
    while (ic.step()) out += ic.text(0) + "\n";
    Stmt fk = db->prepare("PRAGMA foreign_key_check");
    while (fk.step()) {
      out += "foreign key: " + fk.text(0) + " rowid " + std::to_string(fk.i64(1)) + " -> " +
             fk.text(2) + "\n";
    }
    return out;
  }

 private:
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

  void refresh_pools() {
    auto db = app_.ctx.lock_db();
    auto load = [&](const char* sql) {
      std::vector<std::string> ids;
      Stmt st = db->prepare(sql);
      while (st.step()) ids.push_back(st.text(0));
      return ids;
    };
    pools_["board"] = load("SELECT id FROM boards ORDER BY rowid");
    pools_["group"] = load("SELECT id FROM groups_ ORDER BY rowid");
    pools_["item"] = load("SELECT id FROM items ORDER BY rowid");
    pools_["column"] = load("SELECT id FROM columns_ ORDER BY rowid");
    pools_["view"] = load("SELECT id FROM views_ ORDER BY rowid");
    pools_["update"] = load("SELECT id FROM updates_ ORDER BY rowid");
    audit_ids_.clear();
    // Only the 200 newest audit ids are kept, for undo_audit.
    Stmt st = db->prepare("SELECT id FROM audit ORDER BY id DESC LIMIT 200");
    while (st.step()) audit_ids_.push_back(st.i64(0));
  }

  // A key the readers asked for is kept for the command's later calls.
  void learn(const std::string& cmd, const CommandResult& r) {
    if (r.ok()) return;
    // The first pattern must end the message and the second must start it; group 1 is the key
    // name, added to the command's set.
    static const std::regex missing("missing required key ([A-Za-z0-9_]+)$");
    static const std::regex invalid("^invalid args `([A-Za-z0-9_]+)`");
    std::smatch m;
    if (std::regex_search(r.error(), m, missing) || std::regex_search(r.error(), m, invalid)) {
      keys_[cmd].insert(m[1]);
    }
  }

  std::string id_of(const std::string& pool) {
    const auto& ids = pools_[pool];
    // When the pool is empty, or 8% of the time anyway, it returns an id that matches nothing:
    // "ghost" or a junk text.
    if (ids.empty() || chance(0.08)) return chance(0.5) ? "ghost" : junk_text();
    return ids[pick(ids.size())];
  }

  std::string junk_text() {
    static const char* const kTexts[] = {"",           " ",      "Plan",     "Ünïcødé 東京",
                                         "🚀 launch",   "a\"b'c", "NEAR(",    "x* OR y",
                                         "../../etc",  "a/b\\c", "null",     "0",
                                         "Drop'); --", "\t\n",   "\xff\xfe", "Phase 1 · Discovery"};
    // 2% of the time the text is one character past kMaxShortTextChars.
    if (chance(0.02)) return std::string(kMaxShortTextChars + 1, 'L');
    return kTexts[pick(std::size(kTexts))];
  }

  std::string path_text() {
    switch (pick(4)) {
      case 0:
        return "";
      case 1:
        return "relative/folder";
      default:
        // Half the time this is a path under sandbox_/p0 to p3 ending in up to 8 bytes of junk;
        // the other cases are empty and relative.
        return (sandbox_ / ("p" + std::to_string(pick(4))) / junk_text().substr(0, 8)).string();
    }
  }

  Json scalar() {
    switch (pick(7)) {
      case 0:
        return nullptr;
      case 1:
        return chance(0.5);
      case 2:
        return static_cast<int64_t>(pick(5)) - 2;
      case 3:
        // These are the extremes of the signed and unsigned 64-bit ranges.
        return chance(0.5) ? Json(INT64_MIN) : Json(UINT64_MAX);
      case 4:
        return 2.5;
      case 5:
        return -1e300;
      default:
        return junk_text();
    }
  }

  Json any_value(int depth) {
    // Half the values at each level are scalars, and each container holds 0 to 3 entries, so
    // nesting seldom reaches the given depth.
    if (depth <= 0 || chance(0.5)) return scalar();
    if (chance(0.5)) {
      Json a = Json::array();
      for (size_t i = pick(4); i > 0; --i) a.push_back(any_value(depth - 1));
      return a;
    }
    Json o = Json::object();
    static const char* const kKeys[] = {"id", "text", "date", "from", "to", "ids", "files", "a"};
    for (size_t i = pick(4); i > 0; --i) o[kKeys[pick(std::size(kKeys))]] = any_value(depth - 1);
    return o;
  }

  // Past the nesting limit, built without copying (a copy recurses once per level).
  static Json too_deep() {
    Json v = Json::array();
    // kMaxJsonDepth + 8 wrappings; moving the inner value each round avoids deep copies.
    for (size_t i = 0; i < kMaxJsonDepth + 8; ++i) v = Json::array({std::move(v)});
    return v;
  }

  Json id_list(const std::string& pool) {
    Json list = Json::array();
    if (chance(0.01)) {
      // 1% of lists hold kMaxListEntries + 1 entries, one over the limit.
      for (size_t i = 0; i <= kMaxListEntries; ++i) list.push_back("ghost");
      return list;
    }
    for (size_t i = pick(6); i > 0; --i) list.push_back(id_of(pool));
    return list;
  }

  // A plausible value for the key, by what its name says it holds.
  Json plausible(const std::string& cmd, const std::string& key) {
    if (key == "boardId") return id_of("board");
    if (key == "itemId" || key == "parentId") return id_of("item");
    if (key == "groupId") return id_of("group");
    if (key == "columnId") return id_of("column");
    if (key == "itemIds") return id_list("item");
    if (key == "id") {
      if (cmd == "undo_audit") {
        return audit_ids_.empty() ? Json(1) : Json(audit_ids_[pick(audit_ids_.size())]);
      }
      return id_of("view");
    }
    if (key == "updates") {
      Json list = Json::array();
      for (size_t i = pick(4); i > 0; --i) {
        // reorder_columns gets [column, pos] pairs with whole positions 0 to 8; other commands get
        // [item, group, pos] with positions in halves from 0 to 4.
        if (cmd == "reorder_columns") {
          list.push_back(Json::array({id_of("column"), static_cast<double>(pick(9))}));
        } else {
          list.push_back(
              Json::array({id_of("item"), id_of("group"), static_cast<double>(pick(9)) / 2}));
        }
      }
      return list;
    }
    // save_setting's value is always text; other values, configs and settings are arbitrary JSON
    // up to 4 levels deep, and 3% of the time too deep.
    if (key == "value" && cmd == "save_setting") return junk_text();
    if (key == "value" || key == "config" || key == "settings") {
      if (chance(0.03)) return too_deep();
      return any_value(4);
    }
    if (key == "path" || key == "dest" || key == "src" || key == "srcPath" || key == "destPath") {
      return path_text();
    }
    if (key == "srcs") return Json::array({path_text()});
    if (key == "files") {
      Json f = {{"name", junk_text()}, {"rel", junk_text()}, {"size", 3}, {"added_at", 1}};
      return chance(0.5) ? Json::array({f}) : Json::array();
    }
    if (key == "scaffold" || key == "pinned" || key == "archived" || key == "replace" ||
        key == "create" || key == "writeBack") {
      return chance(0.5);
    }
    if (key == "hidden" || key == "collapsed" || key == "enabled") return pick(2);
    // The range is -5 to 394, so some values are negative.
    if (key == "width" || key == "limit") return static_cast<int64_t>(pick(400)) - 5;
    if (key == "pos") return static_cast<double>(pick(20)) / 4;
    if (key == "kind" && cmd == "create_column") {
      static const char* const kTypes[] = {"text", "status", "date", "people", "files", "number"};
      return kTypes[pick(std::size(kTypes))];
    }
    return junk_text();
  }

  Json arguments(const std::string& cmd) {
    // 3% of calls pass a scalar in place of the argument object; each learned key is left out 4%
    // of the time and gets an arbitrary value 6% of the time.
    if (chance(0.03)) return scalar();  // not an object at all
    Json args = Json::object();
    for (const std::string& key : keys_[cmd]) {
      if (chance(0.04)) continue;  // left out
      args[key] = chance(0.06) ? any_value(2) : plausible(cmd, key);
    }
    // Optional keys the readers never ask for by name.
    static const char* const kOptional[] = {"groupId", "parentId", "name",    "title",
                                            "color",   "pos",      "limit",   "settings",
                                            "icon",    "kind",     "scaffold"};
    for (const char* key : kOptional) {
      if (chance(0.08)) args[key] = plausible(cmd, key);
    }
    return args;
  }

  App& app_;
  std::filesystem::path sandbox_;
  std::mt19937_64 rng_;
  size_t calls_ = 0;
  std::map<std::string, std::vector<std::string>> pools_;
  std::vector<int64_t> audit_ids_;
  // Keys learned per command from its error messages; entries are only ever added.
  std::map<std::string, std::set<std::string>> keys_;
};

}  // namespace velora::testing
