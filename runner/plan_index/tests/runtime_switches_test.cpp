#include "runner/plan_index/runtime_switches.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/fault.h"

namespace runner {
namespace {

// Sets or clears an environment variable for one test and restores it.
class EnvOverride {
 public:
  EnvOverride(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvOverride() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(AgentPlatform, OverrideOnlyForALiveAgent) {
  struct Case {
    const char* agent;
    const char* platform;
    std::optional<Platform> expected;
    bool error;
  };
  const Case cases[] = {
      {nullptr, "ios", std::nullopt, false},
      {"true", "ios", std::nullopt, false},
      {"yes", "web", std::nullopt, false},
      {"1", "ios", Platform::Ios, false},
      {"live", "headless", Platform::Headless, false},
      {"1", "", std::nullopt, false},
      {"1", nullptr, std::nullopt, false},
      {"1", "MacOS", std::nullopt, true},
  };
  for (const Case& c : cases) {
    EnvOverride a("LORAM_AGENT", c.agent);
    EnvOverride p("LORAM_AGENT_PLATFORM", c.platform);
    auto r = agent_platform_override();
    if (c.error) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(),
                "LORAM_AGENT_PLATFORM: unknown platform \"MacOS\"; choose from android, ios, "
                "linux, macos, terminal, tvos, web, windows, watchos, headless");
    } else {
      ASSERT_TRUE(r.has_value()) << (c.agent ? c.agent : "unset");
      EXPECT_EQ(*r, c.expected);
    }
  }
  EnvOverride a("LORAM_AGENT", "1");
  EnvOverride p("LORAM_AGENT_PLATFORM", "a\"b\\c\n");
  EXPECT_EQ(agent_platform_override().error().substr(0, 50),
            "LORAM_AGENT_PLATFORM: unknown platform \"a\\\"b\\\\c\\n\"");
}

TEST(FailureCodes, WordsAreExact) {
  EXPECT_EQ(failure_code_from_word("timeout"), FailureCode::Timeout);
  EXPECT_EQ(failure_code_from_word("error"), FailureCode::Error);
  EXPECT_EQ(failure_code_from_word("Timeout"), std::nullopt);
  EXPECT_EQ(failure_code_from_word("time"), std::nullopt);
}

TEST(StreamOpen, OnlyHttpStreamsTakeIt) {
  const std::string m1 = "loramStreamOpen: only an HTTP event or byte stream takes loramStreamOpen";
  const std::string m2 =
      "loramStreamOpen reports an HTTP stream's response head on open: give loramStream too";
  auto req = [](std::string url, bool stream) {
    StreamOpenRequest r;
    r.url = std::move(url);
    r.stream_open = true;
    r.stream = stream;
    return r;
  };
  EXPECT_EQ(check_stream_open(req("HTTPS://x", true)), std::nullopt);
  EXPECT_EQ(check_stream_open(req("ws://x", true)), m1);
  EXPECT_EQ(check_stream_open(req("https://x", false)), m2);
  EXPECT_EQ(check_stream_open(req("loram-auth:", true)), m1);
  EXPECT_EQ(check_stream_open(req("relative/path", true)), std::nullopt);
  auto poll = req("https://x", true);
  poll.long_poll = true;
  EXPECT_EQ(check_stream_open(poll), m1);
  auto plain = req("ws://x", false);
  plain.stream_open = false;
  EXPECT_EQ(check_stream_open(plain), std::nullopt);
  EXPECT_EQ(url_scheme_prefix("a+b-c.d:rest"), "a+b-c.d");
  EXPECT_EQ(url_scheme_prefix("1abc:x"), std::nullopt);
  EXPECT_EQ(url_scheme_prefix(":x"), std::nullopt);
}

TEST(PortalMembers, SortedByRank) {
  std::vector<std::uint32_t> members{10, 20, 30};
  sort_portal_members(members, {{10, 3}, {20, 1}, {30, 2}});
  EXPECT_EQ(members, (std::vector<std::uint32_t>{20, 30, 10}));
  std::vector<std::uint32_t> missing{1, 2};
  EXPECT_THROW(sort_portal_members(missing, {{1, 0}}), base::InternalFault);
}

}  // namespace
}  // namespace runner
