#include "runner/turn/measured.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "runner/turn/language.h"
#include "runner/turn/testing/stub_work.h"

namespace runner {
namespace {

// Counts the passes the refresh runs by their epoch lines.
using Passes = testing_support::EpochPasses;

MeasuredReading reading(double v, std::shared_ptr<const std::vector<plan::Value>> args = nullptr) {
  return {args ? args : std::make_shared<const std::vector<plan::Value>>(1, plan::Value::number(1)),
          {plan::Value::number(v)},
          {0, 0, 0}};
}

struct Measured : ::testing::Test {
  std::unique_ptr<Runtime> rt = std::move(*create_runtime(RunnerSetup{}, nullptr));
  Passes work;
  AdmissionState state;
  void TearDown() override { drop_runtime(std::move(rt)); }
  std::optional<TurnResult> refresh(std::vector<std::uint32_t> asked, const MeasuredSnapshot& s) {
    return refresh_measured(*rt, work, state, std::move(asked), "display scale", s);
  }
};

TEST_F(Measured, OnlyAChangedGeometryReadingRunsAPass) {
  MeasuredSnapshot same{0, {{1, reading(10), reading(10)}, {2, reading(5), std::nullopt}}};
  EXPECT_FALSE(refresh({}, same));
  EXPECT_TRUE(work.lines.empty());

  MeasuredSnapshot two{0, {{1, reading(11), reading(10)}, {2, reading(6), reading(5)}}};
  EXPECT_TRUE(refresh({}, two));
  EXPECT_EQ(work.lines, std::vector<std::string>{"display scale (0 asked again)"});  // one pass for both

  work.lines.clear();
  MeasuredSnapshot unsettled{0, {{1, std::nullopt, reading(10)}}};
  EXPECT_TRUE(refresh({}, unsettled));
  EXPECT_EQ(work.lines.size(), 1u);

  work.lines.clear();
  MeasuredSnapshot keeping{1, {{1, reading(11), reading(10)}}};  // the snapshot is being kept
  EXPECT_FALSE(refresh({}, keeping));
  EXPECT_TRUE(refresh({3}, keeping));  // named resources always
  EXPECT_EQ(work.lines, std::vector<std::string>{"display scale (1 asked again)"});
}

TEST_F(Measured, ReadingsCompareArgumentsByRecordThenByValue) {
  auto args = std::make_shared<const std::vector<plan::Value>>(1, plan::Value::inline_text("a"));
  EXPECT_TRUE(same_reading(reading(1, args), reading(1, args)));
  EXPECT_TRUE(same_reading(reading(1), reading(1)));  // equal records, field by field
  EXPECT_FALSE(same_reading(reading(1, args), reading(1)));
  auto flagged = reading(1);
  flagged.flags[2] = 1;
  EXPECT_FALSE(same_reading(reading(1), flagged));
  EXPECT_TRUE(is_geometry_module("loramSafeAreaUnsettled"));
  EXPECT_FALSE(is_geometry_module("loramTime"));
}

TEST(LanguageOp, WrittenWhenTheLanguageChanges) {
  std::vector<PlanLocale> locales{{"en", false}, {"ar", true}, {"he", false}};
  std::vector<std::string> ops;
  LanguageState s;
  emit_language_op(s, "", "", locales, ops);
  s.direction = 1;
  emit_language_op(s, "", "", locales, ops);  // same language: nothing, whatever the direction
  EXPECT_EQ(ops, std::vector<std::string>{R"({"op":"language","lang":"en","dir":"ltr"})"});
  s.direction = 2;
  emit_language_op(s, "ar", "fr", locales, ops);
  emit_language_op(s, "he", "fr", locales, ops);
  emit_language_op(s, "", "fr", locales, ops);
  EXPECT_EQ(ops[1], R"({"op":"language","lang":"ar","dir":"rtl"})");
  EXPECT_EQ(ops[2], R"({"op":"language","lang":"he","dir":"ltr"})");
  EXPECT_EQ(ops[3], R"({"op":"language","lang":"fr","dir":"ltr"})");
}

TEST(Activities, LinkedOnceAndPutBackWhenRefused) {
  ActivitiesRecord record;
  int asks = 0;
  bool refuse = true;
  AskAgain ask = [&](std::vector<std::uint32_t> rows, std::string_view reason) -> std::expected<void, TurnError> {
    ++asks;
    EXPECT_EQ(rows, (std::vector<std::uint32_t>{2, 7}));
    EXPECT_EQ(reason, "activities");
    if (refuse) return std::unexpected(TurnError::of(TurnError::Kind::Work, 0, 0, "refused"));
    return {};
  };
  std::vector<std::uint32_t> rows{2, 7};
  EXPECT_FALSE(mark_activities_linked(record, rows, ask));
  EXPECT_FALSE(record.members.contains("linked"));
  EXPECT_EQ(record.flags[3], 0);
  refuse = false;
  EXPECT_TRUE(mark_activities_linked(record, rows, ask));
  EXPECT_TRUE(mark_activities_linked(record, rows, ask));
  EXPECT_EQ(asks, 2);
  EXPECT_EQ(record.members.at("linked"), "true");
  EXPECT_TRUE(is_activity_member("updateActivity"));
  EXPECT_FALSE(is_activity_member("activity"));
}

}  // namespace
}  // namespace runner
