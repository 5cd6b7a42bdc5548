#include "motion/slot_index.h"

#include <gtest/gtest.h>

#include <vector>

namespace motion {
namespace {

TEST(SortedIndex, KeepsKeysOrderedWhateverTheInsertOrder) {
  SortedIndex<int, char> index;
  for (int k : {5, 1, 9, 3, 9, 7}) index.insert_or_assign(k, static_cast<char>('a' + k));
  index.insert_or_assign(3, 'x');  // assigns, no second entry
  std::vector<int> keys;
  for (const auto& [k, v] : index) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<int>{1, 3, 5, 7, 9}));
  EXPECT_EQ(index.find(3)->second, 'x');
  EXPECT_EQ(index.count(4), 0u);
  EXPECT_EQ(index.lower_bound(4)->first, 5);

  EXPECT_EQ(index.erase(4), 0u);
  EXPECT_EQ(index.erase(5), 1u);
  // Visits in order, exactly once each, while removing.
  std::vector<int> seen;
  index.erase_if([&](const auto& e) {
    seen.push_back(e.first);
    return e.first % 3 == 0;
  });
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 7, 9}));
  keys.clear();
  for (const auto& [k, v] : index) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<int>{1, 7}));
}

}  // namespace
}  // namespace motion
