#pragma once
// The scripts a host puts into the page before the page's own scripts: the host adapter
// (window.__VELORA_HOST__) over the host's transport, and the dialog and opener page scripts.
#include <string>

namespace velora {

std::string desktop_page_script();
std::string serve_page_script();

}  // namespace velora
