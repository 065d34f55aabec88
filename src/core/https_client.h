#pragma once
// One HTTPS exchange at a time, for the outside services the program talks to. Never follows a
// redirect itself (callers decide which hops they trust) and never reads proxy settings from the
// environment.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace velora {

struct HttpsOptions {
  std::string ca_file;               // trusted roots in PEM; empty: the system's
  std::vector<std::string> resolve;  // "host:port:address" pins, for stand-ins in tests
  std::chrono::milliseconds connect_timeout{6000};
  std::chrono::milliseconds stall_timeout{10000};  // longest wait with nothing received; 0: none
  std::chrono::milliseconds total_timeout{0};      // whole exchange; 0: none
  std::size_t body_limit = 0;                      // bytes kept of the body; 0: all
  std::function<bool()> cancelled;                 // polled while waiting; true ends the exchange
};

struct HttpsRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
};

struct HttpsResponse {
  long status = 0;
  std::string body;
  std::string location;  // the absolute redirect target of a 3xx answer, else empty
  bool truncated = false;
};

// The answer, or the client's one-line description of why there was none.
std::variant<HttpsResponse, std::string> https_send(const HttpsRequest& req,
                                                    const HttpsOptions& opts);

}  // namespace velora
