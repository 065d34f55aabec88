/*
 * Keeps the one update setting in update-prefs.json under the data directory; loading falls back
 * to checking at start whenever the file is missing, is not a JSON object or lacks a boolean
 * auto_check.
 */
#include "update/update_prefs.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/json.h"

namespace velora {

namespace fs = std::filesystem;

bool load_update_prefs(const fs::path& data_dir) {
  std::ifstream in(data_dir / "update-prefs.json", std::ios::binary);
  if (!in) return true;
  std::ostringstream text;
  text << in.rdbuf();
  const Json v = parse_or_null(text.str());
  if (!v.is_object()) return true;
  auto it = v.find("auto_check");
  return it != v.end() && it->is_boolean() ? it->get<bool>() : true;
}

std::optional<std::string> save_update_prefs(const fs::path& data_dir, bool enabled) {
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  if (ec) return ec.message();
  std::ofstream out(data_dir / "update-prefs.json", std::ios::binary | std::ios::trunc);
  if (!out) return std::string(std::strerror(errno));
  out << "{\n  \"auto_check\": " << (enabled ? "true" : "false") << "\n}\n";
  out.close();
  // Closing flushes the buffered text, so a failed write may only show after close; checking the
  // stream again reports it.
  if (!out) return std::string(std::strerror(errno));
  return std::nullopt;
}

}  // namespace velora
