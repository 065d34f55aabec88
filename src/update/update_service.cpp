/*
 * Puts the manifest check behind the UpdateCheck interface. The start-up path reads the saved
 * preference first, lets the stop token cancel the request and emits update-available only when
 * the record says a newer version exists. The on-demand path returns the outcome unchanged, error
 * sentence included.
 */
#include "update/update_service.h"

#include "update/update_prefs.h"

namespace velora {

const char* app_version_text() { return VELORA_VERSION; }

namespace {

class ManifestUpdateCheck final : public UpdateCheck {
 public:
  explicit ManifestUpdateCheck(UpdateConfig config) : config_(std::move(config)) {}

  void startup_check(const AppPaths& paths, EventSink& events, std::stop_token stop) override {
    if (!load_update_prefs(paths.data_dir)) return;
    // Polled by the request, so closing the program never waits on a stalled server.
    const auto result = fetch_update_manifest(app_version_text(), std::nullopt, config_,
                                              [&stop] { return stop.stop_requested(); });
    const Json* info = std::get_if<Json>(&result);
    // An error sentence, a stop requested during or after the request, or a record whose available
    // is false all end the start-up check silently.
    if (info == nullptr || stop.stop_requested() || !info->at("available").get<bool>()) return;
    events.emit("update-available", *info);
  }

  UpdateResult check(const std::optional<std::string>& url) override {
    return fetch_update_manifest(app_version_text(), url, config_);
  }

 private:
  UpdateConfig config_;
};

}  // namespace

std::shared_ptr<UpdateCheck> make_update_check(UpdateConfig config) {
  return std::make_shared<ManifestUpdateCheck>(std::move(config));
}

}  // namespace velora
