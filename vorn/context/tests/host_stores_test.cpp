#include "vorn/context/host_stores.h"

#include <gtest/gtest.h>

#include <map>

#include "vorn/context/platform_secret_store.h"

namespace vorn {
namespace {

EnvReader env_of(std::map<std::string, std::string> values) {
  return [values](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(HostStores, ANormalStartIgnoresTheSwitches) {
  auto env = env_of({{"LORAM_STORE", "memory"}, {"LORAM_AGENT", "1"}});
  EXPECT_EQ(development_switch(StartKind::Normal, "LORAM_STORE", env), std::nullopt);
  auto stores = choose_host_stores(StartKind::Normal, env, "app", std::string("/run"), std::string("/storage"));
  EXPECT_FALSE(stores.test_stores);
  auto kv = std::dynamic_pointer_cast<const FileStore>(stores.kv);
  ASSERT_TRUE(kv);
  EXPECT_EQ(kv->root(), "/storage/kv");
  EXPECT_TRUE(std::dynamic_pointer_cast<const PlatformSecretStore>(stores.secrets));
}

TEST(HostStores, DevelopmentAndAutomationStartsHonourThem) {
  auto memory = choose_host_stores(StartKind::Development, env_of({{"LORAM_STORE", "memory"}}), "app", std::nullopt,
                                   std::string("/storage"));
  EXPECT_TRUE(memory.test_stores);
  EXPECT_TRUE(std::dynamic_pointer_cast<const MemoryKvStore>(memory.kv));
  EXPECT_TRUE(std::dynamic_pointer_cast<const MemorySecretStore>(memory.secrets));
  auto agent = choose_host_stores(StartKind::Automation, env_of({{"LORAM_AGENT", "1"}}), "app", std::string("/run"),
                                  std::nullopt);
  EXPECT_TRUE(agent.test_stores);
  EXPECT_EQ(std::dynamic_pointer_cast<const FileStore>(agent.kv)->root(), "/run/kv");
  auto real = choose_host_stores(StartKind::Automation, env_of({{"LORAM_AGENT", "1"}, {"LORAM_STORE", "real"}}), "app",
                                 std::string("/run"), std::string("/storage"));
  EXPECT_FALSE(real.test_stores);
}

}  // namespace
}  // namespace vorn
