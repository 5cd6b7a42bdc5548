#include "plan/code_slices.h"

#include <gtest/gtest.h>

#include <set>

namespace plan {
namespace {

// Against an ordered set, through several growths past the size it was made
// for, with repeats and the key that marks empty slots.
TEST(CodeSliceSet, AgreesWithAnOrderedSet) {
  CodeSliceSet set(4);
  std::set<std::pair<std::uint32_t, std::uint32_t>> oracle;
  std::uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245u + 12345u;
    // Few distinct starts and lengths, so that repeats are common.
    CodeRange r{(x >> 8) % 3000, (x >> 20) % 4};
    if (i % 997 == 0) r = {0xFFFFFFFFu, 0xFFFFFFFFu};
    if (i % 1009 == 0) r = {0, 0};
    EXPECT_EQ(set.insert(r), oracle.emplace(r.start, r.length).second) << i;
  }
}

}  // namespace
}  // namespace plan
