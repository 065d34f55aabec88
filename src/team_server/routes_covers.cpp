// Board covers shared by every member: the list of covers the user's boards carry, setting one
// (the board's editors only), and the uploaded pictures, fetched apart from the list so a list
// with nothing new costs no picture: one board's, or a few boards' in one answer.
#include <algorithm>
#include <string>
#include <vector>

#include "team_server/board_writes.h"
#include "team_server/messages.h"
#include "team_server/pictures.h"
#include "team_server/routes.h"

namespace velora::team {

namespace {

constexpr size_t kMaxCoverBytes = 1'500'000;
constexpr size_t kMaxCatalogueName = 64;
// Bounds one answer of pictures to about 15 MB.
constexpr size_t kMaxPicturesPerAnswer = 10;

bool catalogue_name_ok(std::string_view name) {
  return !name.empty() && name.size() <= kMaxCatalogueName &&
         std::none_of(name.begin(), name.end(),
                      [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f; });
}

// True for an uploaded picture (which the caller keeps apart); throws for a value no member's
// page should draw.
bool check_cover(const std::string& value) {
  if (value.empty() || value == "theme") return false;
  if (value.starts_with("c:")) {
    if (!catalogue_name_ok(std::string_view(value).substr(2))) {
      throw HttpError{400, std::string(msg::kBadCover)};
    }
    return false;
  }
  if (!value.starts_with("data:")) throw HttpError{400, std::string(msg::kBadCover)};
  switch (check_picture_data(
      value, {PictureType::Png, PictureType::Jpeg, PictureType::Webp, PictureType::Gif},
      kMaxCoverBytes)) {
    case PictureFault::kNone:
      return true;
    case PictureFault::kTooLarge:
      throw HttpError{413, std::string(msg::kCoverTooLarge)};
    case PictureFault::kNotAPicture:
      break;
  }
  throw HttpError{400, std::string(msg::kCoverImage)};
}

// The distinct board ids of a comma-separated list, in the order given.
std::vector<std::string> board_ids(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view id = list.substr(0, comma);
    if (!id.empty() && std::find(out.begin(), out.end(), id) == out.end()) out.emplace_back(id);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return out;
}

}  // namespace

void add_cover_routes(Router& r, Team& team) {
  r.add("GET", "/api/covers", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json covers = board_read(team, s, [](Conn& c, const Actor& a) {
      Json out = Json::array();
      Stmt st = c.prepare("SELECT board_id, value, updated_at FROM team_covers ORDER BY board_id");
      while (st.step()) {
        const std::string board = st.text(0);
        const auto acc = find_board_access(c, a, board);
        if (!acc || acc->deleted || acc->role.empty()) continue;
        out.push_back(Json{{"id", board}, {"value", st.text(1)}, {"updated_at", st.i64(2)}});
      }
      return out;
    });
    send_json(res, 200, Json{{"covers", covers}});
  });

  r.add("POST", "/api/covers", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string board = call.text("id");
    if (board.empty()) throw HttpError{400, std::string(msg::kCoverBoardNeeded)};
    // "" removes the cover, so a missing one is refused rather than read as "".
    const auto cover = call.body().find("cover");
    if (cover == call.body().end() || !cover->is_string()) {
      throw HttpError{400, std::string(msg::kBadCover)};
    }
    const std::string value = cover->get<std::string>();
    const bool picture = check_cover(value);
    const int64_t at = team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      require_board(c, a, board, Need::kWrite);
      int64_t when = team.clock.now_ms();
      Stmt prev = c.prepare("SELECT updated_at FROM team_covers WHERE board_id = ?1");
      prev.bind(1, board);
      if (prev.step()) when = std::max(when, prev.i64(0) + 1);
      if (picture) {
        c.execute(
            "INSERT INTO team_cover_images (board_id, data) VALUES (?1, ?2) ON CONFLICT "
            "(board_id) DO UPDATE SET data = excluded.data",
            board, value);
      } else {
        c.execute("DELETE FROM team_cover_images WHERE board_id = ?1", board);
      }
      c.execute(
          "INSERT INTO team_covers (board_id, value, updated_at, updated_by) VALUES (?1, ?2, ?3, "
          "?4) ON CONFLICT (board_id) DO UPDATE SET value = excluded.value, updated_at = "
          "excluded.updated_at, updated_by = excluded.updated_by",
          board, picture ? "u:" + board : value, when, a.id);
      return when;
    });
    send_json(res, 200, Json{{"updated_at", at}});
  });

  r.add("GET", "/api/covers/image", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string board = call.req.param("id");
    if (board.empty()) throw HttpError{400, std::string(msg::kCoverBoardNeeded)};
    const std::string data = board_read(team, s, [&](Conn& c, const Actor& a) {
      require_board(c, a, board, Need::kRead);
      Stmt st = c.prepare("SELECT data FROM team_cover_images WHERE board_id = ?1");
      st.bind(1, board);
      if (!st.step()) throw HttpError{404, std::string(msg::kNotFound)};
      return st.text(0);
    });
    send_json(res, 200, Json{{"cover", data}});
  });

  // Boards the user cannot see, or without a picture, are left out rather than refused, so one
  // cover changed meanwhile does not cost the others in the answer.
  r.add("GET", "/api/covers/images", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::vector<std::string> boards = board_ids(call.req.param("ids"));
    if (boards.empty()) throw HttpError{400, std::string(msg::kCoverBoardNeeded)};
    if (boards.size() > kMaxPicturesPerAnswer) {
      throw HttpError{400, std::string(msg::kCoverPicturesTooMany)};
    }
    Json covers = board_read(team, s, [&](Conn& c, const Actor& a) {
      Json out = Json::array();
      for (const std::string& board : boards) {
        const auto acc = find_board_access(c, a, board);
        if (!acc || acc->deleted || acc->role.empty()) continue;
        Stmt st = c.prepare("SELECT data FROM team_cover_images WHERE board_id = ?1");
        st.bind(1, board);
        if (st.step()) out.push_back(Json{{"id", board}, {"cover", st.text(0)}});
      }
      return out;
    });
    send_json(res, 200, Json{{"covers", std::move(covers)}});
  });
}

}  // namespace velora::team
