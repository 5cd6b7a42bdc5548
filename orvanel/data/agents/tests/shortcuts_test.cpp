// The shortcuts list: parsing the tool's output and the two-minute cache.

#include <gtest/gtest.h>
#include <unistd.h>

#include "orvanel/data/agents/shortcuts.h"

namespace orvanel::agents {
namespace {

TEST(Shortcuts, ParsesLines) {
  EXPECT_EQ(parse_shortcut_names("  Focus Mode  \r\n\nAlpha\nFocus Mode"),
            (std::vector<std::string>{"Alpha", "Focus Mode", "Focus Mode"}));
  EXPECT_TRUE(parse_shortcut_names("").empty());
}

TEST(Shortcuts, CacheRefreshesAfterTwoMinutes) {
  int refreshes = 0;
  std::vector<std::function<void()>> queued;
  ShortcutsCache cache([&] { return std::vector<std::string>{"N" + std::to_string(++refreshes)}; },
                       [&](std::function<void()> body) { queued.push_back(std::move(body)); });
  // The first call answers empty and starts one refresh; a second call
  // before it completes starts none.
  const auto t0 = ShortcutsCache::Clock::now();
  EXPECT_TRUE(cache.list(t0).empty());
  EXPECT_TRUE(cache.list(t0).empty());
  ASSERT_EQ(queued.size(), 1u);
  queued[0]();
  const auto refreshed = ShortcutsCache::Clock::now();
  EXPECT_EQ(cache.list(refreshed + std::chrono::seconds(119)), std::vector<std::string>{"N1"});
  EXPECT_EQ(queued.size(), 1u);
  EXPECT_EQ(cache.list(refreshed + std::chrono::seconds(121)), std::vector<std::string>{"N1"});
  EXPECT_EQ(queued.size(), 2u);
}

TEST(Shortcuts, MissingToolGivesAnEmptyList) {
  // This system has no Shortcuts tool.
  if (::access(std::string(kShortcutsTool).c_str(), X_OK) == 0) GTEST_FAIL() << "unexpected tool present";
  EXPECT_TRUE(read_system_shortcuts().empty());
}

}  // namespace
}  // namespace orvanel::agents
