#include "runner/logs/log_rings.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(RecentLines, The65thLineDropsTheFirst) {
  RecentLines recent;
  for (int i = 1; i <= 65; ++i) recent.push_recent_line("line " + std::to_string(i));
  ASSERT_EQ(recent.lines().size(), 64u);
  EXPECT_EQ(recent.lines().front(), "line 2");
  EXPECT_EQ(recent.lines().back(), "line 65");
  EXPECT_EQ(recent.dropped(), 1u);
}

TEST(TimedLog, The4097thLineDropsTheFirstAndOrderHolds) {
  TimedLog log;
  for (int i = 1; i <= 4097; ++i) log.push_timed_log_line(i, "l");
  ASSERT_EQ(log.size(), 4096u);
  EXPECT_EQ(log.line(0), "t=2 l");
  EXPECT_EQ(log.line(4095), "t=4097 l");
  EXPECT_EQ(log.dropped(), 1u);
  for (int i = 4098; i <= 4096 * 2 + 10; ++i) log.push_timed_log_line(i, "l");
  EXPECT_EQ(log.line(0), "t=4107 l");
  EXPECT_EQ(log.line(4095), "t=8202 l");
  EXPECT_EQ(log.dropped(), 4096u + 10u);
}

TEST(TimedLog, StampsAndEmptyLines) {
  struct Case {
    double clock;
    const char* line;
    const char* stored;
  };
  const Case cases[] = {
      {1500, "boot: 3 nodes", "t=1500 boot: 3 nodes"},
      {1500.5, "x", "t=1500.5 x"},
      {0, "", "t=0 "},
      {-0.0, "z", "t=0 z"},
      {-3, "n", "t=-3 n"},
      {std::numeric_limits<double>::quiet_NaN(), "n", "t=null n"},
      {INFINITY, "i", "t=null i"},
      {1e15, "big", "t=1000000000000000 big"},
      {1e21, "huge", "t=1e+21 huge"},
      {0.1, "f", "t=0.1 f"},
  };
  for (const auto& c : cases) {
    TimedLog log;
    log.push_timed_log_line(c.clock, c.line);
    EXPECT_EQ(log.line(0), c.stored) << c.clock;
  }
}

}  // namespace
}  // namespace runner
