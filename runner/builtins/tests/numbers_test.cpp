#include "runner/builtins/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace runner {
namespace {

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Numbers, RoundMinMax) {
  EXPECT_TRUE(same_bits(js_round(2.5), 3));
  EXPECT_TRUE(same_bits(js_round(-2.5), -2));
  EXPECT_TRUE(same_bits(js_round(-0.4), -0.0));
  EXPECT_TRUE(same_bits(js_round(0.4), 0.0));
  EXPECT_TRUE(std::isnan(js_round(NAN)));
  EXPECT_TRUE(std::isnan(js_max(1, NAN)));
  EXPECT_TRUE(same_bits(js_min(0.0, -0.0), -0.0));
  EXPECT_TRUE(same_bits(js_min(-0.0, 0.0), -0.0));
  EXPECT_TRUE(same_bits(js_max(0.0, -0.0), 0.0));
  EXPECT_TRUE(same_bits(js_max(-0.0, 0.0), 0.0));
}

TEST(Numbers, CalendarDiff) {
  struct Case {
    const char* from;
    const char* to;
    CalendarUnit unit;
    std::optional<double> count;
  } cases[] = {
      {"2024-01-31", "2024-02-29", CalendarUnit::Months, 0},
      {"2024-01-31", "2024-03-01", CalendarUnit::Months, 1},
      {"2024-02-29", "2023-02-28", CalendarUnit::Years, -1},
      {"2024-02-29", "2023-02-29", CalendarUnit::Years, std::nullopt},
      {"2000-02-29", "1900-02-28", CalendarUnit::Years, -100},
      {"1900-02-29", "2000-01-01", CalendarUnit::Years, std::nullopt},
      {"2024-1-01x", "2024-01-01", CalendarUnit::Years, std::nullopt},
      {"2024-13-01", "2024-01-01", CalendarUnit::Months, std::nullopt},
      {"2020-05-10", "2024-05-09", CalendarUnit::Years, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(calendar_diff(c.from, c.to, c.unit), c.count) << c.from << " " << c.to;
  }
  EXPECT_FALSE(calendar_unit("days"));
}

TEST(Numbers, FormatTimeOfDay) {
  struct Case {
    double time, offset;
    TimeStyle style;
    const char* text;
  } cases[] = {
      {0, 0, TimeStyle::Short, "12:00 AM"},
      {0, 0, TimeStyle::TwoDigit, "12:00 AM"},
      {0, 0, TimeStyle::Iso, "00:00:00"},
      {46'800'000, 0, TimeStyle::Short, "1:00 PM"},
      {46'800'000, 0, TimeStyle::TwoDigit, "01:00 PM"},
      {0, 1081, TimeStyle::Short, ""},
      {0, 1080, TimeStyle::Short, "6:00 PM"},
      {-1, 0, TimeStyle::Iso, "23:59:59"},
      {NAN, 0, TimeStyle::Iso, ""},
      {253'402'300'800'000.0, 0, TimeStyle::Iso, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_time_of_day(c.time, c.offset, c.style), c.text);
}

}  // namespace
}  // namespace runner
