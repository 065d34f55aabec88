/*
 * Removes one person from a people cell's JSON "ids" list and writes the value back canonically,
 * or reports that nothing changed.
 */
#include "records/people_cells.h"

#include "core/json.h"

namespace velora::records {

std::optional<std::string> without_person(std::string_view value, std::string_view person_id) {
  Json v = parse_or_null(value);
  if (!v.is_object()) return std::nullopt;
  auto it = v.find("ids");
  if (it == v.end() || !it->is_array()) return std::nullopt;
  Json kept = Json::array();
  for (const Json& e : *it) {
    if (!(e.is_string() && e.get_ref<const std::string&>() == person_id)) kept.push_back(e);
  }
  // An unchanged size means the person was not listed; nullopt then spares rewriting the cell.
  if (kept.size() == it->size()) return std::nullopt;
  *it = std::move(kept);
  return canonical(v);
}

}  // namespace velora::records
