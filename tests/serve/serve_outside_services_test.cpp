// Commands that wait on an outside service run apart from the command thread: while a share
// request or an update check hangs on a slow server, every other command still answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "share/share_stand_in.h"
#include "support/serve_process.h"

namespace velora {
namespace {

using namespace std::chrono_literals;

// An update manifest that arrives a byte at a time, for `seconds`.
class DrippingManifest {
 public:
  explicit DrippingManifest(const testing::TempDir& dir, int seconds) {
    cert_ = testing::make_test_certificate(dir.path(), "veloranexa.com,*.veloranexa.com");
    server_ = std::make_unique<testing::StandInServer>(cert_);
    server_->server().Get("/updates/latest.json", [this, seconds](const httplib::Request&,
                                                                  httplib::Response& res) {
      res.set_chunked_content_provider(
          "application/json", [this, seconds, sent = 0](size_t, httplib::DataSink& sink) mutable {
            if (release_ || sent >= seconds * 10) {
              sink.write("{}", 2);
              sink.done();
              return true;
            }
            std::this_thread::sleep_for(100ms);
            ++sent;
            sink.write(" ", 1);
            return true;
          });
    });
    port_ = server_->start();
  }
  ~DrippingManifest() {
    release_ = true;
    server_->stop();
  }
  std::vector<std::string> options() const {
    const std::string port = std::to_string(port_);
    return {"--update-manifest", "https://veloranexa.com:" + port + "/updates/latest.json",
            "--ca-file",         cert_.cert.string(),
            "--resolve",         "veloranexa.com:" + port + ":127.0.0.1"};
  }

 private:
  testing::TestCertificate cert_;
  std::unique_ptr<testing::StandInServer> server_;
  std::atomic<bool> release_{false};
  int port_ = 0;
};

// How long `list_boards` takes while `command` waits on its server.
std::chrono::milliseconds answer_time_meanwhile(const testing::ServeProcess& serve,
                                                const std::string& command, const Json& args) {
  std::thread slow([&] {
    try {
      serve.ipc(command, args);
    } catch (const std::exception&) {
    }
  });
  std::this_thread::sleep_for(500ms);  // the slow one is under way
  const auto started = std::chrono::steady_clock::now();
  const Json boards = serve.value("list_boards");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  EXPECT_TRUE(boards.is_array());
  slow.join();
  return took;
}

TEST(ServeOutsideServices, AnUpdateCheckOnADrippingServerHoldsNoOtherCommand) {
  testing::TempDir dir;
  DrippingManifest manifest(dir, 5);
  testing::ServeProcess serve(dir.path() / "data", true, manifest.options());
  EXPECT_LT(answer_time_meanwhile(serve, "check_for_update", Json::object()), 1500ms);
}

TEST(ServeOutsideServices, AStalledShareRequestHoldsNoOtherCommand) {
  testing::TempDir dir;
  testing::ShareStandIn service;
  service.stall();
  const share::ShareServiceConfig c = service.config();
  testing::ServeProcess serve(
      dir.path() / "data", true,
      {"--share-service", c.api_url, "--ca-file", c.ca_file, "--resolve", c.resolve.at(0)});
  EXPECT_LT(answer_time_meanwhile(serve, "share_revoke", {{"token", "tok"}}), 1500ms);
}

}  // namespace
}  // namespace velora
