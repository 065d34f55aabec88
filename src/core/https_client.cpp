/*
 * Sends one HTTPS request through libcurl's easy interface and answers either the response or an
 * error sentence. Each call builds a fresh handle with HTTPS only, redirects not followed, no
 * proxy and verified TLS 1.2 or later. The body goes into a Sink that may cap its size, and the
 * progress callback polls the caller's cancel function. A cap that cuts the body short still
 * counts as success with truncated set, and a 3xx answer carries its redirect target instead of
 * being followed.
 */
#include "core/https_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace velora {

namespace {

struct Sink {
  std::string body;
  std::size_t limit = 0;
  bool truncated = false;
};

// A limit of 0 lets the body grow without bound. Otherwise a chunk that overflows keeps only the
// bytes that fit: with limit 10 and 6 bytes held, a chunk of 8 keeps 4 and ends the transfer.
size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t len = size * n;
  if (sink->limit == 0) {
    sink->body.append(data, len);
    return len;
  }
  const size_t room = sink->limit - sink->body.size();
  if (len <= room) {
    sink->body.append(data, len);
    return len;
  }
  // The rest is not read: answering short makes curl stop the transfer.
  sink->body.append(data, room);
  sink->truncated = true;
  return 0;
}

// A nonzero answer makes curl abort with CURLE_ABORTED_BY_CALLBACK. An empty function object never
// cancels.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancelled = static_cast<const std::function<bool()>*>(user);
  return (*cancelled && (*cancelled)()) ? 1 : 0;
}

// Global initialisation runs once per process, before the first handle is made, even when the
// first calls come from several threads at once.
void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::variant<HttpsResponse, std::string> https_send(const HttpsRequest& req,
                                                    const HttpsOptions& opts) {
  global_init_once();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::string("the HTTP client could not start");
  CURL* c = easy.get();

  std::unique_ptr<curl_slist, ListDeleter> headers;
  // Each append takes the list from its owner and stores the returned head back, so the whole list
  // is freed once, when the owner goes out of scope.
  for (const auto& h : req.headers) headers.reset(curl_slist_append(headers.release(), h.c_str()));
  std::unique_ptr<curl_slist, ListDeleter> pins;
  for (const auto& r : opts.resolve) pins.reset(curl_slist_append(pins.release(), r.c_str()));

  Sink sink;
  sink.limit = opts.body_limit;
  char error[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");  // an empty proxy ignores the environment's
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
  if (!opts.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, opts.ca_file.c_str());
  if (pins) curl_easy_setopt(c, CURLOPT_RESOLVE, pins.get());
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(opts.connect_timeout.count()));
  if (opts.total_timeout.count() > 0) {
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(opts.total_timeout.count()));
  }
  if (opts.stall_timeout.count() > 0) {
    // Less than a byte a second for the whole span counts as a stalled read.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The stall span is rounded up to whole seconds: 1500 ms becomes 2 and 1000 ms stays 1.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>((opts.stall_timeout.count() + 999) / 1000));
  }
  if (req.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    // POST and PUT always set a body, even an empty one, so an empty request still sends a zero
    // length.
    if (!req.body.empty() || req.method == "POST" || req.method == "PUT") {
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    }
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &opts.cancelled);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

  const CURLcode rc = curl_easy_perform(c);
  // A write error raised by the body cap is not a failure: the partial body is returned with
  // truncated set.
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && sink.truncated)) {
    if (rc == CURLE_ABORTED_BY_CALLBACK) return std::string("the request was cancelled");
    // Prefers curl's detailed text when it filled the error buffer, and otherwise uses the generic
    // text for the code.
    return std::string(error[0] != 0 ? error : curl_easy_strerror(rc));
  }
  HttpsResponse out;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
  // Redirects are not followed, so a 3xx answer carries its target in location for the caller to
  // judge.
  if (out.status >= 300 && out.status < 400) {
    char* where = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &where) == CURLE_OK && where != nullptr) {
      out.location = where;
    }
  }
  out.body = std::move(sink.body);
  out.truncated = sink.truncated;
  return out;
}

}  // namespace velora
