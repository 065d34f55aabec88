#include "insights/text_arena.h"

#include <cstring>

namespace velora {

std::string_view TextArena::keep(std::string_view s) {
  if (s.size() > kBlock / 8) return large_.emplace_back(s);
  if (used_ + s.size() > kBlock) {
    blocks_.emplace_back(new char[kBlock]);  // left uninitialised: every byte is written before use
    used_ = 0;
  }
  char* p = blocks_.back().get() + used_;
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  used_ += s.size();
  return {p, s.size()};
}

}  // namespace velora
