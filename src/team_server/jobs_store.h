#pragma once
// The jobs board's rows as its routes read them: a job as the user sees it, the post's fields
// as checked, and who may do what.
#include <string>
#include <string_view>

#include "core/db.h"
#include "core/json.h"
#include "team_server/board_access.h"
#include "team_server/router.h"

namespace velora::team {

inline constexpr size_t kJobShortMax = 200;
inline constexpr size_t kJobLongMax = 10'000;
inline constexpr size_t kAboutMax = 5'000;
inline constexpr size_t kExperienceMax = 8'000;
inline constexpr size_t kCvMaxBytes = 10'485'760;
inline constexpr size_t kCvNameMax = 255;

// Posting is for every member who may do more than look.
bool may_post_jobs(const Actor& a);

// The fields of a post, trimmed and checked (every one required, within its limit, the
// closing date a date); refused 400 otherwise.
struct JobFields {
  std::string title, location, contract, salary, summary, responsibilities, qualifications;
  std::string closing_date;
  int64_t closing_day = 0;
};
JobFields job_fields(Call& call);

struct JobRow {
  std::string id;
  std::string author_id;  // "" once the author has left
  std::string title;
  bool is_closed = false;
};
// Refused 404 when there is no such job. `today` is the server's local day number.
JobRow require_job(Conn& c, std::string_view id, int64_t today);

// The job as `a` sees it (`is_owner`, `can_remove`, `applied_at`, ...); null when missing.
Json job_json(Conn& c, std::string_view id, const Actor& a, int64_t today);
// Every job, newest first.
Json job_list(Conn& c, const Actor& a, int64_t today);

}  // namespace velora::team
