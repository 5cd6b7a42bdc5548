#include "kernel/text/time_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kernel::text {
namespace {

std::optional<std::string> fmt_at(const char* format, double time, double now = 0, double offset = 0) {
  return format_time_text({format, "", "", time, now, offset});
}

constexpr double kMin = 60000, kHour = 3600000, kDay = 86400000;

TEST(TimeText, Relative) {
  struct Row {
    double delta;
    const char* want;
  };
  const Row rows[] = {
      {0, "now"},
      {30000, "in 1 min."},
      {-30000, "now"},
      {-90000, "1 min. ago"},
      {59 * kMin, "in 59 min."},
      {60 * kMin, "in 1 hr."},
      {23 * kHour + 59 * kMin, "in 24 hr."},
      {90 * kMin, "in 2 hr."},
      {24 * kHour, "in 1 day"},
      {-36 * kHour, "2 days ago"},
      {-3 * kDay, "3 days ago"},
      {60 * kDay, "in 2 mo."},
      {-800 * kDay, "2 yr. ago"},
  };
  const double now = 1.7e12;
  for (const auto& r : rows) EXPECT_EQ(fmt_at("relative", now + r.delta, now), r.want) << r.delta;
}

TEST(TimeText, Clocks) {
  EXPECT_EQ(fmt_at("countdown", 200, 0), "00:01");
  EXPECT_EQ(fmt_at("countdown", -5000, 0), "00:00");
  EXPECT_EQ(fmt_at("countdown", 3600000, 0), "1:00:00");
  EXPECT_EQ(fmt_at("timer", 0, 3599900), "59:59");
  EXPECT_EQ(fmt_at("timer", 65000, 0), "01:05");
  EXPECT_EQ(fmt_at("timer", 3725000, 0), "1:02:05");
}

TEST(TimeText, DatesAndTimes) {
  // 2005-03-07T21:05:30Z, a Monday.
  const double t = 1110229530000;
  EXPECT_EQ(fmt_at("date-short", t), "3/7/05");
  EXPECT_EQ(fmt_at("date-medium", t), "Mar 7, 2005");
  EXPECT_EQ(fmt_at("date-long", t), "March 7, 2005");
  EXPECT_EQ(fmt_at("date-full", t), "Monday, March 7, 2005");
  EXPECT_EQ(fmt_at("time-short", t), "9:05 PM");
  EXPECT_EQ(fmt_at("time-medium", t), "9:05:30 PM");
  // Three hours east moves it past midnight; relative texts ignore the offset.
  EXPECT_EQ(fmt_at("date-full", t, 0, 180), "Tuesday, March 8, 2005");
  EXPECT_EQ(fmt_at("time-short", t, 0, 180), "12:05 AM");
  EXPECT_EQ(fmt_at("relative", t, t, 180), "now");
  EXPECT_EQ(fmt_at("time-short", 12 * kHour), "12:00 PM");
  EXPECT_EQ(fmt_at("date-full", -kDay), "Wednesday, December 31, 1969");
  EXPECT_EQ(fmt_at("date-long", -62135596800000.0), "January 1, 1");
  EXPECT_EQ(fmt_at("date-long", 253402300799999.0), "December 31, 9999");
}

TEST(TimeText, RefusalsAndReservation) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(fmt_at("relative-reservation", nan), "in 59 min, 59 sec");
  EXPECT_EQ(fmt_at("relative-reservation", 0, 5), "59 min, 59 sec ago");
  EXPECT_FALSE(fmt_at("relative", nan));
  EXPECT_FALSE(fmt_at("relative", 253402300800000.0));
  EXPECT_FALSE(fmt_at("date-short", -62135596800001.0));
  EXPECT_FALSE(fmt_at("Relative", 0));
  EXPECT_FALSE(fmt_at(" relative", 0));
  EXPECT_FALSE(fmt_at("weekday", 0));
  EXPECT_FALSE(fmt_at("date-short", 0, 0, std::numeric_limits<double>::infinity()));
}

}  // namespace
}  // namespace kernel::text
