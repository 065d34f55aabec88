#pragma once
// Reading a request's head and the small text rules HTTP needs: pure functions, no sockets.
#include <cstddef>
#include <string_view>

#include "host/serve/http_server.h"

namespace velora::http {

bool iequals(std::string_view a, std::string_view b);
// Without the spaces and tabs around it.
std::string_view trim(std::string_view s);
// Whether a comma-separated header value holds `token`, in any case.
bool has_token(std::string_view list, std::string_view token);
// The reason phrase of a status line.
const char* reason(int status);
// Fills `req` from the head (request line and headers, without the blank line); answers 0, or
// the status to refuse the request with.
int parse_head(std::string_view head, Request& req, size_t& content_length);

}  // namespace velora::http
