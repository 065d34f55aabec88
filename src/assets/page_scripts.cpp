/*
 * Builds each host script by splicing the host fields, one transport script, any extra script and
 * the shared adapter into one self-invoking strict-mode function. That function returns at once
 * when window.__VELORA_HOST__ already exists, so a page that already has the adapter keeps it as
 * it is.
 */
#include "assets/page_scripts.h"

#include <string_view>

namespace velora::page_scripts {
extern const std::string_view adapter, desktop_transport, serve_transport, serve_files;
}

namespace velora {

namespace {

std::string wrap(std::string_view transport, std::string_view host_fields,
                 std::string_view more = {}) {
  std::string s =
      "(() => {\n'use strict';\nif (window.__VELORA_HOST__) return;\nconst hostFields = ";
  s += host_fields;
  s += ";\n";
  s += transport;
  s += '\n';
  s += more;
  if (!more.empty()) s += '\n';
  s += page_scripts::adapter;
  s += "})();\n";
  return s;
}

}  // namespace

// The desktop adapter carries no host fields of its own, only the empty object.
std::string desktop_page_script() { return wrap(page_scripts::desktop_transport, "{}"); }
std::string serve_page_script(std::string_view host_fields) {
  return wrap(page_scripts::serve_transport, host_fields, page_scripts::serve_files);
}

}  // namespace velora
