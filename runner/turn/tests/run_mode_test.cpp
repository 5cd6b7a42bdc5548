#include "runner/turn/run_mode.h"

#include <gtest/gtest.h>

#include "plan/testing/builder.h"
#include "runner/record/runner.h"

namespace runner {
namespace {

std::vector<ModeAxis> theme_density() { return {{"theme", {"light", "dark"}}, {"density", {"compact", "regular", "roomy"}}}; }

TEST(RunMode, MixedRadixWithTheFirstAxisMostSignificant) {
  auto axes = theme_density();
  EXPECT_EQ(describe_mode(axes, 0), (std::vector<ModePair>{{"theme", "light"}, {"density", "compact"}}));
  ModePair dark{"theme", "dark"}, roomy{"density", "roomy"};
  EXPECT_EQ(apply_mode_choices(axes, 0, std::span(&dark, 1)), 3u);
  EXPECT_EQ(apply_mode_choices(axes, 3, std::span(&roomy, 1)), 5u);
  EXPECT_EQ(describe_mode(axes, 5), (std::vector<ModePair>{{"theme", "dark"}, {"density", "roomy"}}));
}

TEST(RunMode, RefusedChoices) {
  auto axes = theme_density();
  axes.push_back({"contrast", {"normal", "high"}});
  for (const auto& pairs : std::vector<std::vector<ModePair>>{
           {{"contrast", "high"}},                    // follows the viewport only
           {{"size", "big"}},                         // no such axis
           {{"theme", "sepia"}},                      // no such value
           {{"theme", "dark"}, {"theme", "light"}},   // one axis twice in one call
       })
    EXPECT_FALSE(apply_mode_choices(axes, 0, pairs)) << pairs[0].axis;
  ModePair dark{"theme", "dark"};
  EXPECT_FALSE(apply_mode_choices({}, 0, std::span(&dark, 1)));
  EXPECT_TRUE(describe_mode({}, 0).empty());
}

TEST(RunMode, ModesThatDoNotFitThirtyTwoBitsAreRefused) {
  std::vector<ModeAxis> axes(3, ModeAxis{"a", std::vector<std::string>(4096)});
  axes[0].name = "x", axes[1].name = "y", axes[2].name = "z";
  axes[0].values[4095] = "last";
  ModePair last{"x", "last"};
  EXPECT_FALSE(apply_mode_choices(axes, 0, std::span(&last, 1)));
}

TEST(RunMode, AxesFromThePlan) {
  plan::testing::PlanBuilder b("app");
  b.add(plan::AxisRow{b.str("theme"), b.str("light|dark")});
  b.add(plan::AxisRow{b.str("plain"), b.str("")});
  auto axes = mode_axes(b.plan());
  ASSERT_EQ(axes.size(), 2u);
  EXPECT_EQ(axes[0].values, (std::vector<std::string>{"light", "dark"}));
  EXPECT_EQ(axes[1].values, (std::vector<std::string>{""}));
}

TEST(RunMode, SeedingKeepsFittingPairsAndFollowsContrast) {
  auto axes = theme_density();
  axes.push_back({"contrast", {"normal", "high"}});
  RunMode mode;
  std::vector<ModePair> carried{{"theme", "dark"}, {"gone", "x"}, {"density", "roomy"}};
  seed_run_mode(mode, axes, carried, true);
  EXPECT_EQ(describe_mode(axes, mode.number),
            (std::vector<ModePair>{{"theme", "dark"}, {"density", "roomy"}, {"contrast", "high"}}));
  EXPECT_TRUE(mode.changed);
  EXPECT_EQ(describe_mode_for_host(axes, mode.number).size(), 2u);

  RunMode twice;  // two kept pairs for one axis refuse the whole set
  std::vector<ModePair> both{{"theme", "dark"}, {"theme", "light"}};
  seed_run_mode(twice, theme_density(), both, true);
  EXPECT_EQ(twice.number, 0u);
  EXPECT_FALSE(twice.changed);
}

TEST(RunMode, SetModeCallsAreTakenAppliedAndLogged) {
  auto runner = std::move(*make_runner(RunnerSetup{}));
  auto axes = theme_density();
  axes.push_back({"contrast", {"normal", "high"}});
  RunMode mode;
  mode.held.insert("density");
  std::vector<PendingBuiltinCall> calls;
  calls.push_back({"other", {}});
  calls.push_back({"setMode", {plan::Value::inline_text("theme"), plan::Value::inline_text("dark")}});
  calls.push_back({"setMode", {plan::Value::inline_text("contrast"), plan::Value::inline_text("high")}});
  calls.push_back({"setMode", {plan::Value::inline_text("theme"), plan::Value::number(2)}});
  calls.push_back({"setMode", {plan::Value::inline_text("density"), plan::Value::inline_text("roomy")}});
  calls.push_back({"after", {}});
  apply_set_mode_calls(*runner, mode, axes, calls, 0, false);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "other");
  EXPECT_EQ(calls[1].name, "after");
  EXPECT_EQ(describe_mode(axes, mode.number)[0].value, "dark");
  EXPECT_EQ(describe_mode(axes, mode.number)[1].value, "compact");  // held: the digit stays
  EXPECT_EQ(mode.choices.at("density"), "roomy");                   // but the choice is kept
  ASSERT_EQ(runner->logs.timed.size(), 2u);
  EXPECT_EQ(runner->logs.timed.line(0),
            "t=0 setMode(\"contrast\", \"high\") refused: an axis of the app's design and one of its values");
  EXPECT_EQ(runner->logs.timed.line(1),
            "t=0 setMode(\"theme\", 2) refused: an axis of the app's design and one of its values");

  std::vector<PendingBuiltinCall> kept;
  kept.push_back({"setMode", {plan::Value::inline_text("theme"), plan::Value::inline_text("light")}});
  apply_set_mode_calls(*runner, mode, axes, kept, 0, true);
  EXPECT_EQ(kept.size(), 1u);
  drop_runner(std::move(runner));
}

}  // namespace
}  // namespace runner
