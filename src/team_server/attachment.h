#pragma once
// A stored file handed back as a download, under its own name.
#include <string>

#include "host/serve/http_server.h"

namespace velora::team {

// 200 with the bytes and a Content-Disposition naming the file (quoted ASCII and UTF-8 forms).
void send_attachment(http::Response& res, std::string bytes, const std::string& name);

}  // namespace velora::team
