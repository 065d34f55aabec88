#pragma once
// Copies of many small texts kept in large blocks, for commands that hold a whole board's cells
// for one call. The views it hands out live as long as the arena.
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velora {

class TextArena {
 public:
  std::string_view keep(std::string_view s);

 private:
  static constexpr size_t kBlock = 1 << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = kBlock;
  std::deque<std::string> large_;
};

}  // namespace velora
