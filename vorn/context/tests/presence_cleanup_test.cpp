#include "vorn/context/presence_cleanup.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace vorn {
namespace {

EnvReader env_of(std::map<std::string, std::string> values) {
  return [values](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

struct Presence : ::testing::Test {
  MemoryKvStore kv;
  grants::GrantTable grants = *grants::parse_grants(
      "storage.kv loram.presence\nstorage.kv loram.presence.items\nstorage.kv loram.presence.agent");
  std::vector<std::string> removed;
  std::set<std::string> stuck;  // secret items whose removal fails
  PresenceItemRemover remover = [this](std::string_view key) {
    removed.emplace_back(key);
    return !stuck.contains(std::string(key));
  };
  void SetUp() override {
    for (auto [scope, key] : std::vector<std::pair<const char*, const char*>>{{"loram.presence.items", "a#1"},
                                                                              {"loram.presence.items", "b#2"},
                                                                              {"loram.presence.items", "c"},
                                                                              {"loram.presence", "a"},
                                                                              {"loram.presence", "b"},
                                                                              {"loram.presence", "c"},
                                                                              {"loram.presence.agent", "x"}})
      ASSERT_TRUE(kv.write(scope, key, "v"));
  }
  std::vector<std::string> keys(std::string_view scope) { return *kv.list(scope); }
};

TEST_F(Presence, ItemsWhoseSecretIsGoneAreRemovedAndTheirValuesPruned) {
  stuck = {"b#2", "c"};
  clean_presence(StartKind::Normal, env_of({}), grants, &kv, remover);
  EXPECT_EQ(removed, (std::vector<std::string>{"a#1", "b#2", "c"}));
  EXPECT_EQ(keys("loram.presence.items"), (std::vector<std::string>{"b#2", "c"}));
  // "b" stays for the item that stays; an item key without "#" keeps nothing.
  EXPECT_EQ(keys("loram.presence"), (std::vector<std::string>{"b"}));
  EXPECT_EQ(keys("loram.presence.agent"), (std::vector<std::string>{"x"}));
}

TEST_F(Presence, AnAgentRunWithAMemoryStoreEmptiesTheStores) {
  clean_presence(StartKind::Automation, env_of({{"LORAM_AGENT", "1"}}), grants, &kv, remover);
  EXPECT_TRUE(removed.empty());
  EXPECT_TRUE(keys("loram.presence.items").empty());
  EXPECT_TRUE(keys("loram.presence").empty());
  EXPECT_TRUE(keys("loram.presence.agent").empty());
}

TEST_F(Presence, ANormalStartIgnoresTheAgentSwitch) {
  clean_presence(StartKind::Normal, env_of({{"LORAM_AGENT", "1"}}), grants, &kv, remover);
  EXPECT_EQ(removed.size(), 3u);
  EXPECT_EQ(keys("loram.presence.agent"), (std::vector<std::string>{"x"}));
}

TEST_F(Presence, UngrantedStoresAreSkipped) {
  auto none = *grants::parse_grants("storage.kv loram.presence");
  clean_presence(StartKind::Normal, env_of({}), none, &kv, remover);
  EXPECT_TRUE(removed.empty());
  EXPECT_TRUE(keys("loram.presence").empty());  // no item stays, so no value is kept
  clean_presence(StartKind::Normal, env_of({}), grants, nullptr, remover);
}

}  // namespace
}  // namespace vorn
