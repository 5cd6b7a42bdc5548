#include "runner/driver/small_pieces.h"

#include <cmath>
#include <map>

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(LoopbackGrants, OnlyTheWordFollowedByASpace) {
  auto state = loopback_callback_state(
      "auth.callback one\r\n  auth.callback   two  \nauth.callbacks three\nauth.callback\nother line");
  EXPECT_EQ(state.grants, (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(loopback_callback_state("").grants.empty());
}

std::map<std::string, std::string> env;
std::optional<std::string> read_env(const char* name) {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

TEST(AgentPlatform, OverrideOnlyForAnAutomationStartWithTheAgentOn) {
  struct Case {
    const char* agent;  // null: unset
    const char* platform;
    bool automation;
    Platform effective;
  };
  const Case cases[] = {
      {"live", "web", true, Platform::Web},
      {"1", "headless", true, Platform::Headless},
      {"live", "", true, Platform::Macos},
      {nullptr, "web", true, Platform::Macos},
      {"yes", "web", true, Platform::Macos},
      {"live", "web", false, Platform::Macos},
      {"live", "beos", false, Platform::Macos},
  };
  for (const auto& c : cases) {
    env.clear();
    if (c.agent) env["LORAM_AGENT"] = c.agent;
    env["LORAM_AGENT_PLATFORM"] = c.platform;
    auto pair = current_platform(Platform::Macos, {c.automation}, read_env);
    ASSERT_TRUE(pair) << c.platform;
    EXPECT_EQ(pair->host, Platform::Macos);
    EXPECT_EQ(pair->effective, c.effective) << c.platform;
  }
  env = {{"LORAM_AGENT", "live"}, {"LORAM_AGENT_PLATFORM", "beos"}};
  EXPECT_EQ(current_platform(Platform::Macos, {true}, read_env).error(),
            "LORAM_AGENT_PLATFORM: unknown platform beos; choose from android, ios, linux, macos, "
            "terminal, tvos, web, windows, watchos, headless");
  for (std::uint8_t i = 0; i < 10; ++i)
    EXPECT_EQ(platform_named(platform_name(static_cast<Platform>(i))), static_cast<Platform>(i));

  // The thread's agent platform wins over the switches (even a bad one) for
  // an automation start, counts for nothing otherwise, and goes when its
  // scope ends.
  EXPECT_FALSE(thread_agent_platform());
  {
    ThreadAgentPlatform tv(Platform::Tvos);
    EXPECT_EQ(current_platform(Platform::Macos, {true}, read_env)->effective, Platform::Tvos);
    EXPECT_EQ(current_platform(Platform::Macos, {false}, read_env)->effective, Platform::Macos);
    {
      ThreadAgentPlatform none(std::nullopt);
      EXPECT_FALSE(current_platform(Platform::Macos, {true}, read_env));
    }
    EXPECT_EQ(thread_agent_platform(), Platform::Tvos);
  }
  EXPECT_FALSE(thread_agent_platform());
}

TEST(ImageEncoding, TypeAndQuality) {
  auto jpeg = image_encoding("Image/JPEG", true, 1.2);
  EXPECT_EQ(jpeg.media_type, "image/jpeg");
  EXPECT_EQ(jpeg.quality, 1.2);
  EXPECT_FALSE(jpeg.quality_applies);
  EXPECT_EQ(image_encoding("", true, 0).media_type, "image/png");
  EXPECT_TRUE(image_encoding("", true, 0).quality_applies);
  EXPECT_FALSE(image_encoding("", false, 0.5).quality_applies);
  EXPECT_FALSE(image_encoding("", true, NAN).quality_applies);
}

TEST(SurfaceCapture, AGetWithTheTargetAndFormatAndNothingElse) {
  Request capture = new_surface_capture_request("main", "app:/shots/a.jpg", "Image/JPEG", 0.8);
  EXPECT_EQ(capture.method, "GET");
  ASSERT_TRUE(capture.surface);
  EXPECT_EQ(*capture.surface, (SurfaceWork{SurfaceWork::Kind::Capture, "main", "app:/shots/a.jpg",
                                           CaptureFormat{"image/jpeg", 0.8}}));
  EXPECT_TRUE(capture.url.empty());
  EXPECT_TRUE(capture.headers.empty());
  EXPECT_TRUE(capture.body.empty());
  EXPECT_FALSE(capture.storage || capture.continuation || capture.long_poll || capture.timeout_ms ||
               capture.body_from || capture.body_to);

  struct Case {
    const char* type;
    std::optional<double> quality;
    CaptureFormat format;
  };
  const Case cases[] = {
      {"", std::nullopt, {"image/png", std::nullopt}},
      {"", 0.0, {"image/png", 0.0}},
      {"image/webp", 1.0, {"image/webp", 1.0}},
      {"image/webp", 1.01, {"image/webp", std::nullopt}},
      {"image/webp", -0.1, {"image/webp", std::nullopt}},
      {"image/webp", NAN, {"image/webp", std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(capture_format(c.type, c.quality), c.format) << c.type;
}

TEST(HoldRules, SnapshotListsTheHoldsInOrderWithTheirIds) {
  auto table = parse_fault_text(
      "https://a.example/\t-\t-\t0\t1\t{\"hold\":true}\n"
      "https://b.example/\n"
      "https://c.example/\t-\t-\t0\t1\t{\"hold\":true}\t0\tpost\n");
  ASSERT_TRUE(table);
  std::vector<FaultRule> holds;
  {
    std::lock_guard guard(table->rules->lock);
    for (const FaultRule& r : table->rules->rules)
      if (r.family == RuleFamily::Hold) holds.push_back(r);
  }
  ASSERT_EQ(holds.size(), 2u);
  const HoldSnapshot snapshot = snapshot_hold_registry(*table);
  EXPECT_EQ(snapshot.count, 2u);
  EXPECT_EQ(snapshot.text, write_fault_text(holds));
  EXPECT_EQ(snapshot.text.find("b.example"), std::string::npos);
  EXPECT_EQ(snapshot.handles, (std::vector<std::uint64_t>{holds[0].rule_id, holds[1].rule_id}));

  auto plain = parse_fault_text("https://b.example/");
  ASSERT_TRUE(plain);
  const HoldSnapshot none = snapshot_hold_registry(*plain);
  EXPECT_EQ(none.count, 0u);
  EXPECT_TRUE(none.text.empty());
  EXPECT_TRUE(none.handles.empty());
}

TEST(HoldRules, BestMatchOrNothing) {
  auto table = parse_fault_text(
      "https://a.example/\t-\t-\t0\t1\t{\"hold\":true}\n"
      "https://a.example/slow\t-\t-\t0\t1\t{\"hold\":true}\t0\tpost\n");
  ASSERT_TRUE(table);
  auto rule = find_hold_rule(*table, "https://a.example/slow/x", "POST");
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->prefix, "https://a.example/slow");
  EXPECT_EQ(rule->method, "POST");
  EXPECT_EQ(find_hold_rule(*table, "https://a.example/slow/x", "GET")->prefix, "https://a.example/");
  EXPECT_FALSE(find_hold_rule(*table, "https://b.example/", "GET"));
  count_hold_hit(*table, rule->prefix, rule->method);
  std::lock_guard guard(table->rules->lock);
  EXPECT_EQ(table->rules->rules[1].hits, 1u);
  EXPECT_EQ(table->rules->rules[0].hits, 0u);
}

}  // namespace
}  // namespace runner
