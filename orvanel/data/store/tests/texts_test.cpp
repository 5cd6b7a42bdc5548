// Date texts and the display text operations.

#include <gtest/gtest.h>

#include "orvanel/data/store/texts.h"
#include "orvanel/data/testing/tz_scope.h"

namespace orvanel::store {
namespace {

using records::CfDate;

// 2026-03-14 (a Saturday) at the given UTC time, as a CfDate.
CfDate at(int day, int hour, int minute, int second = 0) {
  std::int64_t days = records::days_from_civil(2026, 3, day);
  return CfDate{static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second) -
                records::kCfEpochOffset};
}

TEST(DateTexts, RelativeTime) {
  testing::TzScope tz("UTC");
  const CfDate now = at(14, 18, 0);
  struct Case {
    double back;  // seconds before now
    const char* want;
  };
  const Case cases[] = {
      {-100, "just now"},   {44.9, "just now"},      {45, "1 min ago"},
      {89, "1 min ago"},    {90, "2 min ago"},       {3599, "60 min ago"},
      {5400, "2 hr ago"},   {19 * 3600, "yesterday"}, {30 * 3600, "yesterday"},
      {13 * 86400, "13 days ago"}, {14 * 86400, "Feb 28"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(relative_time_text(CfDate{now.seconds - c.back}, now), c.want) << c.back;
  // Two hours back but before midnight.
  EXPECT_EQ(relative_time_text(at(13, 23, 0), at(14, 1, 0)), "yesterday");
}

TEST(DateTexts, ClockAndDays) {
  testing::TzScope tz("UTC");
  EXPECT_EQ(clock_time_text(at(14, 0, 0)), "12:00 AM");
  EXPECT_EQ(clock_time_text(at(14, 12, 0)), "12:00 PM");
  EXPECT_EQ(clock_time_text(at(14, 21, 7)), "9:07 PM");
  EXPECT_EQ(month_day_time_text(at(14, 9, 5)), "Mar 14, 9:05 AM");
  EXPECT_EQ(weekday_date_text(at(14, 9, 5)), "Saturday, March 14");
  const CfDate now = at(14, 20, 0);
  EXPECT_EQ(short_timestamp_text(at(14, 9, 5), now), "9:05 AM");
  EXPECT_EQ(short_timestamp_text(CfDate{now.seconds - (6 * 86400 + 11 * 3600)}, now), "Sun 9:00 AM");
  EXPECT_EQ(short_timestamp_text(CfDate{now.seconds - (6 * 86400 + 13 * 3600)}, now), "Mar 8, 7:00 AM");
}

TEST(DateTexts, LocalZoneDecidesTheDay) {
  testing::TzScope tz("America/Los_Angeles");
  // 2026-03-14 06:00 UTC is still the 13th in California.
  EXPECT_EQ(month_day_text(at(14, 6, 0)), "Mar 13");
  EXPECT_FALSE(same_local_day(at(14, 6, 0), at(14, 9, 0)));
}

TEST(TaskOwner, Rewrites) {
  struct Case {
    const char* notes;
    std::size_t index;
    const char* want;
  };
  const Case cases[] = {
      {"  - [x] Me: Send the deck", 0, "  - [x] Dana: Send the deck"},
      {"- [ ] Send the deck", 0, "- [ ] Dana: Send the deck"},
      {"plain line", 0, "plain line"},
      {"# T\n- [ ] Ship\n", 1, "# T\n- [ ] Dana: Ship\n"},
      {"- [x] a - [ ] b", 0, "- [x] a - [ ] Dana: b"},
      {"- [ ] a", 5, "- [ ] a"},
  };
  for (const Case& c : cases) {
    records::Meeting m;
    m.summary = c.notes;
    set_task_owner(m, c.index, "Dana");
    EXPECT_EQ(m.summary, c.want) << c.notes;
  }
  records::Meeting none;
  set_task_owner(none, 0, "Dana");
  EXPECT_FALSE(none.summary);
}

using Range = std::pair<std::size_t, std::size_t>;

TEST(SpeakerTurns, RunsOfOneNamedSpeaker) {
  using records::Line;
  using records::Speaker;
  std::vector<Line> lines = {
      {Speaker::Others, 0, "a", "Ben"}, {Speaker::Others, 1, "b", "Ana"},
      {Speaker::Others, 2, "c", "Ana"}, {Speaker::Others, 3, "d", "Ana"},
      {Speaker::Others, 4, "e", "Ben"}, {Speaker::Me, 5, "f", std::nullopt},
  };
  EXPECT_EQ(speaker_turn_range(lines, 2), Range(1, 4));
  EXPECT_EQ(speaker_turn_range(lines, 5), Range(5, 5));
  EXPECT_EQ(speaker_turn_range(lines, 9), Range(9, 9));
}

TEST(StepDescription, Forms) {
  // Modifiers in the fixed order Control, Option, Shift, Command.
  EXPECT_EQ(step_description(records::KeystrokeStep{"cmd+shift+d"}), "Press ⇧⌘D");
  EXPECT_EQ(step_description(records::KeystrokeStep{"shift+opt+ctrl+cmd+k"}), "Press ⌃⌥⇧⌘K");
  EXPECT_EQ(step_description(records::KeystrokeStep{"ctrl+escape"}), "Press ⌃⎋");
  EXPECT_EQ(step_description(records::KeystrokeStep{"cmd+"}), "Press cmd+");
  EXPECT_EQ(step_description(records::OpenAppStep{"Safari"}), "Open Safari");
  EXPECT_EQ(step_description(records::MenuStep{{"File", "Export"}}), "File › Export");
  EXPECT_EQ(step_description(records::ShortcutStep{"Focus"}), "Run shortcut “Focus”");
}

TEST(WordOverlap, MostlyCovered) {
  EXPECT_TRUE(mostly_covered("ship the release", {"we ship the release on friday"}));
  EXPECT_FALSE(mostly_covered("ok", {"ok"}));
  EXPECT_FALSE(mostly_covered("a b c d", {"a b"}));
  EXPECT_FALSE(mostly_covered("one two three", {}));
  EXPECT_EQ(word_tokens("Ünïcode, WORDS-42!"), (std::vector<std::string>{"ünïcode", "words", "42"}));
}

TEST(McpSnippet, PrettyJson) {
  EXPECT_EQ(mcp_config_snippet("/usr/bin/orvanel-mcp"),
            "{\n  \"mcpServers\": {\n    \"orvanel\": {\n      \"command\": \"/usr/bin/orvanel-mcp\"\n    }\n  }\n}");
  records::Meeting m;
  m.participants = std::vector<std::string>{"Ana", "Ana"};
  EXPECT_EQ(owner_choices(m), (std::vector<std::string>{"Me", "Ana", "Ana", "Unassigned"}));
}

}  // namespace
}  // namespace orvanel::store
