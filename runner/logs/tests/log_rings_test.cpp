#include "runner/logs/log_rings.h"

#include <algorithm>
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

TEST(RecentLines, TakeEmptiesTheRingWithASummaryOfWhatWasDropped) {
  struct Case {
    int pushes;
    const char* kind;
    std::size_t taken;
    const char* first;
  };
  const Case cases[] = {
      {0, "alert", 0, nullptr},
      {3, "alert", 3, "line 1"},
      {64, "journal", 64, "line 1"},
      {65, "alert", 65, "1 earlier alert lines were dropped; `logs` has the journal"},
      {100, "journal", 65, "36 earlier journal lines were dropped; `logs` has the journal"},
  };
  for (const auto& c : cases) {
    RecentLines recent;
    for (int i = 1; i <= c.pushes; ++i) recent.push_recent_line("line " + std::to_string(i));
    const auto taken = recent.take_recent_lines(c.kind);
    ASSERT_EQ(taken.size(), c.taken) << c.pushes;
    if (c.first != nullptr) {
      EXPECT_EQ(taken.front(), c.first) << c.pushes;
    }
    if (c.pushes > 0) {
      EXPECT_EQ(taken.back(), "line " + std::to_string(c.pushes));
      // The kept lines are the newest 64, in order, right after any summary.
      const std::size_t kept = std::min<std::size_t>(c.pushes, 64);
      const std::size_t first_kept = taken.size() - kept;
      for (std::size_t i = 0; i < kept; ++i) {
        EXPECT_EQ(taken[first_kept + i], "line " + std::to_string(c.pushes - kept + 1 + i)) << c.pushes;
      }
    }
    EXPECT_TRUE(recent.lines().empty());
    EXPECT_EQ(recent.dropped(), 0u);
    EXPECT_TRUE(recent.take_recent_lines(c.kind).empty()) << "a second take finds nothing";
    // The count starts afresh after a take.
    recent.push_recent_line("after");
    const auto again = recent.take_recent_lines(c.kind);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.front(), "after");
  }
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
      {-1e15, "big", "t=-1000000000000000 big"},
      {1e21, "huge", "t=1000000000000000000000 huge"},
      {-1.5e22, "huge", "t=-15000000000000000000000 huge"},
      {0.1, "f", "t=0.1 f"},
      {1e-7, "tiny", "t=0.0000001 tiny"},
  };
  for (const auto& c : cases) {
    TimedLog log;
    log.push_timed_log_line(c.clock, c.line);
    EXPECT_EQ(log.line(0), c.stored) << c.clock;
  }
  // The largest doubles still come out as positional digits.
  TimedLog log;
  log.push_timed_log_line(1e301, "top");
  EXPECT_EQ(log.line(0), "t=1" + std::string(301, '0') + " top");
}

}  // namespace
}  // namespace runner
