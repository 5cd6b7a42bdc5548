#include "vorn/context/host_defaults.h"

#include <gtest/gtest.h>

#include <map>

namespace vorn {
namespace {

EnvReader env_of(std::map<std::string, std::string> values) {
  return [values](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(HostDefaults, SharedAgentCellsWithoutAnAgent) {
  auto a = host_defaults(StartKind::Automation, env_of({}), "app");
  auto b = host_defaults(StartKind::Automation, env_of({}), "app");
  EXPECT_EQ(a.agent_hub, b.agent_hub);
  EXPECT_EQ(a.agent_queue, b.agent_queue);
  EXPECT_FALSE(a.agent_mode);
  EXPECT_TRUE(a.first_flag->load());
  EXPECT_FALSE(a.second_flag->load());
  EXPECT_EQ(a.mode, "off");
  EXPECT_EQ(a.app_identifier, "app");
}

TEST(HostDefaults, PrivateAgentCellsUnderAnAgent) {
  auto a = host_defaults(StartKind::Automation, env_of({{"LORAM_AGENT", ""}}), "app");
  auto b = host_defaults(StartKind::Automation, env_of({{"LORAM_AGENT", ""}}), "app");
  EXPECT_NE(a.agent_hub, b.agent_hub);
  EXPECT_NE(a.agent_queue, b.agent_queue);
  EXPECT_FALSE(a.agent_mode);
  EXPECT_FALSE(host_defaults(StartKind::Automation, env_of({{"LORAM_AGENT", "true"}}), "app").agent_mode);
  EXPECT_TRUE(host_defaults(StartKind::Automation, env_of({{"LORAM_AGENT", "1"}}), "app").agent_mode);
  EXPECT_TRUE(host_defaults(StartKind::Development, env_of({{"LORAM_AGENT", "live"}}), "app").agent_mode);
  // A normal start shares the process's cells whatever the environment says.
  auto normal = host_defaults(StartKind::Normal, env_of({{"LORAM_AGENT", "1"}}), "app");
  EXPECT_FALSE(normal.agent_mode);
  EXPECT_EQ(normal.agent_hub, host_defaults(StartKind::Normal, env_of({}), "app").agent_hub);
}

TEST(HostDefaults, DefaultGrants) {
  auto d = host_defaults(StartKind::Normal, env_of({}), "app");
  EXPECT_EQ(d.grant_text.size(), 232u);
  EXPECT_FALSE(d.grant_text.ends_with("\n"));
  EXPECT_EQ(std::count(d.grant_text.begin(), d.grant_text.end(), '\n'), 7);
}

}  // namespace
}  // namespace vorn
