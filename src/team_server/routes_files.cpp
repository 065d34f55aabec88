// Files of a board: sent as base64, kept in the database, handed back as bytes.
#include "core/ids.h"
#include "portability/base64.h"
#include "team_server/attachment.h"
#include "team_server/messages.h"
#include "team_server/route_helpers.h"
#include "team_server/text_fields.h"
#include "team_server/users.h"

namespace velora::team {

namespace {

// The board that owns a file, looked up by file id. The DELETE route's Locate and the GET route's
// board_of both use it, so every permission check runs against the file's own board and not
// against anything the request names.
constexpr std::string_view kFileBoard = "SELECT board_id FROM team_files WHERE id = ?1";
// Counted in UTF-8 characters with utf8_length, not in bytes, so a name in a non-Latin script gets
// the same allowance as a Latin one.
constexpr size_t kMaxFileName = 255;

}  // namespace

void add_file_routes(Router& r, Team& team) {
  // The board comes from the path, and add_board_write checks write access to it before this
  // handler runs inside the BoardTx; tx.touch marks the board as changed under "file".
  add_board_write(r, team, "POST", "/api/boards/{b}/files", kBoardInPath, "file", Need::kWrite,
                  [&team](BoardTx& tx, Call& call, const std::string& board) {
                    // Only the name itself is kept: never a folder, a drive or a control character.
                    const std::string name = file_name_of(call.text("name"));
                    if (name.empty()) throw HttpError{400, std::string(msg::kFileNameEmpty)};
                    if (utf8_length(name) > kMaxFileName)
                      throw HttpError{400, std::string(msg::kFileNameBad)};
                    const auto bytes = base64_decode(call.text("data"));
                    if (!bytes) throw HttpError{400, std::string(msg::kFileDataBad)};
                    const std::string id = new_id();
                    const int64_t now = team.clock.now_ms();
                    Stmt st = tx.c.prepare(
                        "INSERT INTO team_files (id, board_id, name, size, bytes, created_by, "
                        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
                    // bind_all fills the first four parameters; the bytes go in separately as a
                    // blob at 5. SQLITE_TRANSIENT makes SQLite take its own copy, so the decoded
                    // buffer need not outlive the statement.
                    st.bind_all(id, board, name, static_cast<int64_t>(bytes->size()));
                    sqlite3_bind_blob(st.raw(), 5, bytes->data(), static_cast<int>(bytes->size()),
                                      SQLITE_TRANSIENT);
                    st.bind(6, tx.actor.id);
                    st.bind(7, now);
                    st.run();
                    tx.touch(board, "file");
                    return Json{{"id", id},
                                {"name", name},
                                {"rel", "srv:" + id},
                                {"size", bytes->size()},
                                {"added_at", now}};
                  });
  // Deleting needs write access on the board found through kFileBoard from the file id in the
  // path, not a board named by the caller.
  add_board_write(r, team, "DELETE", "/api/files/{f}", Locate{kFileBoard}, "file", Need::kWrite,
                  [](BoardTx& tx, Call& call, const std::string& board) {
                    tx.c.execute("DELETE FROM team_files WHERE id = ?1", call.params[0]);
                    tx.touch(board, "file");
                    return Json();
                  });
  // Reading needs only read access on the file's board; the bytes go out as an attachment under
  // the stored name.
  r.add("GET", "/api/files/{f}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    auto [name, bytes] = board_read(team, s, [&](Conn& c, const Actor& a) {
      require_board(c, a, board_of(c, kFileBoard, id), Need::kRead);
      Stmt st = c.prepare("SELECT name, bytes FROM team_files WHERE id = ?1");
      st.bind(1, id);
      if (!st.step()) throw HttpError{404, std::string(msg::kNotFound)};
      // The blob pointer is only valid until the statement moves on, so it is copied into a string
      // before returning. A zero-length blob comes back as a null pointer, which is why "" stands
      // in and the copy is empty.
      const auto* p = static_cast<const char*>(sqlite3_column_blob(st.raw(), 1));
      const int n = sqlite3_column_bytes(st.raw(), 1);
      return std::pair{st.text(0), std::string(p ? p : "", static_cast<size_t>(n))};
    });
    send_attachment(res, std::move(bytes), name);
  });
}

}  // namespace velora::team
