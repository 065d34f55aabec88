#pragma once
#include <stdexcept>
#include <string>

namespace velora {

// A failure whose text goes to the user unchanged: one of the program's own sentences or
// SQLite's error text. Handlers may throw it; the dispatcher turns it into the error value.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace velora
