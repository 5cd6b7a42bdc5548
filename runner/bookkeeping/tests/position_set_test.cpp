#include "runner/bookkeeping/position_set.h"

#include <gtest/gtest.h>

#include "base/fault.h"

namespace runner {
namespace {

TEST(PositionSet, HeightFromTheBound) {
  struct Case {
    std::uint64_t len;
    std::uint32_t shift;
  };
  const Case cases[] = {{0, 0}, {64, 0}, {65, 4}, {1024, 4}, {1025, 8}, {16384, 8}, {16385, 12}};
  for (const auto& c : cases) EXPECT_EQ(PositionSet(c.len).shift(), c.shift) << c.len;
  PositionSet none(0);
  EXPECT_FALSE(none.contains(0));
}

TEST(PositionSet, SetClearCountAndFirst) {
  PositionSet s(2000);
  s.set(5, true);
  s.set(5, true);
  EXPECT_EQ(s.count(), 1u);
  s.set(6, false);
  EXPECT_EQ(s.count(), 1u);
  s.set(5, false);
  EXPECT_EQ(s.count(), 0u);
  EXPECT_TRUE(s.root_is_empty());
  for (std::uint64_t p : {700u, 3u, 64u}) s.set(p, true);
  EXPECT_EQ(s.first(), 3u);
  s.set(3, false);
  EXPECT_EQ(s.first(), 64u);
  EXPECT_TRUE(s.contains(700));
  EXPECT_FALSE(s.contains(701));
  EXPECT_FALSE(s.contains(2000));
  EXPECT_THROW(s.set(2000, true), base::InternalFault);
}

TEST(PositionSet, CopiesKeepTheirOwnMembership) {
  PositionSet live(5000);
  for (std::uint64_t p = 0; p < 5000; p += 7) live.set(p, true);
  PositionSet kept = live;
  live.set(7, false);
  live.set(4999, true);
  EXPECT_TRUE(kept.contains(7));
  EXPECT_FALSE(kept.contains(4999));
  EXPECT_FALSE(live.contains(7));
  EXPECT_TRUE(live.contains(4999));
  kept.set(14, false);
  EXPECT_TRUE(live.contains(14));
  EXPECT_EQ(kept.count() + 1, live.count());
}

}  // namespace
}  // namespace runner
