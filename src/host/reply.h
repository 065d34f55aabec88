#pragma once
// What both hosts answer the page for one call: {"ok":true,"value":...} or
// {"ok":false,"error":"..."}.
#include <string>
#include <string_view>

#include "core/json.h"
#include "dispatch/command.h"

namespace velora {

inline Json answered(Json v) { return Json{{"ok", true}, {"value", std::move(v)}}; }
inline Json failed(std::string text) { return Json{{"ok", false}, {"error", std::move(text)}}; }

// A successful reply is the command's own text between these two.
inline constexpr std::string_view kReplyOkHead = "{\"ok\":true,\"value\":";
inline constexpr std::string_view kReplyOkTail = "}";

// A command's value goes out as the text it already is: a whole board is not rebuilt.
inline std::string command_reply(const CommandResult& r) {
  if (r.ok()) {
    std::string out;
    out.reserve(kReplyOkHead.size() + r.value_text().size() + kReplyOkTail.size());
    out.append(kReplyOkHead).append(r.value_text()).append(kReplyOkTail);
    return out;
  }
  return dump(failed(r.error()));
}

}  // namespace velora
