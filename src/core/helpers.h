#pragma once
// Routines every handler shares; each uses the connection its caller already holds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/db.h"

namespace velora {

using OptText = std::optional<std::string_view>;

// Appends one activity-log row and answers its id; a failure is dropped and answers 0. While an
// AuditCause is alive on this thread the row is written as the rules' answer to that entry
// (actor "Automation"), so undoing the entry can undo it too; otherwise the actor is "Me".
int64_t write_audit(Conn& c, OptText board_id, std::string_view entity, std::string_view entity_id,
                    std::string_view action, OptText field = std::nullopt,
                    OptText before = std::nullopt, OptText after = std::nullopt);

// Marks the activity rows written during its life as caused by one entry (none for id 0).
class AuditCause {
 public:
  explicit AuditCause(int64_t entry_id);
  ~AuditCause();
  AuditCause(const AuditCause&) = delete;
  AuditCause& operator=(const AuditCause&) = delete;

 private:
  int64_t previous_;
};

// The setting's value; "" for a missing key and for any failure.
std::string get_setting(Conn& c, std::string_view key);
// Inserts or replaces; throws Error with the database's text.
void set_setting(Conn& c, std::string_view key, std::string_view value);

// Inserts a new board (the standard colour, no description, stamped now); answers its id.
std::string insert_board(Conn& c, std::string_view name, std::string_view icon,
                         std::string_view kind);

// The board's stored name whatever its state; "Project" when there is none.
std::string board_name(Conn& c, std::string_view board_id);

// Column 0 of the query's first row; nullopt when there is no row or the read fails.
template <class T, class... A>
std::optional<T> try_scalar(Conn& c, std::string_view sql, const A&... a) {
  try {
    Stmt st = c.prepare(sql);
    st.bind_all(a...);
    if (st.step()) {
      if constexpr (std::is_same_v<T, double>) {
        return st.f64(0);
      } else if constexpr (std::is_same_v<T, int64_t>) {
        return st.i64(0);
      } else {
        static_assert(std::is_same_v<T, std::string>);
        return st.text(0);
      }
    }
  } catch (const Error&) {
  }
  return std::nullopt;
}

}  // namespace velora
