#include <gtest/gtest.h>

#include <set>

#include "plan/event_kind.h"

namespace plan {
namespace {

TEST(EventKind, NamesAndLookups) {
  EXPECT_EQ(event_name(EventKind(0)), "press");
  EXPECT_EQ(event_name(EventKind(82)), "swipeleft");
  EXPECT_EQ(event_name(EventKind(11)), "swiperight");
  EXPECT_EQ(event_name(EventKind(96)), "visiblerangechange");
  EXPECT_EQ(event_kind_named("keyup"), EventKind(58));
  EXPECT_EQ(event_kind_named("key"), EventKind(5));
  EXPECT_EQ(event_kind_named("Press"), std::nullopt);
  EXPECT_EQ(event_kind_named("press "), std::nullopt);
  static_assert(event_kind("pointercancel") == EventKind(86));

  // 97 distinct names of lowercase ASCII letters, the longest of 22 bytes.
  std::set<std::string_view> names(kEventNames.begin(), kEventNames.end());
  EXPECT_EQ(names.size(), 97u);
  std::size_t longest = 0;
  for (auto name : kEventNames) {
    longest = std::max(longest, name.size());
    for (char c : name)
      EXPECT_TRUE(c >= 'a' && c <= 'z') << name;
  }
  EXPECT_EQ(longest, 22u);
}

}  // namespace
}  // namespace plan
