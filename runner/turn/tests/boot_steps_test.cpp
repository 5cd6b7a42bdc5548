#include <fmt/format.h>
#include <gtest/gtest.h>

#include "runner/turn/boot.h"

namespace runner {
namespace {

struct Hooks : PreferenceHooks {
  std::vector<std::string>* log;
  std::uint64_t generation;
  void apply_preferences(const PreferenceLines&) override { log->push_back(fmt::format("prefs {}", generation)); }
  void apply_bindings(const std::vector<ViewBinding>& b, bool) override {
    log->push_back(fmt::format("bindings {} {}", generation, b.size()));
  }
  void clear_bindings() override { log->push_back(fmt::format("clear {}", generation)); }
};

struct Preload : PreloadSource, PreloadRequests {
  bool ready() override { return true; }
  std::optional<std::string> preloaded_answer(std::string_view, std::uint64_t) override { return "answer"; }
  void answer_taken(std::uint64_t) override {}
  std::vector<std::uint64_t> pending_requests() override { return {1}; }
  bool live(std::uint64_t) override { return true; }
  std::optional<std::string> deliver_reply(std::uint64_t, const std::string&) override {
    return std::string("the answer does not fit");
  }
};

struct BootSteps : ::testing::Test {
  std::atomic<std::uint64_t> counter{1};
  HostSlot slot;
  std::vector<std::string> log;
  std::map<std::uint64_t, Hooks> hooks;
  BootSteps() {
    slot.adapter_linked = true;
    slot.closing_ops = [](Runtime& r) {
      return std::vector<std::string>{fmt::format(R"({{"op":"close","generation":{}}})", r.runner->turn.session_generation)};
    };
    slot.preference_hooks = [this](Runtime& r) {
      auto g = r.runner->turn.session_generation;
      auto& h = hooks[g];
      h.log = &log;
      h.generation = g;
      return &h;
    };
  }
  ~BootSteps() override { drop_runtime(std::move(slot.current)); }
  BootInputs inputs() {
    BootInputs in;
    in.counter = &counter;
    return in;
  }
};

TEST_F(BootSteps, TheFirstReplyCarriesTheLanguageAndTheReplacedRunnersClosingOps) {
  auto first = boot_into(slot, inputs());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->reply, R"({"ops":[{"op":"language","lang":"en","dir":"ltr"}]})");
  BootInputs again = inputs();
  again.effective_locale = "ar";
  again.locales = {{"ar", true}};
  again.setup.viewport.first = 2;
  auto second = boot_into(slot, std::move(again));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->reply,
            R"({"ops":[{"op":"close","generation":1},{"op":"language","lang":"ar","dir":"ltr"}]})");
}

TEST_F(BootSteps, PreferencesFollowTheRuntimeMadeCurrent) {
  set_host_preferences(slot.preferences, nullptr, "view-bindings card.title");
  slot.preferences.listener = std::make_shared<std::vector<std::string>>();
  ASSERT_TRUE(boot_into(slot, inputs()));
  ASSERT_TRUE(boot_into(slot, inputs()));
  EXPECT_EQ(log, (std::vector<std::string>{"prefs 1", "bindings 1 1", "clear 1", "prefs 2", "bindings 2 1"}));
  EXPECT_EQ(*slot.preferences.listener, std::vector<std::string>{"{}"});
}

TEST_F(BootSteps, StartStepsThatRefuseTheBoot) {
  ASSERT_TRUE(boot_into(slot, inputs()));
  BootInputs activities = inputs();
  activities.activities_linked = true;
  activities.ask_again = [](std::vector<std::uint32_t>, std::string_view) -> std::expected<void, TurnError> {
    return std::unexpected(TurnError::of(TurnError::Kind::Work, 0, 0, "activities refused"));
  };
  EXPECT_EQ(boot_into(slot, std::move(activities)).error(), R"(boot: Runner("activities refused"))");
  Preload preload;
  BootInputs preloaded = inputs();
  preloaded.preload = &preload;
  preloaded.preload_requests = &preload;
  EXPECT_EQ(boot_into(slot, std::move(preloaded)).error(), R"(boot: Runner("the answer does not fit"))");
  EXPECT_EQ(slot.current->runner->turn.session_generation, 1u);  // the current runtime stays

  BootInputs linked = inputs();
  linked.activities_linked = true;
  int asks = 0;
  linked.ask_again = [&](std::vector<std::uint32_t>, std::string_view) -> std::expected<void, TurnError> {
    ++asks;
    return {};
  };
  std::vector<NodeRow> rows(3);
  rows[1].kind = 13;
  linked.node_rows = RowSource<NodeRow>(std::span<const NodeRow>(rows));
  ASSERT_TRUE(boot_into(slot, std::move(linked)));
  EXPECT_EQ(asks, 1);
  EXPECT_EQ(slot.current->activities.flags[3], 1);
  EXPECT_TRUE(slot.current->has_kind13_row);
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

TEST_F(BootSteps, DriverRulesCarryOverOnlyIntoAnAutomationStart) {
  BootInputs first = inputs();
  first.setup.automation.automation = true;
  ASSERT_TRUE(boot_into(slot, std::move(first)));
  FaultRule rule;
  rule.prefix = "https://a.test/";
  rule.hits = 3;
  slot.current->runner->requests.faults.rules->rules.push_back(rule);
  BootInputs again = inputs();
  again.setup.automation.automation = true;
  ASSERT_TRUE(boot_into(slot, std::move(again)));
  ASSERT_EQ(slot.current->runner->requests.faults.rules->rules.size(), 1u);
  EXPECT_EQ(slot.current->runner->requests.faults.rules->rules[0].hits, 3u);
  ASSERT_TRUE(boot_into(slot, inputs()));  // a normal start takes none
  EXPECT_TRUE(slot.current->runner->requests.faults.rules->rules.empty());
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

TEST_F(BootSteps, TheRunModeStartsFromTheReplacedRuntimesChoices) {
  std::vector<ModeAxis> axes{{"theme", {"light", "dark"}}, {"contrast", {"normal", "high"}}};
  BootInputs first = inputs();
  first.axes = axes;
  ASSERT_TRUE(boot_into(slot, std::move(first)));
  std::vector<PendingBuiltinCall> calls;
  calls.push_back({"setMode", {plan::Value::inline_text("theme"), plan::Value::inline_text("dark")}});
  apply_set_mode_calls(*slot.current->runner, slot.current->runner->router.mode, slot.current->runner->router.axes, calls, 0, false);
  BootInputs again = inputs();
  again.axes = {{"density", {"compact", "roomy"}}, {"theme", {"light", "dark"}}, {"contrast", {"normal", "high"}}};
  again.contrast_preferred = true;
  ASSERT_TRUE(boot_into(slot, std::move(again)));
  EXPECT_EQ(describe_mode(slot.current->runner->router.axes, slot.current->runner->router.mode.number),
            (std::vector<ModePair>{{"density", "compact"}, {"theme", "dark"}, {"contrast", "high"}}));
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

struct Router : LaunchHost {
  std::vector<std::string> calls;
  std::optional<std::uint32_t> router_slot() override { return 0; }
  void reset_slots() override {}
  std::expected<void, TurnError> first_value(std::uint32_t) override { return {}; }
  void set_slot_text(std::uint32_t, std::string) override {}
  std::string derived_from_locale() override { return {}; }
  std::expected<std::optional<std::string>, TurnError> evaluate_router_code() override {
    return std::optional<std::string>{};
  }
  bool route_check(std::string_view) override { return true; }
  void reset_router() override {}
  std::expected<void, TurnError> open(bool carried, std::string_view route) override {
    calls.push_back(fmt::format("open{} {}", carried ? " carried" : "", route));
    if (route == "/refused") return std::unexpected(TurnError::of(TurnError::Kind::Work, 0, 0, "no such route"));
    return {};
  }
  bool fresh_launch() override { return false; }
  std::string scene_name() override { return "main"; }
  std::optional<std::string> effective_locale() override { return std::nullopt; }
  bool environment_has_place() override { return false; }
  std::string own_locale() override { return "en"; }
};

struct Sound : DeviceLink {
  std::uint8_t availability() override { return 1; }
  void write_sound_ops(std::vector<std::string>& ops, bool, std::uint8_t) override { ops.push_back(R"({"op":"sound"})"); }
  std::vector<MidiOp> take_midi_ops() override { return {}; }
};

TEST_F(BootSteps, TheRouterOpensAndTheFirstReplyCarriesTheDeviceOperations) {
  Router router;
  Sound sound;
  auto with_router = [&] {
    BootInputs in = inputs();
    in.launch_host = &router;
    in.launch_slots.plain_slots = {0};
    in.launch_slots.names = {"router"};
    in.device_link = &sound;
    in.device_facts.uses_midi = true;
    return in;
  };
  auto first = boot_into(slot, with_router());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->reply,
            R"({"ops":[{"op":"language","lang":"en","dir":"ltr"},{"op":"sound"},{"op":"midi","boot":true,"ops":[]}]})");
  ASSERT_TRUE(boot_into(slot, with_router()));
  EXPECT_EQ(router.calls, (std::vector<std::string>{"open /", "open carried /"}));
  slot.route_primary = "/refused";
  EXPECT_EQ(boot_into(slot, with_router()).error(), R"(boot: Runner("no such route"))");
}

}  // namespace
}  // namespace runner
