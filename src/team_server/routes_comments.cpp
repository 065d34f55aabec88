// Comments on an item: the program's item updates, with what the team adds to them (author,
// mentions, edits, resolution, deletion), counts per item, and each person's mentions.
#include <map>
#include <set>

#include "core/ids.h"
#include "team_server/bulletin.h"
#include "team_server/messages.h"
#include "team_server/route_helpers.h"
#include "team_server/text_limits.h"

namespace velora::team {

namespace {

// Finds the board of a comment by going from the update to its item; the edit, delete and resolve
// routes pass it to board_of so that access is checked on the board the comment's item belongs to.
constexpr std::string_view kCommentBoard =
    "SELECT i.board_id FROM updates_ u JOIN items i ON i.id = u.item_id WHERE u.id = ?1";
// Counted in bytes, not characters; excerpt() moves the cut back so that a UTF-8 character is
// never split.
constexpr size_t kExcerptBytes = 200;

// The team's additions to one comment, kept in team_comment_marks under the comment's id; a time
// that was never set stays a null Json and is sent to clients as JSON null.
struct Marks {
  std::string author_id;
  Json mentions = Json::array();
  Json edited_at, resolved_at, deleted_at;
};

// Reads the marks of every comment on one item in a single query, keyed by comment id, so the list
// route looks each row up instead of querying once per comment; comments with no marks row are
// simply absent from the map.
std::map<std::string, Marks> marks_of_item(Conn& c, const std::string& item) {
  Stmt st = c.prepare(
      "SELECT m.comment_id, COALESCE(m.author_id, ''), m.mentions, m.edited_at, m.resolved_at, "
      "m.deleted_at FROM team_comment_marks m JOIN updates_ u ON u.id = m.comment_id "
      "WHERE u.item_id = ?1");
  st.bind(1, item);
  std::map<std::string, Marks> out;
  // A null time column becomes a null Json, and any other value its integer milliseconds.
  const auto ms = [&](int col) { return st.is_null(col) ? Json() : Json(st.i64(col)); };
  while (st.step()) {
    Json mentions = st.json(2);
    // A stored mentions value that is not an array is replaced by an empty array, so readers can
    // always iterate it.
    out[st.text(0)] =
        Marks{st.text(1), mentions.is_array() ? mentions : Json::array(), ms(3), ms(4), ms(5)};
  }
  return out;
}

// What the write routes need to know about one comment before they change it.
struct Comment {
  std::string item_id;
  std::optional<std::string> parent_id;
  std::string author_id;
  bool deleted = false;
};

// The LEFT JOIN still finds a comment that has no marks row; such a comment then has an empty
// author, and `NULL IS NOT NULL` gives 0, so it counts as not deleted. An unknown id throws 404.
Comment require_comment(Conn& c, const std::string& id) {
  Stmt st = c.prepare(
      "SELECT u.item_id, u.parent_id, COALESCE(m.author_id, ''), m.deleted_at IS NOT NULL "
      "FROM updates_ u LEFT JOIN team_comment_marks m ON m.comment_id = u.id WHERE u.id = ?1");
  st.bind(1, id);
  if (!st.step()) throw HttpError{404, std::string(msg::kNotFound)};
  return Comment{st.text(0), st.opt_text(1), st.text(2), st.i64(3) != 0};
}

// Comments without a marks row exist, so delete and resolve call this before their UPDATE, which
// would otherwise change no row; INSERT OR IGNORE leaves an existing row and its values as they
// are.
void ensure_marks(Conn& c, const std::string& id) {
  c.execute("INSERT OR IGNORE INTO team_comment_marks (comment_id) VALUES (?1)", id);
}

// Only users whose status is 'active' are returned; for anyone else, or an unknown id, the result
// is empty and the mention is dropped.
std::optional<Actor> active_user(Conn& c, const std::string& id) {
  Stmt st =
      c.prepare("SELECT id, name, email, role FROM team_users WHERE id = ?1 AND status = 'active'");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return Actor{st.text(0), st.text(1), st.text(2), st.text(3)};
}

// Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut steps back until it reaches a
// lead byte. For example, if bytes 199 and 200 form one two-byte character, cut stops at 199 and
// the excerpt is 199 bytes plus an ellipsis.
std::string excerpt(const std::string& body) {
  if (body.size() <= kExcerptBytes) return body;
  size_t cut = kExcerptBytes;
  while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
  return body.substr(0, cut) + "…";
}

// Accepts each mention either as a plain id string or as an object with a string "id". The set
// removes duplicates, so a person named twice is handled once; a missing or non-array "mentions"
// gives an empty set.
std::set<std::string> mentions_in(const Json& b) {
  std::set<std::string> out;
  auto it = b.find("mentions");
  if (it == b.end() || !it->is_array()) return out;
  for (const Json& m : *it) {
    if (m.is_string()) out.insert(m.get<std::string>());
    if (m.is_object() && m.contains("id") && m["id"].is_string()) out.insert(m["id"]);
  }
  return out;
}

}  // namespace

void add_comment_routes(Router& r, Team& team) {
  r.add("GET", "/api/items/{i}/comments", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    // Only the exact text "true" turns the filter on; any other value, or none, lists everything.
    const bool open_only = call.req.param("open_only") == "true";
    const Json list = board_read(team, s, [&](Conn& c, const Actor& a) {
      require_board(c, a, board_of(c, kItemBoard, id), Need::kRead);
      // Replies are dropped through `closed`, which is filled as top-level rows go by, so a reply
      // is left out only if its top-level comment came earlier in `rows`.
      const Json rows = run_read(team, "list_updates", Json{{"itemId", id}});
      const std::map<std::string, Marks> marks = marks_of_item(c, id);
      std::set<std::string> closed;  // top-level comments left out by `open_only`
      Json out = Json::array();
      for (Json row : rows) {
        const std::string cid = row.value("id", "");
        const auto m = marks.find(cid);
        // Defaults for a comment with no marks: an empty author, an empty mentions array and null
        // times.
        const Marks none;
        const Marks& mk = m == marks.end() ? none : m->second;
        // A row counts as top-level when its parent_id is not a string, so both null and a missing
        // parent_id qualify.
        const bool top = !row["parent_id"].is_string();
        if (open_only) {
          const bool open = mk.resolved_at.is_null() && mk.deleted_at.is_null();
          if (top && !open) closed.insert(cid);
          // A resolved or deleted top-level comment is skipped along with its replies; replies are
          // never judged on their own marks.
          if (top ? !open : closed.contains(row["parent_id"].get<std::string>())) continue;
        }
        row["author_id"] = mk.author_id;
        row["mentions"] = mk.mentions;
        row["edited_at"] = mk.edited_at;
        row["resolved_at"] = mk.resolved_at;
        row["deleted_at"] = mk.deleted_at;
        // A deleted comment keeps its place in the list, but its text is not sent.
        if (!mk.deleted_at.is_null()) row["body"] = "";
        out.push_back(std::move(row));
      }
      return out;
    });
    send_json(res, 200, Json{{"comments", list}});
  });

  // Mentioned people who can see the board are told; the rest come back as
  // `blocked_mentions`, so the writer can invite them.
  r.add("POST", "/api/items/{i}/comments", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& item = call.params[0];
    const Json& b = call.body();
    const std::string body = call.text("body");
    // A body made only of whitespace is refused before any transaction starts.
    if (trimmed(body).empty()) throw HttpError{400, std::string(msg::kUpdateNeeded)};
    std::vector<std::string> told;
    const Json out = board_write(team, s, "update")([&](BoardTx& tx) {
      const std::string board = board_of(tx.c, kItemBoard, item);
      tx.board(board, Need::kComment);
      Json args{{"itemId", item},
                {"body", body},
                {"author", tx.actor.name.empty() ? tx.actor.email : tx.actor.name}};
      if (const std::string parent = call.text("parent_id"); !parent.empty()) {
        const Comment p = require_comment(tx.c, parent);
        // A parent on another item is answered with 404, the same as an unknown parent.
        if (p.item_id != item) throw HttpError{404, std::string(msg::kNotFound)};
        // A reply to a reply joins the thread it is in.
        args["parentId"] = p.parent_id.value_or(parent);
      }
      // The new comment's id, used as a string from here on.
      const Json id = tx.run("add_update", args);
      const int64_t now = team.clock.now_ms();
      Json mentions = Json::array(), blocked = Json::array();
      // A person who is inactive or unknown is skipped entirely and appears in neither `mentions`
      // nor `blocked_mentions`.
      for (const std::string& who : mentions_in(b)) {
        const std::optional<Actor> person = active_user(tx.c, who);
        if (!person) continue;
        const Json named{{"id", person->id}, {"name", person->name}};
        mentions.push_back(named);
        // A person without access to the board, or with an empty role there, is still stored in
        // the comment's mentions but gets no mention row.
        const auto acc = find_board_access(tx.c, *person, board);
        if (!acc || acc->role.empty()) {
          blocked.push_back(named);
          continue;
        }
        // Naming yourself is recorded on the comment but never notifies you.
        if (person->id == tx.actor.id) continue;
        // The excerpt is taken from the text as written now; a later edit does not change it, and
        // only a delete removes these rows.
        tx.c.execute(
            "INSERT INTO team_comment_mentions (id, comment_id, user_id, board_id, item_id, "
            "excerpt, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
            new_id(), id.get<std::string>(), person->id, board, item, excerpt(body), now);
        told.push_back(person->id);
      }
      // A new comment has no marks row yet, so a plain INSERT is enough; it stores the mentions
      // resolved above, not the raw request list.
      tx.c.execute(
          "INSERT INTO team_comment_marks (comment_id, author_id, mentions) VALUES (?1, ?2, ?3)",
          id.get<std::string>(), tx.actor.id, mentions.dump());
      return Json{{"id", id}, {"blocked_mentions", blocked}};
    });
    // Reached only if board_write returned without throwing, so people are notified only of a
    // comment that was written.
    tell_notify(team, told);
    send_json(res, 200, out);
  });

  r.add("PATCH", "/api/comments/{c}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const std::string body = call.text("body");
    if (trimmed(body).empty()) throw HttpError{400, std::string(msg::kUpdateNeeded)};
    check_text_length(body, "body");
    board_write(team, s, "update")([&](BoardTx& tx) {
      // Access to the board is checked before the comment is looked at.
      tx.board(board_of(tx.c, kCommentBoard, id), Need::kComment);
      const Comment cm = require_comment(tx.c, id);
      // A deleted comment gives 409 even to its author, since that check comes first.
      if (cm.deleted) throw HttpError{409, std::string(msg::kCommentDeleted)};
      if (cm.author_id != tx.actor.id) throw HttpError{403, std::string(msg::kCommentAuthorOnly)};
      tx.c.execute("UPDATE updates_ SET body = ?2 WHERE id = ?1", id, body);
      // The author check passed, which needs an author from a marks row, so this UPDATE has a row
      // to change.
      tx.c.execute("UPDATE team_comment_marks SET edited_at = ?2 WHERE comment_id = ?1", id,
                   team.clock.now_ms());
      return Json();
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  // The comment stays as a marker in its thread; its text goes. Its author or the board's
  // managers may delete it.
  r.add("DELETE", "/api/comments/{c}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    board_write(team, s, "update")([&](BoardTx& tx) {
      const std::string board = board_of(tx.c, kCommentBoard, id);
      const BoardAccess acc = tx.board(board, Need::kComment);
      const Comment cm = require_comment(tx.c, id);
      // Anyone whose role ranks at admin or higher may delete others' comments; everyone else may
      // delete only their own.
      if (cm.author_id != tx.actor.id && role_rank(acc.role) < role_rank("admin")) {
        throw HttpError{403, std::string(msg::kCommentAuthorOnly)};
      }
      // Deleting again succeeds and changes nothing, but only after the permission check has
      // passed.
      if (cm.deleted) return Json();
      ensure_marks(tx.c, id);
      tx.c.execute("UPDATE updates_ SET body = '' WHERE id = ?1", id);
      tx.c.execute("UPDATE team_comment_marks SET deleted_at = ?2 WHERE comment_id = ?1", id,
                   team.clock.now_ms());
      // The mention rows go too, so the comment drops out of everyone's mention list.
      tx.c.execute("DELETE FROM team_comment_mentions WHERE comment_id = ?1", id);
      return Json();
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("POST", "/api/comments/{c}/resolve", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    // Resolving is the default; sending resolved=false reopens the comment.
    const bool resolved = call.flag("resolved", true);
    board_write(team, s, "update")([&](BoardTx& tx) {
      tx.board(board_of(tx.c, kCommentBoard, id), Need::kComment);
      const Comment cm = require_comment(tx.c, id);
      // Only top-level comments can be resolved; a reply gives 400 whatever its state.
      if (cm.parent_id) throw HttpError{400, std::string(msg::kRepliesNotResolved)};
      if (cm.deleted) throw HttpError{409, std::string(msg::kCommentDeleted)};
      ensure_marks(tx.c, id);
      // NULLIF turns the 0 passed when reopening into NULL; for example, resolved=false binds 0
      // and resolved_at becomes null, so the comment counts as open again.
      tx.c.execute(
          "UPDATE team_comment_marks SET resolved_at = NULLIF(?2, 0) WHERE comment_id = ?1", id,
          resolved ? team.clock.now_ms() : int64_t{0});
      return Json();
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("GET", "/api/boards/{b}/comment-counts", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& board = call.params[0];
    const Json out = board_read(team, s, [&](Conn& c, const Actor& a) {
      require_board(c, a, board, Need::kRead);
      // Deleted comments are left out, while comments with no marks row are kept because of the
      // LEFT JOIN. Replies count toward the total but never toward open. For example, two
      // top-level comments (one resolved) and one reply give total 3 and open 1. Items with no
      // comments are absent from the result.
      Stmt st = c.prepare(
          "SELECT u.item_id, COUNT(*), SUM(CASE WHEN u.parent_id IS NULL AND "
          "m.resolved_at IS NULL THEN 1 ELSE 0 END) FROM updates_ u "
          "JOIN items i ON i.id = u.item_id LEFT JOIN team_comment_marks m "
          "ON m.comment_id = u.id WHERE i.board_id = ?1 AND m.deleted_at IS NULL "
          "GROUP BY u.item_id");
      st.bind(1, board);
      Json counts = Json::object();
      while (st.step()) counts[st.text(0)] = Json{{"total", st.i64(1)}, {"open", st.i64(2)}};
      return counts;
    });
    send_json(res, 200, Json{{"counts", out}});
  });

  r.add("GET", "/api/comments/mentions", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = board_read(team, s, [](Conn& c, const Actor& a) {
      Stmt st = c.prepare(
          "SELECT m.id, COALESCE(i.name, ''), COALESCE(b.name, ''), m.excerpt, m.created_at, "
          "m.read_at, m.board_id, m.item_id FROM team_comment_mentions m "
          "LEFT JOIN items i ON i.id = m.item_id LEFT JOIN boards b ON b.id = m.board_id "
          "WHERE m.user_id = ?1 ORDER BY m.created_at DESC, m.rowid DESC LIMIT 500");
      st.bind(1, a.id);
      // Only boards the person can still read: access may have gone since the mention.
      ReadableBoards readable(c, a);
      Json list = Json::array();
      int64_t unread = 0;
      while (st.step()) {
        // Mentions on boards the person can no longer read are dropped and not counted as unread.
        if (!readable(st.text(6))) continue;
        if (st.is_null(5)) ++unread;
        list.push_back(Json{{"id", st.text(0)},
                            {"item_name", st.text(1)},
                            {"board_name", st.text(2)},
                            {"excerpt", st.text(3)},
                            {"created_at", st.i64(4)},
                            {"read_at", st.is_null(5) ? Json() : Json(st.i64(5))},
                            {"board_id", st.text(6)},
                            {"item_id", st.text(7)}});
      }
      return Json{{"mentions", list}, {"unread", unread}};
    });
    send_json(res, 200, out);
  });

  r.add("POST", "/api/comments/mentions/read", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    // The body is read, though none of it is used.
    call.body();
    // Marks every unread mention of the caller as read in one statement; only the caller's own
    // rows change, so no board check is made.
    team.store->write([&](Conn& c) {
      c.execute(
          "UPDATE team_comment_mentions SET read_at = ?2 WHERE user_id = ?1 AND read_at IS NULL",
          s.user_id, team.clock.now_ms());
    });
    send_json(res, 200, Json{{"ok", true}});
  });
}

}  // namespace velora::team
