/*
 * Cleans the enumerated and free-text fields that the announcement and task routes receive, and
 * queues messages to users' notification streams. Each enumerated value is checked against a fixed
 * list and replaced by a default when it is not on it. The stream messages are handed to the
 * store's after_commit, and tell_everyone_changed first reads the active users in its own read
 * before queuing to them.
 */
#include "team_server/bulletin.h"

#include <algorithm>
#include <array>

namespace velora::team {

// Only space, tab, newline and carriage return are stripped, at both ends; other whitespace stays,
// and an all-blank input gives an empty string.
std::string trimmed(std::string_view s) {
  const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

namespace {
// The match is exact and case-sensitive, so "Event" is not "event" and becomes the fallback.
template <size_t N>
std::string one_of(const std::array<std::string_view, N>& allowed, std::string_view v,
                   std::string_view fallback) {
  return std::string(std::find(allowed.begin(), allowed.end(), v) != allowed.end() ? v : fallback);
}
}  // namespace

std::string announcement_kind(std::string_view kind) {
  static constexpr std::array<std::string_view, 5> kKinds = {"event", "template", "policy",
                                                             "notice", "celebration"};
  return one_of(kKinds, kind, "notice");
}

std::string task_priority(std::string_view priority) {
  // Short forms are mapped before the list is checked: "crit" gives "critical", "med" gives
  // "medium", while an unlisted form such as "hi" falls back to "medium".
  if (priority == "crit") return "critical";
  if (priority == "med") return "medium";
  static constexpr std::array<std::string_view, 4> kPriorities = {"low", "medium", "high",
                                                                  "critical"};
  return one_of(kPriorities, priority, "medium");
}

std::string task_status(std::string_view status) {
  static constexpr std::array<std::string_view, 6> kStatuses = {"open",   "todo",  "working",
                                                                "review", "stuck", "done"};
  return one_of(kStatuses, status, "open");
}

namespace {
// Unnamed `message` events, so a plain event source hears them; the kind rides in `type`.
void tell(Team& team, const std::vector<std::string>& users, std::string_view type) {
  // Users and data are captured by value so the queued callback holds its own copies; the hub is
  // captured by reference and must outlive it. Every user gets the same data on "user:<id>".
  team.store->after_commit([&hub = team.hub, users, data = Json{{"type", type}}] {
    for (const std::string& u : users) hub.publish("user:" + u, "message", data);
  });
}
}  // namespace

void tell_notify(Team& team, const std::vector<std::string>& users) { tell(team, users, "notify"); }
void tell_changed(Team& team, const std::vector<std::string>& users) {
  tell(team, users, "changed");
}

void tell_everyone_changed(Team& team) {
  const std::vector<std::string> users = team.store->read([](Conn& c) {
    // Users of any other status are left out.
    Stmt st = c.prepare("SELECT id FROM team_users WHERE status = 'active'");
    std::vector<std::string> out;
    while (st.step()) out.push_back(st.text(0));
    return out;
  });
  tell_changed(team, users);
}

}  // namespace velora::team
