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
