#include "scheduler/id_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velora {
namespace {

// Far more ids than the hint, so the table grows several times while the ids stay where they
// were numbered; repeats and ids that differ only in length keep their first index.
TEST(IdIndex, NumbersIdsInTheOrderFirstMetThroughGrowth) {
  IdIndex index(2);
  std::vector<std::string> ids;
  for (int i = 0; i < 5'000; ++i) ids.push_back("id-" + std::to_string(i));
  ids.push_back("");
  ids.push_back("id-1");  // a repeat
  ids.push_back("id-10");
  std::vector<uint32_t> got(ids.size());
  index.insert_all(
      ids.size(), [&](size_t k) -> std::string_view { return ids[k]; },
      [&](size_t k, uint32_t v) { got[k] = v; });

  ASSERT_EQ(index.size(), 5'001u);
  for (uint32_t i = 0; i < 5'000; ++i) {
    EXPECT_EQ(got[i], i);
    EXPECT_EQ(index.id(i), ids[i]);
    EXPECT_EQ(index.find(ids[i]), i);
  }
  EXPECT_EQ(got[5'000], 5'000u);
  EXPECT_EQ(index.id(5'000), "");
  EXPECT_EQ(got[5'001], 1u);
  EXPECT_EQ(got[5'002], 10u);

  const std::vector<std::string> asked = {"id-4999", "id-5000", "id-", "ID-1", "id-1"};
  std::vector<uint32_t> found(asked.size());
  index.find_all(
      asked.size(), [&](size_t k) -> std::string_view { return asked[k]; },
      [&](size_t k, uint32_t v) { found[k] = v; });
  EXPECT_EQ(found,
            (std::vector<uint32_t>{4'999, IdIndex::kNone, IdIndex::kNone, IdIndex::kNone, 1}));
  EXPECT_EQ(index.insert("id-2"), 2u);
  EXPECT_EQ(index.insert("new"), 5'001u);
}

TEST(IdIndex, EmptyIndexFindsNothing) {
  const IdIndex index;
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(index.find("x"), IdIndex::kNone);
  EXPECT_EQ(index.find(""), IdIndex::kNone);
}

}  // namespace
}  // namespace velora
