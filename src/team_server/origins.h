#pragma once
// Who may talk to the server: the app's origins for cross-origin reads, and the host names
// the server answers to (a foreign Host on a loopback server is a rebinding attempt).
#include <string>
#include <string_view>

#include "host/serve/http_server.h"

namespace velora::team {

// "velora://localhost", or plain http on a loopback host with any port.
bool app_origin(std::string_view origin);

// Why a request that changes something (any method but GET, HEAD and OPTIONS) is refused, or
// "" when it may go on: a page of another site sends its own Origin, and a form or a beacon
// sends a body that is not JSON without asking first. A client without a browser sends no
// Origin. Judged on the head alone.
std::string_view write_refusal(const http::Request& req);

// Adds the CORS answer headers when the request comes from an app origin.
void add_cors_headers(const http::Request& req, http::Response& res);
// Answers an OPTIONS preflight: 204, with the allow headers only for an app origin.
void answer_preflight(const http::Request& req, http::Response& res);

class HostCheck {
 public:
  // `listen` is the bound IPv4 address; a server on a loopback address answers only its own
  // names, one on any other address answers every Host (it is reached through proxies).
  HostCheck(std::string listen, int port);
  bool allowed(std::string_view host) const;

 private:
  bool loopback_;
  std::string listen_;
  std::string port_;
};

}  // namespace velora::team
