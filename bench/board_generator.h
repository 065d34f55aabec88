#pragma once
// One generated board shared by every benchmark: items spread over groups, with a cell in
// each of 20 columns of mixed types and a search row per live item.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/db.h"
#include "main/setup.h"

namespace velora::bench {

// The board most benchmarks time, in items.
inline constexpr int kBoardItems = 10'000;

struct GeneratedBoard {
  std::string board_id;
  std::vector<std::string> group_ids;
  std::vector<std::string> column_ids;  // column_ids[0] is a text column
  std::vector<std::string> item_ids;
};

// Words that item names are drawn from in turn; each names items/kNameWords.size() items.
extern const std::vector<std::string> kNameWords;

// Writes the board straight through SQL in one transaction on a connection the caller holds.
GeneratedBoard generate_board(Conn& c, int items);

// A backend on a temporary folder holding one generated board of `items` items. Built once
// per size and kept until the program ends.
struct BenchBoard {
  BenchBoard(int items);
  BenchBoard(const BenchBoard&) = delete;
  BenchBoard& operator=(const BenchBoard&) = delete;
  ~BenchBoard();

  std::filesystem::path dir;
  std::unique_ptr<App> app;
  GeneratedBoard board;
};
BenchBoard& bench_board(int items);

}  // namespace velora::bench
