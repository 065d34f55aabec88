/*
 * Runs a local HTTPS server for the share client's API posts and records each one. The constructor
 * makes a certificate for the service host in a temporary folder, registers two routes and starts
 * listening. config() then aims a client at that port through a resolve entry and the test
 * certificate. The server's handler and the test thread share the record and both answer handlers
 * behind one mutex.
 */
#pragma once
// A stand-in share service on 127.0.0.1 for the maker's domain, with a certificate made at test
// time; it records what it receives and answers as each test tells it to.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "share/client.h"
#include "support/temp_app.h"
#include "support/test_tls.h"

namespace velora::testing {

class ShareStandIn {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  struct Received {
    std::string action;
    std::string body;
  };

  ShareStandIn() {
    cert_ = make_test_certificate(dir_.path(), "veloranexa.com,*.veloranexa.com");
    server_ = std::make_unique<StandInServer>(cert_);
    server_->server().Post("/share/api.php",
                           [this](const httplib::Request& req, httplib::Response& res) {
                             const std::string action = req.get_param_value("action");
                             Handler h;
                             {
                               std::lock_guard lk(mu_);
                               received_.push_back({action, req.body});
                               // "push" selects on_push; every other action value, an empty one
                               // included, selects on_revoke.
                               h = action == "push" ? on_push : on_revoke;
                             }
                             // The handler is copied under the lock and run after the lock is
                             // released, so a stalled answer does not block recording other
                             // requests or calls to answer().
                             if (h) h(req, res);
                           });
    // This route only sets followed_, so a test can see whether a request ever arrived here.
    server_->server().Post(
        "/elsewhere", [this](const httplib::Request&, httplib::Response&) { followed_ = true; });
    port_ = server_->start();
  }
  ~ShareStandIn() {
    // release_ is set before stopping, so a stalled handler leaves its sleep loop at its next 25
    // ms check.
    release_ = true;
    server_->stop();
  }

  share::ShareServiceConfig config() const {
    share::ShareServiceConfig c = share::default_share_config();
    const std::string base = "https://veloranexa.com:" + std::to_string(port_);
    c.api_url = base + "/share/api.php";
    c.ca_file = cert_.cert.string();
    c.resolve = {"veloranexa.com:" + std::to_string(port_) + ":127.0.0.1"};
    c.time_limit = std::chrono::milliseconds(5000);
    return c;
  }
  std::shared_ptr<share::ShareService> client() const { return share::make_share_client(config()); }

  // Answers every request of `action` with this status and body.
  void answer(const std::string& action, int status, std::string body) {
    Handler h = [status, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "application/json");
    };
    std::lock_guard lk(mu_);
    (action == "push" ? on_push : on_revoke) = std::move(h);
  }
  // Holds every answer until the test ends.
  void stall() {
    Handler h = [this](const httplib::Request&, httplib::Response& res) {
      // Waits at most 200 × 25 ms = 5 s, the same as config()'s time_limit, unless release_ is set
      // first.
      for (int i = 0; i < 200 && !release_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      res.set_content(R"({"ok":true})", "application/json");
    };
    std::lock_guard lk(mu_);
    on_push = on_revoke = h;
  }
  void set_handler(const std::string& action, Handler h) {
    std::lock_guard lk(mu_);
    (action == "push" ? on_push : on_revoke) = std::move(h);
  }

  std::vector<Received> received() const {
    std::lock_guard lk(mu_);
    return received_;
  }
  size_t count(const std::string& action) const {
    size_t n = 0;
    // Counts over the copy from received(), so the lock is held only while copying.
    for (const auto& r : received()) n += r.action == action ? 1 : 0;
    return n;
  }
  bool followed() const { return followed_; }
  int port() const { return port_; }
  std::string base() const { return "https://veloranexa.com:" + std::to_string(port_); }

 private:
  // Declared before cert_ and server_, so it outlives both: members are destroyed in reverse
  // order.
  TempDir dir_;
  TestCertificate cert_;
  std::unique_ptr<StandInServer> server_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::vector<Received> received_;
  Handler on_push = [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"ok":true,"expires_at":"2027-01-13T00:00:00Z"})", "application/json");
  };
  Handler on_revoke = [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"ok":true})", "application/json");
  };
  std::atomic<bool> release_{false};
  std::atomic<bool> followed_{false};
};

}  // namespace velora::testing
