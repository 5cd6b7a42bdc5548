#include "runner/turn/router_launch.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "plan/testing/builder.h"
#include "runner/record/runner.h"

namespace runner {
namespace {

struct Host : LaunchHost {
  std::vector<std::string> calls;
  std::optional<std::uint32_t> router;
  std::expected<std::optional<std::string>, TurnError> code = std::optional<std::string>{};
  std::set<std::string> routes{"/inbox"};
  std::string scene = "main";
  bool fresh = true;
  std::optional<std::string> locale;
  std::optional<std::uint32_t> failing_slot;
  std::optional<std::uint32_t> router_slot() override { return router; }
  void reset_slots() override { calls.push_back("reset slots"); }
  std::expected<void, TurnError> first_value(std::uint32_t slot) override {
    calls.push_back(fmt::format("first {}", slot));
    if (slot == failing_slot) return std::unexpected(TurnError::of(TurnError::Kind::Work, 0, 0, "bad slot"));
    return {};
  }
  void set_slot_text(std::uint32_t slot, std::string text) override {
    calls.push_back(fmt::format("slot {} = {}", slot, text));
  }
  std::string derived_from_locale() override { return "derived"; }
  std::expected<std::optional<std::string>, TurnError> evaluate_router_code() override {
    calls.push_back("evaluate");
    return code;
  }
  bool route_check(std::string_view r) override { return routes.contains(std::string(r)); }
  void reset_router() override { calls.push_back("reset router"); }
  std::expected<void, TurnError> open(bool carried, std::string_view route) override {
    calls.push_back(fmt::format("open{} {}", carried ? " carried" : "", route));
    return {};
  }
  bool fresh_launch() override { return fresh; }
  std::string scene_name() override { return scene; }
  std::optional<std::string> effective_locale() override { return locale; }
  bool environment_has_place() override { return false; }
  std::string own_locale() override { return "en"; }
};

struct RouterLaunch : ::testing::Test {
  std::unique_ptr<Runner> runner = std::move(*make_runner(RunnerSetup{}));
  // Slots: 0 router, 1 plain read by the router's code, 2 plain.
  LaunchSlots slots{std::nullopt, std::nullopt, {0, 1, 2}, {"router", "tab", "count"}, {{1}, {}, {}}, nullptr};
  Host host;
  void TearDown() override { drop_runner(std::move(runner)); }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < runner->logs.timed.size(); ++i) out.push_back(runner->logs.timed.line(i));
    return out;
  }
  std::vector<std::string> run(std::optional<LaunchCarry> carry = std::nullopt) {
    EXPECT_TRUE(router_launch(*runner, slots, host, carry, "/host"));
    return host.calls;
  }
};

using Calls = std::vector<std::string>;

TEST_F(RouterLaunch, WithoutARouterOnlyTheSlotsGetValues) {
  EXPECT_EQ(run(), (Calls{"reset slots", "first 0", "first 1", "first 2"}));
}

TEST_F(RouterLaunch, TheLaunchRouteOpensTheAppAfterTheSlotsItReads) {
  host.router = 0;
  host.code = std::optional<std::string>{"/inbox"};
  EXPECT_EQ(run(), (Calls{"reset slots", "first 1", "evaluate", "reset router", "open /inbox", "first 2"}));
  EXPECT_TRUE(lines().empty());
}

TEST_F(RouterLaunch, ACarriedRouteReopensWithoutEvaluating) {
  host.router = 0;
  EXPECT_EQ(run(LaunchCarry{"router"}), (Calls{"reset slots", "open carried /host", "first 1", "first 2"}));
}

TEST_F(RouterLaunch, TheAppOpensAtItsStartWhenTheRouteIsNotUsable) {
  struct Case {
    std::expected<std::optional<std::string>, TurnError> code;
    std::string scene;
    bool evaluated;
    std::vector<std::string> lines;
  };
  std::vector<Case> cases{
      {std::optional<std::string>{""}, "main", true, {}},
      {std::optional<std::string>{}, "main", true, {}},
      {std::optional<std::string>{"/nowhere"}, "main", true,
       {"t=0 router: `launch=` named /nowhere, which no route matches, so the app opens at its start"}},
      {std::unexpected(TurnError::of(TurnError::Kind::Work, 0, 0, "threw")), "main", true,
       {"t=0 router: `launch=` failed, so the app opens at its start: threw"}},
      {std::optional<std::string>{"/inbox"}, "settings", false, {}},
  };
  for (auto& c : cases) {
    TearDown();
    runner = std::move(*make_runner(RunnerSetup{}));
    host = Host{};
    host.router = 0;
    host.code = c.code;
    host.scene = c.scene;
    auto calls = run();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "evaluate") != calls.end(), c.evaluated) << c.scene;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "open /host"), calls.end());
    EXPECT_EQ(lines(), c.lines);
  }
}

TEST_F(RouterLaunch, ASlotFailureRefusesTheLaunch) {
  host.failing_slot = 2;
  auto r = router_launch(*runner, slots, host, std::nullopt, "/host");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "bad slot");
}

TEST_F(RouterLaunch, TheLocaleSlotTakesTheMatchingPlanLocale) {
  plan::testing::PlanBuilder b("app");
  b.add(plan::LocaleRow{b.str("en"), false, 0, {}});
  b.add(plan::LocaleRow{b.str("fr-CA"), false, 0, {}});
  LaunchSlots s{3, 4, {}, {"", "", "", "locale", "format"}, {}, &b.plan()};
  for (auto [tag, want] : {std::pair{"fr-CA-x-test", "fr-CA"}, {"de-DE", "en"}, {"FR-ca", "fr-CA"}}) {
    host = Host{};
    host.locale = tag;
    ASSERT_TRUE(init_boot_slot(s, host, 3));
    EXPECT_EQ(host.calls, (Calls{"first 3", fmt::format("slot 3 = {}", want)})) << tag;
  }
  host = Host{};
  ASSERT_TRUE(init_boot_slot(s, host, 4));
  EXPECT_EQ(host.calls, (Calls{"first 4", "slot 4 = derived"}));
}

}  // namespace
}  // namespace runner
