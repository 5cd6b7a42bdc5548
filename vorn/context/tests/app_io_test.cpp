#include "vorn/context/app_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "grants/checks.h"
#include "vorn/context/platform_secret_store.h"
#include "vorn/context/store_seed.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

EnvReader env_of(std::map<std::string, std::string> values) {
  return [values](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

IoServices stub_services() {
  IoServices s;
  s.kv = std::make_shared<MemoryKvStore>();
  s.secrets = std::make_shared<UnavailableSecretStore>("stub");
  return s;
}

AppIoOptions options(StartKind start, std::map<std::string, std::string> env) {
  AppIoOptions o;
  o.start = start;
  o.env = env_of(std::move(env));
  o.home = "/home/someone";
  o.defaults = stub_services();
  return o;
}

BundleInfo group_bundle(std::string app) {
  BundleInfo b;
  b.app_identifier = std::move(app);
  b.app_group = std::string("group.example");
  b.container_path = [](std::string_view) { return std::optional<std::string>("/groups/example"); };
  return b;
}

TEST(AppIo, EffectiveGrantText) {
  EXPECT_EQ(effective_grant_text(""),
            "storage.kv loram.kept\nstorage.kv loram.state\nstorage.kv loram.watch\nstorage.kv loram.presence\n"
            "storage.kv loram.presence.agent\nstorage.kv loram.presence.items");
  EXPECT_EQ(effective_grant_text("  env.read HOME \r\n\n").substr(0, 14), "env.read HOME\n");
}

TEST(AppIo, PersistentStoreOutsideAGroupUsesTheDefaults) {
  auto env = std::map<std::string, std::string>{};
  AppIdentity id(StartKind::Normal, env_of(env), std::nullopt);
  auto o = options(StartKind::Normal, env);
  auto context = app_io_context(id, "notes", "", o);
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->kv, o.defaults->kv);
  EXPECT_EQ(context->secrets, o.defaults->secrets);
  // The host's scopes are granted even for empty grant text.
  EXPECT_TRUE(grants::grants_admit(*context->grants,
                                   grants::GrantRequest::named(grants::RequestKind::StorageKv, "loram.kept")));
  EXPECT_TRUE(grants::grants_admit(*context->grants,
                                   grants::GrantRequest::named(grants::RequestKind::StorageKv, "loram.presence.items")));
  EXPECT_FALSE(grants::grants_admit(*context->grants,
                                    grants::GrantRequest::named(grants::RequestKind::StorageKv, "other")));
}

TEST(AppIo, PersistentStoreInAGroup) {
  AppIdentity id(StartKind::Normal, env_of({}), group_bundle("com.example.notes"));
  auto context = app_io_context(id, "com.example.notes", "", options(StartKind::Normal, {}));
  ASSERT_TRUE(context);
  auto kv = std::dynamic_pointer_cast<const FileStore>(context->kv);
  ASSERT_TRUE(kv);
  EXPECT_EQ(kv->root(), "/groups/example/kv");
  auto secrets = std::dynamic_pointer_cast<const PlatformSecretStore>(context->secrets);
  ASSERT_TRUE(secrets);
  EXPECT_EQ(secrets->service(), "com.example.notes");

  AppIdentity nul(StartKind::Normal, env_of({}), group_bundle(std::string("com.a\0b", 7)));
  auto nul_context = app_io_context(nul, std::string("com.a\0b", 7), "", options(StartKind::Normal, {}));
  ASSERT_TRUE(nul_context);
  EXPECT_EQ(std::dynamic_pointer_cast<const PlatformSecretStore>(nul_context->secrets)->service(), "vorn2");
}

TEST(AppIo, MemoryStoreOverridesTheGroup) {
  auto env = std::map<std::string, std::string>{{"LORAM_STORE", "memory"}};
  AppIdentity id(StartKind::Development, env_of(env), group_bundle("com.example.notes"));
  auto context = app_io_context(id, "com.example.notes", "", options(StartKind::Development, env));
  ASSERT_TRUE(context);
  EXPECT_TRUE(std::dynamic_pointer_cast<const MemoryKvStore>(context->kv));
  EXPECT_TRUE(std::dynamic_pointer_cast<const MemorySecretStore>(context->secrets));
}

TEST(AppIo, AnAgentScratchStoreHoldsItsSeededSecretsInMemory) {
  auto env = std::map<std::string, std::string>{{"LORAM_AGENT", "1"},
                                                {"LORAM_AGENT_STORAGE", "run1"},
                                                {"XDG_CACHE_HOME", "/cache"},
                                                {"LORAM_STORE", "memory"},
                                                {"LORAM_AGENT_STORED", R"([["#secret.token","s1"]])"}};
  AppIdentity id(StartKind::Automation, env_of(env), std::nullopt);
  auto root = agent_group_store_root(StartKind::Automation, env_of(env), id, "notes", std::string("/home/someone"));
  ASSERT_EQ(root, "/cache/loram/notes/agent/run1");
  // Seeding writes no file for a secret, so a scratch root that does not exist will do.
  ASSERT_EQ(seed_agent_store(StartKind::Automation, env_of(env), *root, "secret.keep token", *root + "/kv"),
            std::nullopt);
  auto context = app_io_context(id, "notes", "secret.keep token", options(StartKind::Automation, env));
  ASSERT_TRUE(context);
  EXPECT_EQ(std::dynamic_pointer_cast<const FileStore>(context->kv)->root(), "/cache/loram/notes/agent/run1/kv");
  auto secrets = std::dynamic_pointer_cast<const MemorySecretStore>(context->secrets);
  ASSERT_TRUE(secrets);
  auto token = secrets->read("token");
  ASSERT_TRUE(token);
  EXPECT_EQ(*token, std::optional<std::string>("s1"));

  // With a group the scratch store sits in its container.
  AppIdentity grouped(StartKind::Automation, env_of(env), group_bundle("com.example.notes"));
  EXPECT_EQ(agent_group_store_root(StartKind::Automation, env_of(env), grouped, "com.example.notes",
                                   std::string("/home/someone")),
            "/groups/example/agent/run1");
  // A normal start has no scratch store.
  EXPECT_EQ(agent_group_store_root(StartKind::Normal, env_of(env), id, "notes", std::string("/home/someone")),
            std::nullopt);
}

TEST(AppIo, GrantsThatDoNotParse) {
  AppIdentity id(StartKind::Normal, env_of({}), std::nullopt);
  auto context = app_io_context(id, "notes", "storage.kv", options(StartKind::Normal, {}));
  ASSERT_FALSE(context);
  EXPECT_TRUE(context.error().starts_with("the app's grants did not parse: ")) << context.error();
}

TEST(AppIo, KeptSecretGrants) {
  auto list = kept_secret_grants(
      "secret.keep a user-presence\nsecret.keep a\nfs.read /x\nsecret.keep b biometry-current-set optional\n"
      "secret.keep c bogus-word\nsecret.keep\n");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].name, "a");
  ASSERT_TRUE(list[0].policy);
  EXPECT_EQ(list[0].policy->presence, "user-presence");
  EXPECT_EQ(list[1].policy, list[0].policy);
  EXPECT_EQ(list[2].name, "b");
  ASSERT_TRUE(list[2].policy);
  EXPECT_EQ(list[2].policy->presence, "biometry-current-set");
  EXPECT_TRUE(list[2].policy->optional);
  EXPECT_EQ(list[3].name, "c");
  EXPECT_FALSE(list[3].policy);
  EXPECT_TRUE(kept_secret_grants("").empty());
}

}  // namespace
}  // namespace vorn
