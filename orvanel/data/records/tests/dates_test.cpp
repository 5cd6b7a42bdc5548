#include "orvanel/data/records/dates.h"

#include <gtest/gtest.h>

#include <cmath>

#include "orvanel/data/records/ids.h"
#include "orvanel/data/testing/tz_scope.h"

namespace orvanel::records {
namespace {

using testing::TzScope;

std::expected<CfDate, json::Error> read_date_text(std::string_view text) {
  auto node = json::parse_node(text);
  EXPECT_TRUE(node) << text;
  return read_cf_date(json::Decoder::for_text(text), *node);
}

std::string written(CfDate d) {
  std::string out;
  json::Writer w(out);
  write_cf_date(w, d);
  return out;
}

TEST(CfDate, ReadsNumbersAndRfc3339Texts) {
  const std::pair<std::string, double> cases[] = {
      {"795198600", 795198600.0},
      {"795198600.0", 795198600.0},
      {"-1", -1.0},
      {R"("2026-03-14T09:30:00-07:00")", 795198600.0},
      {R"("2026-03-14t16:30:00z")", 795198600.0},
      {R"("2026-03-14 16:30:00Z")", 795198600.0},
      {"\"2026-03-14T09:30:00\xE2\x88\x92"
       "07:00\"",
       795198600.0},
      {R"("2026-03-14T16:30:00.123456Z")", 795198600.123},
      {R"("2026-03-14T16:29:60Z")", 795198600.0},
      {R"("2024-12-17T09:32:01.500Z")", 756120721.5},
  };
  for (const auto& [text, want] : cases) {
    auto d = read_date_text(text);
    ASSERT_TRUE(d) << text << ": " << d.error().text();
    EXPECT_DOUBLE_EQ(d->seconds, want) << text;
  }
}

TEST(CfDate, RefusesOtherTextsAndTypes) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("2026-03-14")", "invalid date string at line 1 column 12"},
      {R"("2026-02-30T00:00:00Z")", "invalid date string at line 1 column 22"},
      {R"("2026-03-14T24:00:00Z")", "invalid date string at line 1 column 22"},
      {R"("2026-03-14T10:00:00+24:00")", "invalid date string at line 1 column 27"},
      {R"("2026-03-14T10:00:00")", "invalid date string at line 1 column 21"},
      {R"("2026-03-14T10:00:00Z ")", "invalid date string at line 1 column 23"},
      {"true",
       "invalid type: boolean `true`, expected a CFAbsoluteTime number or ISO-8601 string at line "
       "1 column 4"},
      {"null",
       "invalid type: null, expected a CFAbsoluteTime number or ISO-8601 string at line 1 column "
       "4"},
      {"[]",
       "invalid type: sequence, expected a CFAbsoluteTime number or ISO-8601 string at line 1 "
       "column 2"},
  };
  for (const auto& [text, want] : cases) {
    auto d = read_date_text(text);
    ASSERT_FALSE(d) << text;
    EXPECT_EQ(d.error().text(), want);
  }
}

TEST(CfDate, WritesIntegersWhenWhole) {
  EXPECT_EQ(written(CfDate{795198600.0}), "795198600");
  EXPECT_EQ(written(CfDate{-1.0}), "-1");
  EXPECT_EQ(written(CfDate{795198600.5}), "795198600.5");
  EXPECT_EQ(written(CfDate{0.0}), "0");
  EXPECT_EQ(written(CfDate{12.5}), "12.5");
  EXPECT_EQ(written(CfDate{kDistantPast}), "-63114076800");
  EXPECT_EQ(written(CfDate{1e19}), "1e19");
  EXPECT_EQ(written(CfDate{std::nan("")}), "null");
  EXPECT_EQ(written(CfDate{INFINITY}), "null");
}

TEST(CfDate, OrdersAsATotalOrder) {
  EXPECT_LT(CfDate{1.0}, CfDate{2.0});
  EXPECT_LT(CfDate{INFINITY}, CfDate{std::nan("")});
  EXPECT_LT(CfDate{-0.0}, CfDate{0.0});
}

TEST(CfDate, FormatsInTheLocalZone) {
  struct Case {
    const char* zone;
    double seconds;
    const char* want;
  };
  const Case cases[] = {
      {"America/Los_Angeles", 795198600.0, "2026-03-14T09:30:00-07:00"},
      {"UTC", 795198600.0, "2026-03-14T16:30:00Z"},
      {"UTC", 795198600.9996, "2026-03-14T16:30:01Z"},
      {"UTC", 795198600.123, "2026-03-14T16:30:00Z"},
      {"UTC", 1e300, "1970-01-01T00:00:00Z"},
      {"UTC", -1e300, "1970-01-01T00:00:00Z"},
      {"UTC", std::nan(""), "1970-01-01T00:00:00Z"},
      {"UTC", kDistantPast, "0000-12-30T00:00:00Z"},
      {"Europe/London", 790000000.0, "2026-01-13T12:26:40Z"},
      {"Europe/London", 805000000.0, "2026-07-06T04:06:40+01:00"},
      {"Asia/Kolkata", 0.0, "2001-01-01T05:30:00+05:30"},
  };
  for (const auto& c : cases) {
    TzScope tz(c.zone);
    EXPECT_EQ(CfDate{c.seconds}.format_iso8601_local(), c.want) << c.zone << " " << c.seconds;
  }
}

TEST(LocalTime, RepeatedHourTakesStandardTimeAndSkippedHourReadsAsUtc) {
  {
    TzScope tz("America/New_York");
    // Clocks go back from 02:00 EDT to 01:00 EST on 2026-11-01.
    LocalDateTime r = local_from_naive(CivilDateTime{2026, 11, 1, 1, 30, 0, 0});
    EXPECT_EQ(r.offset, -5 * 3600);
    EXPECT_EQ(r.utc.hour, 6);
    LocalDateTime plain = local_from_naive(CivilDateTime{2026, 7, 1, 12, 0, 0, 0});
    EXPECT_EQ(plain.offset, -4 * 3600);
  }
  {
    TzScope tz("America/Sao_Paulo");
    // Midnight of 2018-11-04 did not occur there (00:00 became 01:00).
    LocalDateTime r = local_from_naive(CivilDateTime{2018, 11, 4, 0, 0, 0, 0});
    EXPECT_EQ(r.offset, 0);
    EXPECT_EQ(r.utc.day, 4);
    EXPECT_EQ(r.utc.hour, 0);
    auto f = parse_filter_date("2018-11-04", "after", false);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->seconds,
              static_cast<double>(days_from_civil(2018, 11, 4) * 86400) - kCfEpochOffset);
  }
}

TEST(FilterDate, BareDatesAreLocalMidnights) {
  TzScope tz("America/Los_Angeles");
  auto midnight = [](int y, int m, int d, int offset_hours) {
    return static_cast<double>(days_from_civil(y, m, d) * 86400 - offset_hours * 3600) -
           kCfEpochOffset;
  };
  struct Case {
    const char* text;
    bool end;
    double want;
  };
  const Case cases[] = {
      {"2026-03-14", false, midnight(2026, 3, 14, -7)},
      {"  2026-03-14\t", false, midnight(2026, 3, 14, -7)},
      {"2026-3-014", false, midnight(2026, 3, 14, -7)},
      {"+2026-3-14", false, midnight(2026, 3, 14, -7)},
      {"2026-12-31", true, midnight(2027, 1, 1, -8)},
      {"2026-12-31", false, midnight(2026, 12, 31, -8)},
      {"2026-03-14T00:00:00+05:00", true, 795121200.0},
      {"99999-1-01", false, midnight(99999, 1, 1, -8)},
  };
  for (const auto& c : cases) {
    auto r = parse_filter_date(c.text, c.end ? "before" : "after", c.end);
    ASSERT_TRUE(r) << c.text << ": " << r.error();
    EXPECT_EQ(r->seconds, c.want) << c.text;
  }
}

TEST(FilterDate, RefusalsQuoteTheTrimmedText) {
  const char* refused[] = {"2026-3-14",  "2026-02-30",  "2026/03/14", "2026-03-1x",
                           "-2026-3-14", "2026-03-14-", "",           "2026-03-1"};
  for (const char* t : refused) {
    auto r = parse_filter_date(std::string(" ") + t + " ", "after", false);
    ASSERT_FALSE(r) << t;
    EXPECT_EQ(
        r.error(),
        std::string("`after` must be a date like 2026-03-14 or 2026-03-14T09:30:00-07:00, not '") +
            t + "'.");
  }
}

TEST(UpperUuidTest, ReadsEveryShapeAndWritesUpperCase) {
  const std::string want = "4F1A2B3C-0000-4000-8000-00000000ABCD";
  const char* forms[] = {
      "4f1a2b3c-0000-4000-8000-00000000abcd", "{4f1a2b3c-0000-4000-8000-00000000abcd}",
      "URN:UUID:4F1A2B3C-0000-4000-8000-00000000ABCD", "4f1a2b3c00004000800000000000abcd",
      "4F1A2B3C-0000-4000-8000-00000000ABCD"};
  for (const char* f : forms) {
    auto id = UpperUuid::parse(f);
    ASSERT_TRUE(id) << f << ": " << id.error();
    EXPECT_EQ(id->as_upper_string(), want);
  }
  EXPECT_EQ(*UpperUuid::parse(forms[0]), *UpperUuid::parse(forms[2]));
}

TEST(UpperUuidTest, RefusesOtherShapes) {
  const char* bad[] = {"4f1a2b3c-0000-4000-8000-00000000abcg",
                       "4f1a2b3c-0000-4000-8000-00000000abc",
                       "4f1a2b3c0-000-4000-8000-00000000abcd",
                       "4f1a2b3c-0000-4000-800000000000abcd",
                       "",
                       "{4f1a2b3c-0000-4000-8000-00000000abcd"};
  for (const char* b : bad)
    EXPECT_FALSE(UpperUuid::parse(b)) << b;
  std::string text = R"("4f1a2b3c-0000-4000-8000-00000000abcg")";
  auto node = json::parse_node(text);
  auto r = read_uuid(json::Decoder::for_text(text), *node);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with(
      "invalid UUID '4f1a2b3c-0000-4000-8000-00000000abcg': invalid character"));
  auto num = json::parse_node("5");
  EXPECT_EQ(read_uuid(json::Decoder(), *num).error().text(),
            "invalid type: integer `5`, expected a string");
}

TEST(UpperUuidTest, RandomIsVersion4AndOrdersByBytes) {
  UpperUuid a = UpperUuid::random_v4(), b = UpperUuid::random_v4();
  EXPECT_NE(a, b);
  std::string s = a.as_upper_string();
  EXPECT_EQ(s[14], '4');
  EXPECT_TRUE(s[19] == '8' || s[19] == '9' || s[19] == 'A' || s[19] == 'B');
  EXPECT_EQ(a < b, a.as_upper_string() < b.as_upper_string());
}

}  // namespace
}  // namespace orvanel::records
