#include "runner/turn/boot.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(TurnBoot, CompatibilityArtifactOnlyForTheLiteralTrue) {
  struct Case {
    std::string_view manifest;
    bool artifact;
  };
  for (Case c : {Case{R"({"embedded":{"analysis":true}})", true},
                 Case{R"({"id":"x","embedded":{"seq":1, "analysis" :  true }})", true},
                 Case{R"({"embedded":{"analysis":"true"}})", false},
                 Case{R"({"embedded":{"analysis":false}})", false}, Case{R"({"analysis":true})", false},
                 Case{R"({"embedded":{"analysis":true,"analysis":true}})", false},  // refused as ambiguous
                 Case{"not json", false}}) {
    EXPECT_EQ(is_compatibility_artifact(c.manifest), c.artifact) << c.manifest;
  }
}

TEST(TurnBoot, StoreLevelMatchesTheLinkedAdapter) {
  const std::string level0 = R"({"inputs":{"store":{"L":"0x"}}})";
  EXPECT_FALSE(check_store_level(level0, false));
  EXPECT_FALSE(check_store_level("{}", true));  // level A by default
  auto e = check_store_level(level0, true);
  ASSERT_TRUE(e);
  EXPECT_EQ(boot_error_text(*e), "Delivery(\"" + std::string(kStoreLevelText) + "\")");
  EXPECT_TRUE(check_store_level("{}", false));
}

TEST(TurnBoot, ErrorRenderingEscapesQuotesAndBackslashes) {
  EXPECT_EQ(boot_error_text(BootError::of(BootError::Kind::Layout, R"(a "b" \c)")), R"(Layout("a \"b\" \\c"))");
  EXPECT_EQ(boot_error_text(BootError::of(BootError::Kind::RuntimeIdExhausted)), "RuntimeIdExhausted");
}

TEST(TurnBoot, FixedTimeClockReadingRouteAndScale) {
  EXPECT_TRUE(accept_fixed_time(1000, 1080));
  EXPECT_TRUE(accept_fixed_time(-0.0, -1080));
  EXPECT_EQ(std::signbit(accept_fixed_time(-0.0, 0)->ms), false);
  for (auto [ms, off] : {std::pair{1.5, 0.0}, {-1000.0, 0.0}, {0.0, 1081.0},
                         {std::numeric_limits<double>::infinity(), 0.0}, {0.0, std::nan("")}})
    EXPECT_FALSE(accept_fixed_time(ms, off)) << ms << " " << off;
  EXPECT_TRUE(valid_clock_reading(9007199254740991.0));
  EXPECT_FALSE(valid_clock_reading(9007199254740992.0));
  EXPECT_FALSE(valid_clock_reading(std::nan("")));
  EXPECT_EQ(launch_route(std::nullopt, std::nullopt), "/");
  EXPECT_EQ(launch_route(std::nullopt, "/b"), "/b");
  EXPECT_EQ(launch_route("/a", "/b"), "/a");
  EXPECT_EQ(display_scale(std::nullopt), 2.0);
  EXPECT_EQ(display_scale(3.0), 3.0);
}

TEST(TurnBoot, RuntimeNumbersStartAtOneAndStopBeforeTheLargest) {
  std::atomic<std::uint64_t> counter{1};
  EXPECT_EQ(take_runtime_number(counter), 1u);
  EXPECT_EQ(take_runtime_number(counter), 2u);
  counter = UINT64_MAX;
  auto n = take_runtime_number(counter);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().kind, BootError::Kind::RuntimeIdExhausted);
  EXPECT_EQ(counter.load(), UINT64_MAX);
}

TEST(TurnBoot, BootingAgainCarriesTheSessionAndReplacesTheRuntime) {
  std::atomic<std::uint64_t> counter{1};
  HostSlot slot;
  slot.adapter_linked = true;
  slot.route_fallback = "/start";
  BootInputs first;
  first.nodes = 4;
  first.counter = &counter;
  auto facts = boot_into(slot, std::move(first));
  ASSERT_TRUE(facts.has_value()) << facts.error();
  EXPECT_EQ(facts->route, "/start");
  EXPECT_EQ(slot.number, 1u);
  ASSERT_TRUE(slot.current && slot.current->booted);
  slot.current->runner->turn.clock = 700;
  slot.current->runner->turn.epoch = 9;

  BootInputs second;
  second.nodes = 4;
  second.counter = &counter;
  facts = boot_into(slot, std::move(second));
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->route, "/");  // the route texts serve one boot
  EXPECT_EQ(slot.number, 2u);
  const TurnPart& turn = slot.current->runner->turn;
  EXPECT_EQ(turn.session_generation, 2u);
  EXPECT_EQ(turn.clock, 700);
  EXPECT_EQ(slot.current->runner->logs.timed.line(0), "t=700 boot (carried): 4 nodes, epoch 9");
  drop_runtime(std::move(slot.current));
}

TEST(TurnBoot, FailedBootLeavesTheSlotAsItWas) {
  std::atomic<std::uint64_t> counter{1};
  HostSlot slot;
  slot.adapter_linked = true;
  BootInputs in;
  in.counter = &counter;
  ASSERT_TRUE(boot_into(slot, std::move(in)).has_value());
  Runtime* before = slot.current.get();
  BootInputs artifact;
  artifact.manifest = R"({"embedded":{"analysis":true}})";
  EXPECT_EQ(boot_into(slot, std::move(artifact)).error(), kCompatibilityArtifactText);
  BootInputs bad;
  bad.counter = &counter;
  bad.manifest = R"({"inputs":{"store":{"L":"0"}}})";
  EXPECT_EQ(boot_into(slot, std::move(bad)).error(), "boot: Delivery(\"" + std::string(kStoreLevelText) + "\")");
  counter = UINT64_MAX;
  BootInputs exhausted;
  exhausted.counter = &counter;
  EXPECT_EQ(boot_into(slot, std::move(exhausted)).error(), "boot: RuntimeIdExhausted");
  EXPECT_EQ(slot.current.get(), before);
  drop_runtime(std::move(slot.current));
}

TEST(TurnBoot, AcceptedFixedTimeStartsTheClock) {
  std::atomic<std::uint64_t> counter{1};
  HostSlot slot;
  slot.adapter_linked = true;
  slot.fixed_ms = 1234;
  slot.fixed_offset = 60;
  BootInputs in;
  in.counter = &counter;
  auto facts = boot_into(slot, std::move(in));
  ASSERT_TRUE(facts.has_value());
  ASSERT_TRUE(facts->fixed);
  EXPECT_EQ(slot.current->runner->turn.clock, 1234);
  drop_runtime(std::move(slot.current));
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

TEST(TurnBoot, ViewportFactsFromTheEnvironmentAndTheWindow) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    BootEnvironment environment;
    double window_width;
    std::optional<double> width;  // none: refused
  };
  const Case cases[] = {
      {{320, 480, 2.0, 0}, 640, 320},  // the environment's width
      {{320, 480, 2.0, 1}, 640, 640},  // geometry mode 1 takes the window's
      {{320, 480, 2.0, 1}, 0, 320},    // ... when it has one
      {{0, 480, 2.0, 1}, 640, 640},
      {{0, 480, 2.0, 0}, 640, std::nullopt},
      {{nan, 480, 2.0, 0}, 640, std::nullopt},
      {{320, 0, 2.0, 0}, 640, std::nullopt},
      {{320, inf, 2.0, 0}, 640, std::nullopt},
      {{320, 480, 0, 0}, 640, std::nullopt},
      {{320, 480, -1, 0}, 640, std::nullopt},
  };
  for (const Case& c : cases) {
    auto facts = build_viewport_facts(c.environment, c.window_width);
    ASSERT_EQ(facts.has_value(), c.width.has_value()) << c.environment.width << " " << c.environment.height;
    if (!facts) {
      EXPECT_EQ(facts.error().kind(), RunnerError::Kind::InvalidViewport);
      continue;
    }
    EXPECT_EQ(facts->first, *c.width);
    EXPECT_EQ(facts->second, c.environment.height);
    EXPECT_EQ(facts->optional, c.environment.display_scale);
  }
}

TEST(TurnBoot, AWindowWithoutASizeIsRefusedAndTheSlotKeepsItsRuntime) {
  std::atomic<std::uint64_t> counter{1};
  HostSlot slot;
  slot.adapter_linked = true;
  BootInputs in;
  in.counter = &counter;
  in.width = 800;
  in.height = 600;
  ASSERT_TRUE(boot_into(slot, std::move(in)).has_value());
  Runtime* before = slot.current.get();
  BootInputs flat;
  flat.counter = &counter;
  flat.width = 800;
  flat.height = 0;
  auto refused = boot_into(slot, std::move(flat));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("InvalidViewport"), std::string::npos) << refused.error();
  EXPECT_EQ(slot.current.get(), before);
  drop_runtime(std::move(slot.current));
}

}  // namespace
}  // namespace runner
