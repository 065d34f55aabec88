#include "core/json.h"

namespace velora {

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dump(const SortedJson& j) {
  return j.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
}

std::string canonical(const Json& j) { return dump(SortedJson(j)); }

Json parse_or_null(std::string_view text) {
  Json out = Json::parse(text, nullptr, false);
  if (out.is_discarded()) return nullptr;
  return out;
}

Json sorted(const SortedJson& j) { return Json(j); }

}  // namespace velora
