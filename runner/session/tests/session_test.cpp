#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "plan/plan.h"
#include "plan/testing/builder.h"
#include "runner/session/environment_values.h"
#include "runner/session/helpers.h"
#include "runner/session/launch.h"
#include "runner/session/place.h"

namespace runner {
namespace {

TEST(PageFacts, ReadByExactName) {
  PageFacts facts;
  facts.has_focus = true;
  facts.restores = 3;
  facts.hidden = true;
  EXPECT_EQ(page_fact(facts, "HasFocus"), std::nullopt);
  EXPECT_TRUE(page_fact(facts, "hasFocus")->as_bool());
  EXPECT_FALSE(page_fact(facts, "onLine")->as_bool());
  EXPECT_EQ(page_fact(facts, "restores")->as_number(), 3);
  EXPECT_EQ(page_fact(facts, "navigationType")->as_text(), "");
  facts.navigation_type = 3;
  EXPECT_EQ(page_fact(facts, "navigationType")->as_text(), "back_forward");
  EXPECT_EQ(page_fact(facts, "visibilityState")->as_text(), "hidden");
  EXPECT_EQ(page_fact(facts, "nothing"), std::nullopt);
}

TEST(Places, AreCheckedRuleByRule) {
  auto place = [](std::string locale, std::string zone, double seed, std::optional<std::string> format = {}) {
    return Place{std::move(locale), std::move(zone), std::move(format), seed};
  };
  EXPECT_TRUE(check_place(place("en-US", "America/New_York", 42)));
  EXPECT_TRUE(check_place(place("en-US", "Etc/GMT+5", 0)));
  EXPECT_TRUE(check_place(place("en-US", "UTC", -0.0, "")));
  EXPECT_TRUE(check_place(place("en-US", "UTC", 4294967295.0, "de-DE")));
  EXPECT_FALSE(check_place(place("en-US", "UTC", 4294967296.0)));
  EXPECT_FALSE(check_place(place("en-US", "UTC", 1.5)));
  EXPECT_FALSE(check_place(place("en-US", "UTC", -1)));
  EXPECT_FALSE(check_place(place("en-US", "UTC", NAN)));
  EXPECT_FALSE(check_place(place("en_US", "UTC", 1)));
  EXPECT_FALSE(check_place(place("", "UTC", 1)));
  EXPECT_FALSE(check_place(place("en-US", "UTC", 1, "de_DE")));
  EXPECT_FALSE(check_place(place("en-US", std::string(65, 'A'), 1)));
  // Zone names come from the system's list only: never a path.
  for (const char* zone : {"/etc/passwd", "/usr/share/zoneinfo/UTC", "Not/AZone", "America/../../etc", ""})
    EXPECT_FALSE(check_place(place("en-US", zone, 1))) << zone;
}

TEST(LaunchContext, DefaultsOutsideABoot) {
  reset_launch_context();
  EXPECT_EQ(launch_name(), "main");
  EXPECT_EQ(launch_clock_pair(), (std::pair{0.0, 0.0}));
  EXPECT_EQ(launch_locale(), std::nullopt);
  EXPECT_EQ(launch_mode(), 2);
  LaunchContext c;
  c.name = "second";
  c.clock_pair = std::pair{1.0, 2.0};
  install_launch_context(c);
  EXPECT_EQ(launch_name(), "second");
  EXPECT_EQ(launch_clock_pair(), (std::pair{1.0, 2.0}));
  reset_launch_context();
}

class AgentSwitches : public ::testing::Test {
 protected:
  void TearDown() override {
    ::unsetenv("LORAM_AGENT");
    ::unsetenv("LORAM_AGENT_COLD_CALL");
    reset_launch_context();
  }
  void automation(bool on) {
    LaunchContext c;
    c.automation = AutomationStart{on};
    install_launch_context(c);
  }
  void env(const char* agent, const char* cold) {
    if (agent) ::setenv("LORAM_AGENT", agent, 1); else ::unsetenv("LORAM_AGENT");
    if (cold) ::setenv("LORAM_AGENT_COLD_CALL", cold, 1); else ::unsetenv("LORAM_AGENT_COLD_CALL");
  }
};

TEST_F(AgentSwitches, ReadTheEnvironmentOnlyForAnAutomationRun) {
  struct Row {
    const char* agent;
    const char* cold;
    AgentColdCall mode;
  };
  const Row rows[] = {
      {nullptr, nullptr, AgentColdCall::None}, {"true", "tool", AgentColdCall::None},
      {"1", "action", AgentColdCall::Action},  {"live", "tool", AgentColdCall::Tool},
      {"live", "1", AgentColdCall::Tool},      {"live", "Tool", AgentColdCall::None},
      {"live", nullptr, AgentColdCall::None},
  };
  automation(true);
  for (const Row& row : rows) {
    env(row.agent, row.cold);
    EXPECT_EQ(agent_cold_call_mode(), row.mode) << (row.agent ? row.agent : "-") << " " << (row.cold ? row.cold : "-");
  }
  env("live", "action");
  EXPECT_TRUE(is_agent_live());

  // A normal start ignores the switches, whatever the environment holds.
  if (!kDevelopmentBuild) {
    automation(false);
    EXPECT_EQ(agent_cold_call_mode(), AgentColdCall::None);
    EXPECT_FALSE(is_agent_live());
  }
}

TEST_F(AgentSwitches, OverrideAndDerivedSettings) {
  env(nullptr, nullptr);
  reset_launch_context();
  EXPECT_EQ(agent_cold_call_mode(), AgentColdCall::None);
  EXPECT_EQ(cold_call_settings(AgentColdCall::None), (std::array<std::uint8_t, 3>{16, 0, 4}));
  EXPECT_EQ(cold_call_settings(AgentColdCall::Tool), (std::array<std::uint8_t, 3>{4, 0, 2}));
  EXPECT_EQ(cold_call_settings(AgentColdCall::Action), (std::array<std::uint8_t, 3>{8, 1, 3}));

  plan::Plan plan;
  EXPECT_EQ(session_automation_profile(plan), (AutomationProfile{0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
  LaunchContext c;
  c.agent_cold_call_override = 1;
  c.profile_hook = std::make_shared<const ProfileHook>([](const plan::Plan&) {
    return AutomationProfile{7, 0, 1, 1, 9, 9, 5, 5, 5, 5, 5, 5, 5, 5, 9, 3};
  });
  install_launch_context(c);
  EXPECT_EQ(agent_cold_call_mode(), AgentColdCall::Action);
  EXPECT_EQ(session_automation_profile(plan), (AutomationProfile{7, 0, 1, 1, 2, 1, 5, 5, 5, 5, 5, 5, 5, 5, 0, 3}));
}

TEST(EnvironmentValues, AnswerOnlyReadableNamesAndRememberTheFirstAnswer) {
  std::map<std::string, std::string> fake{{"HOME", "/home/a"}, {"EMPTY", ""}, {"API_KEY", "secret"},
                                          {"BAD", "\xff"}, {"LORAM_X", "1"}};
  int reads = 0;
  EnvironmentValues values({"HOME", "EMPTY", "BAD", "LORAM_X", "home"}, [&](const std::string& name) {
    ++reads;
    auto it = fake.find(name);
    return it == fake.end() ? std::nullopt : std::optional<std::string>(it->second);
  });
  EXPECT_EQ(values.value("HOME"), "/home/a");
  fake["HOME"] = "/elsewhere";
  EXPECT_EQ(values.value("HOME"), "/home/a");
  EXPECT_EQ(values.value("EMPTY"), std::nullopt);
  EXPECT_EQ(values.value("BAD"), std::nullopt);
  EXPECT_EQ(reads, 3);
  // Not on the readable list, not an environment name, or a runtime name:
  // the environment is not read at all.
  for (const char* name : {"API_KEY", "home", "1A", "LORAM_X", ""})
    EXPECT_EQ(values.value(name), std::nullopt) << name;
  EXPECT_EQ(reads, 3);

  ::setenv("TMPDIR", "/tmp/orvanel-test", 1);
  EXPECT_EQ(env_value("TMPDIR"), "/tmp/orvanel-test");
  ::setenv("ORVANEL_TEST_SECRET", "s", 1);
  EXPECT_EQ(env_value("ORVANEL_TEST_SECRET"), std::nullopt);
}

TEST(Readers, DecorationsLinesAndPairs) {
  auto parsed = js_value::parse_json_text(R"([{"name":"u","start":-3.7,"end":5000000000},{"name":"b","start":1.9,"end":2}])");
  ASSERT_TRUE(parsed);
  auto decorations = read_decorations(*parsed->as_array());
  ASSERT_TRUE(decorations);
  EXPECT_EQ(*decorations, (std::vector<Decoration>{{"u", 0, 4294967295u}, {"b", 1, 2}}));
  auto bad_name = js_value::parse_json_text(R"([{"name":5,"start":0,"end":1}])");
  EXPECT_EQ(read_decorations(*bad_name->as_array()).error(), "decorations: name must be a string");
  auto bad_end = js_value::parse_json_text(R"([{"name":"u","start":0,"end":"1"}])");
  EXPECT_EQ(read_decorations(*bad_end->as_array()).error(), "decorations: end must be a finite offset");

  EXPECT_EQ(non_empty_lines("a\r\n\n  b  "), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(non_empty_lines(""), std::vector<std::string>{});

  auto pair = record_text_and_list(plan::record_value({plan::text_value("t"), plan::list_value({plan::Value::number(1)})}));
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->text, "t");
  EXPECT_EQ(pair->items.size(), 1u);
  EXPECT_FALSE(record_text_and_list(plan::record_value({plan::text_value("t")})));
}

TEST(Helpers, SlotErrorsDumpsAndArguments) {
  plan::testing::PlanBuilder b;
  std::uint32_t number = b.number_type();
  plan::Plan plan = b.build();
  EXPECT_EQ(runner_error_text(slot_value_error(plan, plan::Value::number(INFINITY), number, "count")),
            "NonFiniteValue { name: \"count\" }");
  RunnerError wrong = slot_value_error(plan, plan::text_value("x"), number, "count");
  EXPECT_EQ(wrong.kind(), RunnerError::Kind::SlotType);
  EXPECT_EQ(runner_error_text(wrong), "SlotType { slot: \"count\" }");

  EXPECT_EQ(hex_bytes(std::string("\x00\x0a\xff", 3)), "00 0a ff");
  EXPECT_EQ(hex_bytes(""), "");
  EXPECT_EQ(stored_bytes_text("pw", true), "secret");
  EXPECT_EQ(stored_bytes_text("pw", false), "70 77");

  std::vector<plan::Value> one{plan::Value::number(1)};
  EXPECT_FALSE(same_arguments(std::nullopt, one));
  EXPECT_FALSE(same_arguments(std::vector<plan::Value>{}, one));
  EXPECT_TRUE(same_arguments(std::vector<plan::Value>{}, std::vector<plan::Value>{}));
  EXPECT_TRUE(same_arguments(one, std::vector<plan::Value>{plan::Value::number(1)}));
  EXPECT_FALSE(same_arguments(one, std::vector<plan::Value>{plan::Value::number(2)}));
}

TEST(Helpers, AppLogTargetIsAddedOnce) {
  auto registry = std::make_shared<LogTargetRegistry>();
  int refreshes = 0;
  registry->refresh = [&] {
    // The registry's lock is free while the callback runs.
    std::unique_lock lock(registry->mutex, std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock());
    ++refreshes;
  };
  registry->entries.push_back({false, "filter"});
  enable_app_log_target(registry);
  enable_app_log_target(registry);
  ASSERT_EQ(registry->entries.size(), 2u);
  EXPECT_EQ(registry->entries[1].name, "orvanel");
  EXPECT_EQ(refreshes, 2);
  std::weak_ptr<LogTargetRegistry> gone;
  {
    auto temp = std::make_shared<LogTargetRegistry>();
    gone = temp;
  }
  enable_app_log_target(gone);  // left alone
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

TEST(PlatformClass, TheTableIsTotal) {
  EXPECT_EQ(platform_class(0), 4);
  EXPECT_EQ(platform_class(2), 3);
  EXPECT_EQ(platform_class(7), 2);
  EXPECT_EQ(platform_class(8), 1);
  for (int b = 9; b <= 255; ++b)
    EXPECT_EQ(platform_class(static_cast<std::uint8_t>(b)), 0) << b;
  std::uint8_t web = platform_class(6);
  EXPECT_FALSE(record_web_platform_class(5));  // set once, on first use
  EXPECT_EQ(platform_class(6), web);
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

TEST(SystemGrantLines, LeaveOutTheRuntimesOwnGrants) {
  EXPECT_EQ(system_grant_lines("  net.fetch\r\n\n"), "net.fetch");
  EXPECT_EQ(system_grant_lines("doc.keep\n"), "");
  EXPECT_EQ(system_grant_lines("net.fetch https://a.example\ndoc.keep\n fs.read app:/data \n"),
            "net.fetch https://a.example\nfs.read app:/data");
}

}  // namespace
}  // namespace runner
