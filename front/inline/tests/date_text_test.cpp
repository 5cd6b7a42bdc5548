#include "front/inline/date_text.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <cstring>
#include <memory>
#include <string>

namespace front::inline_text {
namespace {

// 2026-03-14 15:09:26 UTC.
constexpr double kMoment = 1773500966000.0;

struct Request {
  std::string mode, locale = "en_US", zone = "UTC";
  DateTextRequest record;
  Request(std::string m, double date = kMoment, double reference = kMoment) : mode(std::move(m)) {
    record.date = date;
    record.reference = reference;
  }
  const DateTextRequest& get() {
    record.mode = mode.data();
    record.modeLength = mode.size();
    record.locale = locale.data();
    record.localeLength = locale.size();
    record.timeZone = zone.data();
    record.timeZoneLength = zone.size();
    return record;
  }
};

std::string text_of(Request r) { return format_date_text(r.get()).value_or("<none>"); }

TEST(DateTextCallback, NullRequestBufferAndCapacity) {
  EXPECT_EQ(date_text_callback(nullptr, nullptr, nullptr, 0), 0u);

  Request r("date-medium");
  std::string full = text_of(r);
  ASSERT_EQ(full, "Mar 14, 2026");
  // A null buffer answers the length without writing.
  EXPECT_EQ(date_text_callback(nullptr, &r.get(), nullptr, 100), full.size());
  // A short buffer receives the first bytes; the full length is returned.
  unsigned char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(date_text_callback(nullptr, &r.get(), buffer, 5), full.size());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "Mar 1#");
  // No text answers 0 and writes nothing.
  Request bad("date");
  EXPECT_EQ(date_text_callback(nullptr, &bad.get(), buffer, sizeof buffer), 0u);
  EXPECT_EQ(buffer[0], 'M');
}

TEST(DateText, Relative) {
  struct Case {
    double count;
    std::uint32_t unit;
    const char* text;
  } cases[] = {
      {0, 0, "now"},          {-3, 1, "3 hr. ago"},   {5, 0, "in 5 min."},
      {-1, 2, "1 day ago"},   {2, 3, "in 2 mo."},     {-10, 4, "10 yr. ago"},
      {4, 7, "<none>"},  // a unit past year has no wording
  };
  for (const Case& c : cases) {
    Request r("relative");
    r.record.count = c.count;
    r.record.unit = c.unit;
    EXPECT_EQ(text_of(r), c.text) << c.count << " " << c.unit;
  }
  Request odd("relative");
  odd.record.count = std::numeric_limits<double>::infinity();
  EXPECT_EQ(text_of(odd), "<none>");
}

TEST(DateText, TimersAndCountdowns) {
  struct Case {
    const char* mode;
    double difference_ms;  // date - reference
    const char* text;
  } cases[] = {
      {"timer", 5000, "0:05"},
      {"timer", -65000, "1:05"},  // the absolute difference
      {"timer", 3599999, "59:59"},
      {"timer", 3600000, "1:00:00"},  // hours join at an hour
      {"countdown", -5000, "00:00"},  // a passed moment shows zero, padded
      {"countdown", 4001, "00:05"},   // seconds left round up
      {"countdown", 3723000, "01:02:03"},
  };
  for (const Case& c : cases) {
    Request r(c.mode, kMoment + c.difference_ms, kMoment);
    EXPECT_EQ(text_of(r), c.text) << c.mode << " " << c.difference_ms;
  }
}

TEST(DateText, DatesAndTimesByStyle) {
  struct Case {
    const char* mode;
    const char* zone;
    const char* text;
  } cases[] = {
      {"date-short", "UTC", "3/14/26"},
      {"date-long", "UTC", "March 14, 2026"},
      {"date-full", "UTC", "Saturday, March 14, 2026"},
      {"time-short", "UTC", "3:09\u202fPM"},
      {"time-short", "Asia/Tokyo", "12:09\u202fAM"},
      {"date-medium", "Asia/Tokyo", "Mar 15, 2026"},
      {"date", "UTC", "<none>"},
      {"week-short", "UTC", "<none>"},
      {"date-tiny", "UTC", "<none>"},
      {"", "UTC", "<none>"},
  };
  for (const Case& c : cases) {
    Request r(c.mode);
    r.zone = c.zone;
    EXPECT_EQ(text_of(r), c.text) << c.mode << " " << c.zone;
  }
}

TEST(DateText, UnknownZoneUsesTheSystemZoneEvenAfterAnother) {
  std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
  icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("America/Los_Angeles"));
  Request tokyo("time-medium");
  tokyo.zone = "Asia/Tokyo";
  EXPECT_EQ(text_of(tokyo), "12:09:26\u202fAM");
  // The shared formatter last held Tokyo; an unknown or empty zone is the
  // system's.
  for (const char* zone : {"Mars/Olympus", ""}) {
    Request r("time-medium");
    r.zone = zone;
    EXPECT_EQ(text_of(r), "8:09:26\u202fAM") << zone;
  }
  icu::TimeZone::adoptDefault(saved.release());
}

TEST(DateText, RelativeReservation) {
  Request past("relative-reservation", kMoment - 1000, kMoment);
  EXPECT_EQ(text_of(past), "59m 59s ago\n59 min, 59 sec ago");
  Request future("relative-reservation", kMoment + 1000, kMoment);
  EXPECT_EQ(text_of(future), "in 59m 59s\nin 59 min, 59 sec");
}

TEST(DateText, InvalidUtf8IsRepairedNotTrusted) {
  Request r("date-medium");
  r.locale = "en_US\xff";
  r.zone = "\xc3";
  // Readable, and no crash: the exact wording of a repaired locale is ICU's.
  EXPECT_TRUE(format_date_text(r.get()).has_value());
  Request null_mode("relative");
  null_mode.get();
  null_mode.record.mode = nullptr;
  null_mode.record.modeLength = 9;
  EXPECT_FALSE(format_date_text(null_mode.record).has_value());
}

}  // namespace
}  // namespace front::inline_text

namespace front::inline_text {
namespace {

TEST(DateText, FormatterCachesStayBoundedUnderManyLocales) {
  for (int i = 0; i < 600; ++i) {
    for (const char* mode : {"date-short", "timer", "relative"}) {
      Request r(mode);
      r.locale = "en-x-l" + std::to_string(i);
      r.record.count = 2;
      ASSERT_TRUE(format_date_text(r.get()).has_value()) << i << mode;
    }
  }
  DateTextCacheSizes sizes = date_text_cache_sizes();
  EXPECT_LE(sizes.relative, 256u);
  EXPECT_LE(sizes.durations, 256u);
  EXPECT_LE(sizes.dates, 256u);
  EXPECT_GT(sizes.dates, 0u);
}

}  // namespace
}  // namespace front::inline_text
