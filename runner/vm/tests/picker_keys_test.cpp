#include "runner/vm/picker_keys.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(PickerKeys, KnownVectors) {
  struct Case {
    double seed;
    std::uint32_t counter;
    const char* key;
  } cases[] = {
      {0.0, 0, "FDKVHX578584"},
      {0.0, 1, "MFSJVGADY4YW"},
      {1.0, 0, "HCSWT6A5BYAS"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(picker_stable_key(c.counter, c.seed), c.key);
}

TEST(PickerKeys, NegativeZeroSeedDiffers) {
  EXPECT_NE(picker_stable_key(0, 0.0), picker_stable_key(0, -0.0));
}

TEST(PickerKeys, RecordAdvancesCounterAndWraps) {
  PickerKeyState state{.seed = 0.0, .counter = 0, .items = {}};
  EXPECT_EQ(record_picked_key(state, "a"), "FDKVHX578584");
  EXPECT_EQ(record_picked_key(state, "b"), "MFSJVGADY4YW");
  ASSERT_EQ(state.items.size(), 2u);
  EXPECT_EQ(state.items[0].first, "a");
  EXPECT_EQ(state.items[1].second, "MFSJVGADY4YW");
  state.counter = 4294967295u;
  record_picked_key(state, "c");
  EXPECT_EQ(state.counter, 0u);
}

}  // namespace
}  // namespace runner
