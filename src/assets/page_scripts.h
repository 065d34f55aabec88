#pragma once
// The scripts a host puts into the page before the page's own scripts: the host adapter
// (window.__VELORA_HOST__) over the host's transport, and the dialog and opener page scripts.
#include <string>
#include <string_view>

namespace velora {

std::string desktop_page_script();
// `host_fields` is a JSON object whose members the adapter object carries besides its own
// (velora-serve's test switches).
std::string serve_page_script(std::string_view host_fields = "{}");

}  // namespace velora
