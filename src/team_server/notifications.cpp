/*
 * Inserts one notification row on the caller's connection, under a fresh id, with its data stored
 * as JSON text.
 */
#include "team_server/notifications.h"

#include "core/ids.h"

namespace velora::team {

std::string record_notification(Conn& c, std::string_view user_id, std::string_view kind,
                                const Json& data, std::int64_t now_ms) {
  std::string id = new_id();
  c.execute(
      "INSERT INTO team_notifications (id, user_id, kind, data, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      id, user_id, kind, data.dump(), now_ms);
  // The id is returned so the calling route can refer to the new row.
  return id;
}

}  // namespace velora::team
