#pragma once
// The steps the hand-written readers of stored JSON share: whitespace, one expected character
// and the end of the text. Each reader adds the values it accepts.
#include <cstddef>
#include <string_view>

namespace velora {

class JsonCursor {
 protected:
  explicit JsonCursor(std::string_view s) : s_(s) {}

  bool at_end() {
    ws();
    return i_ == s_.size();
  }
  void ws() {
    while (i_ < s_.size() &&
           (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) {
      ++i_;
    }
  }
  bool eat(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }

  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace velora
