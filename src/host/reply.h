#pragma once
// What both hosts answer the page for one call: {"ok":true,"value":...} or
// {"ok":false,"error":"..."}.
#include <string>

#include "core/json.h"
#include "dispatch/command.h"

namespace velora {

inline Json answered(Json v) { return Json{{"ok", true}, {"value", std::move(v)}}; }
inline Json failed(std::string text) { return Json{{"ok", false}, {"error", std::move(text)}}; }

// A command's value goes out as the text it already is: a whole board is not rebuilt.
inline std::string command_reply(const CommandResult& r) {
  if (r.ok()) return "{\"ok\":true,\"value\":" + r.value_text() + "}";
  return dump(failed(r.error()));
}

}  // namespace velora
