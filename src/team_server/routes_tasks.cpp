// Tasks one person sends another (or themselves). Only the creator and the assignee see a
// task; the creator edits and deletes it, the assignee moves it along and completes it.
#include <optional>
#include <set>

#include "core/ids.h"
#include "team_server/bulletin.h"
#include "team_server/messages.h"
#include "team_server/notifications.h"
#include "team_server/route_helpers.h"
#include "team_server/text_limits.h"

namespace velora::team {

namespace {

// The column order is the one task_json reads by index, so adding or moving a column means
// changing those indexes too. Creator and assignee names come back as "" when their user row is
// gone. update_count is counted per task by the subquery.
constexpr std::string_view kTaskColumns =
    "SELECT t.id, t.creator_id, COALESCE(c.name, ''), t.assignee_id, COALESCE(a.name, ''), "
    "t.title, t.body, t.priority, t.due_at, t.board_id, t.item_id, t.link_label, t.status, "
    "t.completed_at, (SELECT COUNT(*) FROM team_task_updates u WHERE u.task_id = t.id), "
    "t.created_at, t.updated_at FROM team_tasks t LEFT JOIN team_users c ON c.id = t.creator_id "
    "LEFT JOIN team_users a ON a.id = t.assignee_id ";

// NULL columns become JSON null rather than "" or 0.
Json maybe_text(Stmt& st, int col) { return st.is_null(col) ? Json() : Json(st.text(col)); }
Json maybe_ms(Stmt& st, int col) { return st.is_null(col) ? Json() : Json(st.i64(col)); }

// Expects a statement built from kTaskColumns that has already been stepped onto a row.
Json task_json(Stmt& st) {
  return Json{{"id", st.text(0)},
              {"creator_id", st.text(1)},
              {"creator_name", st.text(2)},
              {"assignee_id", st.text(3)},
              {"assignee_name", st.text(4)},
              {"title", st.text(5)},
              {"body", st.text(6)},
              {"priority", st.text(7)},
              {"due_at", maybe_ms(st, 8)},
              {"board_id", maybe_text(st, 9)},
              {"item_id", maybe_text(st, 10)},
              {"link_label", st.text(11)},
              {"status", st.text(12)},
              {"completed_at", maybe_ms(st, 13)},
              {"update_count", st.i64(14)},
              {"created_at", st.i64(15)},
              {"updated_at", st.i64(16)}};
}

// The creator and assignee ids as stored on the task. Both are the same id for a task someone sent
// themselves.
struct TaskPeople {
  std::string creator;
  std::string assignee;
};

// The task's two people; 404 for anyone else, so a stranger learns nothing of it.
TaskPeople require_task(Conn& c, const std::string& user, const std::string& id) {
  Stmt st = c.prepare("SELECT creator_id, assignee_id FROM team_tasks WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) throw HttpError{404, std::string(msg::kNotFound)};
  TaskPeople p{st.text(0), st.text(1)};
  if (user != p.creator && user != p.assignee) throw HttpError{404, std::string(msg::kNotFound)};
  return p;
}

// Tasks can only be given to active users. An unknown, pending or otherwise inactive id gets 404
// with kNoPerson.
void require_active(Conn& c, const std::string& user) {
  Stmt st = c.prepare("SELECT 1 FROM team_users WHERE id = ?1 AND status = 'active'");
  st.bind(1, user);
  if (!st.step()) throw HttpError{404, std::string(msg::kNoPerson)};
}

// Absent, non-string and empty values all give nullopt, so an empty assignee_id falls back to the
// caller's default.
std::optional<std::string> opt_text(const Json& b, const char* key) {
  auto it = b.find(key);
  if (it == b.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}
// A time of the body, 0 when absent: the statements store 0 as NULL (NULLIF).
int64_t ms_or_zero(const Json& b, const char* key) {
  auto it = b.find(key);
  // Any non-number, such as a date sent as a string, counts as absent and is stored as NULL.
  return it == b.end() || !it->is_number() ? 0 : it->get<int64_t>();
}

// Falls back to the email when the user's name is blank.
std::string display_name(const Actor& a) { return a.name.empty() ? a.email : a.name; }

// Returns JSON null when no task has this id.
Json one_task(Conn& c, const std::string& id) {
  Stmt st = c.prepare(std::string(kTaskColumns) + "WHERE t.id = ?1");
  st.bind(1, id);
  return st.step() ? task_json(st) : Json();
}

}  // namespace

void add_task_routes(Router& r, Team& team) {
  r.add("GET", "/api/tasks", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    // Every task the person created or was given, newest first, with the id breaking ties between
    // equal times.
    const Json out = board_read(team, s, [](Conn& c, const Actor& a) {
      Stmt st = c.prepare(std::string(kTaskColumns) +
                          "WHERE t.creator_id = ?1 OR t.assignee_id = ?1 "
                          "ORDER BY t.created_at DESC, t.id");
      st.bind(1, a.id);
      // A link to a board the person can no longer read is left out: its label names the
      // board's item.
      ReadableBoards readable(c, a);
      Json list = Json::array();
      while (st.step()) {
        Json task = task_json(st);
        // The link fields are cleared only in this answer. The stored task keeps them.
        if (task["board_id"].is_string() && !readable(task["board_id"].get<std::string>())) {
          task["board_id"] = nullptr;
          task["item_id"] = nullptr;
          task["link_label"] = "";
        }
        list.push_back(std::move(task));
      }
      return Json{{"tasks", list}, {"me", a.id}};
    });
    send_json(res, 200, out);
  });

  // Creates a task, or changes one: all of it by its creator, its status and due date by its
  // assignee.
  r.add("POST", "/api/tasks", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json& b = call.body();
    const std::string given = call.text("id");
    const std::string title = trimmed(call.text("title"));
    // Lengths are checked before the transaction opens, so overlong input never touches the store.
    check_text_length(title, "title");
    check_text_length(call.text("body"), "body");
    check_text_length(call.text("link_label"), "label");
    std::vector<std::string> told;
    const Json task = team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      const int64_t now = team.clock.now_ms();
      const std::string status = task_status(call.text("status"));
      // done_at is used only when inserting. Updates work out completed_at in SQL instead.
      const int64_t done_at = status == "done" ? now : 0;
      Stmt found = c.prepare("SELECT 1 FROM team_tasks WHERE id = ?1");
      found.bind(1, given);
      // An empty id, or one that matches no task, creates a task. The given id itself is never
      // used; new_id supplies a fresh one.
      const bool update = !given.empty() && found.step();
      // Replaces the statement with an empty one, so the lookup is finished before the writes that
      // follow.
      found = Stmt();
      if (update) {
        const TaskPeople p = require_task(c, a.id, given);
        // An assignee who is not also the creator may change only status and due date. Everything
        // else in the body is ignored for them.
        if (a.id != p.creator) {
          // completed_at keeps its first time while the task stays done. For example, a task done
          // at 10:00 whose due date changes at 11:00 still shows 10:00. Leaving done clears it.
          c.execute(
              "UPDATE team_tasks SET status = ?2, due_at = NULLIF(?3, 0), updated_at = ?4, "
              "completed_at = "
              "CASE WHEN ?2 = 'done' THEN COALESCE(completed_at, ?4) ELSE NULL END WHERE id = ?1",
              given, status, ms_or_zero(b, "due_at"), now);
          // Only the creator is told of the assignee's change.
          told = {p.creator};
          return one_task(c, given);
        }
        // A title is required for the creator's full edit and for new tasks, but not for the
        // assignee's status change.
        if (title.empty()) throw HttpError{400, std::string(msg::kTaskTitleNeeded)};
        // Without an assignee_id the current assignee stays.
        const std::string assignee = opt_text(b, "assignee_id").value_or(p.assignee);
        require_active(c, assignee);
        c.execute(
            "UPDATE team_tasks SET title = ?2, body = ?3, assignee_id = ?4, priority = ?5, "
            "due_at = NULLIF(?6, 0), board_id = ?7, item_id = ?8, link_label = ?9, status = ?10, "
            "updated_at = ?11, completed_at = CASE WHEN ?10 = 'done' THEN "
            "COALESCE(completed_at, ?11) ELSE NULL END WHERE id = ?1",
            given, title, call.text("body"), assignee, task_priority(call.text("priority")),
            ms_or_zero(b, "due_at"), opt_text(b, "board_id"), opt_text(b, "item_id"),
            call.text("link_label"), status, now);
        // The new assignee gets a notification unless the assignee is unchanged or is the creator
        // themselves.
        if (assignee != p.assignee && assignee != a.id) {
          record_notification(c, assignee, "task_assigned",
                              Json{{"title", msg::fill(msg::kTaskSent, display_name(a))},
                                   {"body", "task:" + given}},
                              now);
          told.push_back(assignee);
        }
        // The previous assignee is told of the change as well, unless that is the creator.
        if (p.assignee != a.id) told.push_back(p.assignee);
        return one_task(c, given);
      }
      if (title.empty()) throw HttpError{400, std::string(msg::kTaskTitleNeeded)};
      // A new task without an assignee goes to its creator.
      const std::string assignee = opt_text(b, "assignee_id").value_or(a.id);
      require_active(c, assignee);
      const std::string id = new_id();
      // Both timestamps take now. completed_at gets done_at, which NULLIF turns into NULL for a
      // task that is not done.
      c.execute(
          "INSERT INTO team_tasks (id, creator_id, assignee_id, title, body, priority, due_at, "
          "board_id, item_id, link_label, status, completed_at, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULLIF(?7, 0), ?8, ?9, ?10, ?11, NULLIF(?12, 0), ?13, "
          "?13)",
          id, a.id, assignee, title, call.text("body"), task_priority(call.text("priority")),
          ms_or_zero(b, "due_at"), opt_text(b, "board_id"), opt_text(b, "item_id"),
          call.text("link_label"), status, done_at, now);
      // A task sent to oneself creates no notification.
      if (assignee != a.id) {
        record_notification(
            c, assignee, "task_assigned",
            Json{{"title", msg::fill(msg::kTaskSent, display_name(a))}, {"body", "task:" + id}},
            now);
        told.push_back(assignee);
      }
      return one_task(c, id);
    });
    // People are told only after the write has returned, so nothing is announced for a failed
    // write.
    tell_notify(team, told);
    send_json(res, 200, Json{{"ok", true}, {"id", task["id"]}, {"task", task}});
  });

  r.add("POST", "/api/tasks/{t}/complete", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    // done defaults to true. done=false reopens the task as "open" and clears completed_at.
    const bool done = call.flag("done", true);
    std::vector<std::string> told;
    team.store->write([&](Conn& c) {
      const TaskPeople p = require_task(c, s.user_id, id);
      const int64_t now = team.clock.now_ms();
      // Either person may do this. Unlike the full update, completed_at is set to now every time,
      // so completing a done task again moves its time.
      c.execute(
          "UPDATE team_tasks SET status = ?2, completed_at = NULLIF(?3, 0), updated_at = ?4 "
          "WHERE id = ?1",
          id, done ? "done" : "open", done ? now : int64_t{0}, now);
      // The other person is told. For a task someone sent themselves, that is the same user.
      told.push_back(s.user_id == p.creator ? p.assignee : p.creator);
    });
    tell_changed(team, told);
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("DELETE", "/api/tasks/{t}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    std::vector<std::string> told;
    team.store->write([&](Conn& c) {
      const TaskPeople p = require_task(c, s.user_id, id);
      // The assignee can see the task but gets 403 here rather than 404.
      if (s.user_id != p.creator) throw HttpError{403, std::string(msg::kTaskCreatorOnly)};
      c.execute("DELETE FROM team_tasks WHERE id = ?1", id);
      told.push_back(p.assignee);
    });
    tell_changed(team, told);
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("GET", "/api/tasks/{t}/updates", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const Json out = board_read(team, s, [&](Conn& c, const Actor& a) {
      // Only the creator and the assignee may read the updates; anyone else gets 404.
      require_task(c, a.id, id);
      Stmt st = c.prepare(
          "SELECT u.id, u.author_id, COALESCE(p.name, ''), u.body, u.created_at "
          "FROM team_task_updates u LEFT JOIN team_users p ON p.id = u.author_id "
          "WHERE u.task_id = ?1 ORDER BY u.created_at DESC, u.rowid DESC");
      st.bind(1, id);
      Json list = Json::array();
      while (st.step()) {
        list.push_back(Json{{"id", st.text(0)},
                            {"author_id", st.text(1)},
                            {"author_name", st.text(2)},
                            {"body", st.text(3)},
                            {"created_at", st.i64(4)}});
      }
      return list;
    });
    send_json(res, 200, Json{{"updates", out}});
  });

  // An update; the people it mentions are told, as long as the task is theirs to see.
  r.add("POST", "/api/tasks/{t}/updates", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const Json& b = call.body();
    const std::string body = trimmed(call.text("body"));
    if (body.empty()) throw HttpError{400, std::string(msg::kUpdateNeeded)};
    check_text_length(body, "body");
    std::vector<std::string> told;
    const std::string update_id = team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      const TaskPeople p = require_task(c, a.id, id);
      const int64_t now = team.clock.now_ms();
      const std::string uid = new_id();
      c.execute(
          "INSERT INTO team_task_updates (id, task_id, author_id, body, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5)",
          uid, id, a.id, body, now);
      // Posting an update also moves the task's updated_at.
      c.execute("UPDATE team_tasks SET updated_at = ?2 WHERE id = ?1", id, now);
      // A set, so someone mentioned twice is told once, in id order.
      std::set<std::string> mentioned;
      if (auto m = b.find("mentions"); m != b.end() && m->is_array()) {
        for (const Json& who : *m) {
          if (who.is_string()) mentioned.insert(who.get<std::string>());
        }
      }
      for (const std::string& who : mentioned) {
        // Skips the author and anyone who is neither creator nor assignee, since they could not
        // open the task.
        if (who == a.id || (who != p.creator && who != p.assignee)) continue;
        record_notification(
            c, who, "task_mention",
            Json{{"title", msg::fill(msg::kTaskMention, display_name(a))}, {"body", "task:" + id}},
            now);
        told.push_back(who);
      }
      return uid;
    });
    tell_notify(team, told);
    send_json(res, 200, Json{{"ok", true}, {"id", update_id}});
  });
  // Everyone a task can be sent to.
  r.add("GET", "/api/people", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    // Every active user, sorted by name ignoring case, with the id breaking ties.
    const Json out = board_read(team, s, [](Conn& c, const Actor&) {
      Stmt st = c.prepare(
          "SELECT id, name, email FROM team_users WHERE status = 'active' "
          "ORDER BY name COLLATE NOCASE, id");
      Json list = Json::array();
      while (st.step()) {
        list.push_back(Json{{"id", st.text(0)}, {"name", st.text(1)}, {"email", st.text(2)}});
      }
      return list;
    });
    send_json(res, 200, Json{{"people", out}});
  });
}

}  // namespace velora::team
