/*
 * Commands live in a name-to-handler table, plus a set of names that run apart. invoke finds the
 * handler, refuses arguments nested too deeply and turns any thrown exception into a Fail, so it
 * never throws. command_table builds the table once through register_all_commands and shares it
 * read-only afterwards.
 */
#include "dispatch/command.h"

#include <algorithm>

#include "commands/registry.h"
#include "core/messages.h"

namespace velora {

DbState::Lease AppContext::lock_db() const {
  if (!db) throw Error("The database is not open.");
  return db->lock();
}

void CommandTable::add(std::string name, Handler h, Runs runs) {
  // The name is copied into apart_ before it is moved into table_, since the other order would
  // insert a moved-from string. Adding a name again replaces its handler, and a later
  // kCommandThread leaves an earlier apart mark in place.
  if (runs == Runs::kApart) apart_.insert(name);
  table_[std::move(name)] = std::move(h);
}

bool CommandTable::runs_apart(std::string_view name) const {
  return apart_.count(std::string(name)) > 0;
}

const Handler* CommandTable::find(std::string_view name) const {
  auto it = table_.find(std::string(name));
  return it == table_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(table_.size());
  for (const auto& [name, h] : table_) out.push_back(name);
  std::sort(out.begin(), out.end());
  return out;
}

CommandResult invoke(const CommandTable& table, AppContext& ctx, std::string_view name,
                     const Json& args) {
  const Handler* h = table.find(name);
  if (!h) return Fail{"Command " + std::string(name) + " not found"};
  // Handlers copy and write values by recursion; a host's parser refuses such input first,
  // and this holds for every other caller.
  if (value_deeper_than(args, kMaxJsonDepth)) return Fail{std::string(msg::kArgsTooDeep)};
  try {
    return (*h)(ctx, Args(args, name));
  } catch (const std::exception& e) {
    return Fail{e.what()};
  }
}

const CommandTable& command_table() {
  // A function-local static, so the language builds it once, even on concurrent first calls.
  static const CommandTable table = [] {
    CommandTable t;
    register_all_commands(t);
    return t;
  }();
  return table;
}

}  // namespace velora
