// A board's small documents (one per kind) and its scrum document: whole JSON values with a
// revision. A write names the revision it was based on; when another write came first it is
// refused with 409 and the server's copy, so the client can lay its change over that copy and
// send it again. The stored revision is checked and raised inside the write's transaction, so
// of two writes on one base exactly one is accepted.
#include <algorithm>

#include "team_server/messages.h"
#include "team_server/route_helpers.h"

namespace velora::team {

namespace {

constexpr size_t kMaxKindLength = 40;

// What the server holds of one document; revision 0 and no text when it holds none.
struct Held {
  std::string doc;
  int64_t rev = 0;
  std::string updated_by;  // the name of whoever wrote it last
};

constexpr std::string_view kBoardDocSql =
    "SELECT d.doc, d.rev, COALESCE(NULLIF(u.name, ''), u.email, '') FROM team_board_docs d "
    "LEFT JOIN team_users u ON u.id = d.updated_by WHERE d.board_id = ?1 AND d.kind = ?2";
constexpr std::string_view kScrumDocSql =
    "SELECT d.doc, d.rev, COALESCE(NULLIF(u.name, ''), u.email, '') FROM team_scrum_docs d "
    "LEFT JOIN team_users u ON u.id = d.updated_by WHERE d.board_id = ?1";

Held read_held(Stmt& st) {
  Held h;
  if (st.step()) h = Held{st.text(0), st.i64(1), st.text(2)};
  return h;
}

Held board_doc(Conn& c, const std::string& board, const std::string& kind) {
  Stmt st = c.prepare(kBoardDocSql);
  st.bind(1, board);
  st.bind(2, kind);
  return read_held(st);
}

Held scrum_doc(Conn& c, const std::string& board) {
  Stmt st = c.prepare(kScrumDocSql);
  st.bind(1, board);
  return read_held(st);
}

Json doc_value(const Held& h) { return h.doc.empty() ? Json() : parse_or_null(h.doc); }

// Kinds become part of the client's storage keys, so they stay plain words.
const std::string& doc_kind(const std::string& kind) {
  const bool plain =
      !kind.empty() && kind.size() <= kMaxKindLength &&
      std::all_of(kind.begin(), kind.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
  if (!plain) throw HttpError{400, std::string(msg::kDocKindBad)};
  return kind;
}

// The revision a write was based on; a missing one is 0, "I have no copy yet".
int64_t base_revision(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return 0;
  if (it->is_number_integer() && it->get<int64_t>() >= 0) return it->get<int64_t>();
  if (it->is_number_float()) {
    const double d = it->get<double>();
    if (d >= 0 && d < 9e15 && d == static_cast<double>(static_cast<int64_t>(d))) {
      return static_cast<int64_t>(d);
    }
  }
  throw HttpError{400, std::string(msg::kRevisionBad)};
}

// A write's answer: accepted with the new revision, or refused with the server's copy.
struct WriteAnswer {
  int status = 200;
  Json body;
};

void send(http::Response& res, const WriteAnswer& a) { send_json(res, a.status, a.body); }

Json stale_body(const Held& h) {
  return Json{{"error", msg::kDocChangedFirst}, {"doc", doc_value(h)}, {"rev", h.rev}};
}

}  // namespace

void add_board_doc_routes(Router& r, Team& team) {
  // ---- board documents, one per board and kind
  r.add("GET", "/api/boards/{b}/docs/{k}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& kind = doc_kind(call.params[1]);
    const Json out = board_read(team, s, [&](Conn& c, const Actor& a) {
      require_board(c, a, call.params[0], Need::kRead);
      const Held h = board_doc(c, call.params[0], kind);
      return Json{{"doc", doc_value(h)}, {"rev", h.rev}};
    });
    send_json(res, 200, out);
  });
  r.add("PUT", "/api/boards/{b}/docs/{k}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& board = call.params[0];
    const std::string& kind = doc_kind(call.params[1]);
    const Json& body = call.body();
    const int64_t base = base_revision(body, "base_rev");
    const auto text = body.find("doc");
    if (text == body.end() || !text->is_string())
      throw HttpError{400, std::string(msg::kDocTextBad)};
    const ParsedInput doc = parse_input(text->get<std::string>());
    if (!doc.ok()) throw HttpError{400, std::string(msg::kDocTextBad)};
    WriteAnswer answer;
    board_write(team, s, "doc", kind)([&](BoardTx& tx) {
      tx.board(board, Need::kWrite);
      const Held h = board_doc(tx.c, board, kind);
      if (h.rev != base) {
        answer = WriteAnswer{409, stale_body(h)};
        return Json();
      }
      tx.c.execute(
          "INSERT INTO team_board_docs (board_id, kind, doc, rev, updated_by, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (board_id, kind) DO UPDATE SET "
          "doc = excluded.doc, rev = excluded.rev, updated_by = excluded.updated_by, "
          "updated_at = excluded.updated_at",
          board, kind, canonical(doc.value), h.rev + 1, tx.actor.id, team.clock.now_ms());
      // Logged as a change of the board, so its stream tells the other viewers which kind.
      tx.touch(board, "doc");
      answer.body = Json{{"ok", true}, {"rev", h.rev + 1}};
      return Json();
    });
    send(res, answer);
  });

  // ---- the scrum document, one per board
  r.add("GET", "/api/scrum/{b}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = board_read(team, s, [&](Conn& c, const Actor& a) {
      require_board(c, a, call.params[0], Need::kRead);
      const Held h = scrum_doc(c, call.params[0]);
      return Json{{"rev", h.rev}, {"doc", doc_value(h)}};
    });
    send_json(res, 200, out);
  });
  r.add("PUT", "/api/scrum/{b}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& board = call.params[0];
    const Json& body = call.body();
    const int64_t base = base_revision(body, "rev");
    const auto doc = body.find("doc");
    if (doc == body.end() || !doc->is_object()) {
      throw HttpError{400, std::string(msg::kScrumDocBad)};
    }
    WriteAnswer answer;
    // The scrum view polls its document, so this write announces nothing on the board's stream.
    team.store->write([&](Conn& c) {
      const Actor actor = load_actor(c, s);
      require_board(c, actor, board, Need::kWrite);
      const Held h = scrum_doc(c, board);
      if (h.rev != base) {
        Json stale = stale_body(h);
        stale["updated_by"] = h.updated_by;
        answer = WriteAnswer{409, std::move(stale)};
        return;
      }
      c.execute(
          "INSERT INTO team_scrum_docs (board_id, doc, rev, updated_by, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (board_id) DO UPDATE SET doc = excluded.doc, "
          "rev = excluded.rev, updated_by = excluded.updated_by, updated_at = excluded.updated_at",
          board, canonical(*doc), h.rev + 1, actor.id, team.clock.now_ms());
      answer.body = Json{{"ok", true}, {"rev", h.rev + 1}};
    });
    send(res, answer);
  });
}

}  // namespace velora::team
