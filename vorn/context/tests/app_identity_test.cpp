#include "vorn/context/app_identity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace vorn {
namespace {

EnvReader env_of(std::map<std::string, std::string> values) {
  return [values](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

EnvReader no_env() { return env_of({}); }

BundleInfo group_bundle(std::string app, std::string group, std::optional<std::string> root, bool widgets,
                        std::atomic<int>* lookups = nullptr) {
  BundleInfo b;
  b.app_identifier = std::move(app);
  b.app_group = std::move(group);
  b.widget_kinds = widgets;
  b.container_path = [root, lookups](std::string_view) {
    if (lookups) ++*lookups;
    return root;
  };
  return b;
}

BundleInfo watch_bundle(std::optional<std::string> app) {
  BundleInfo b;
  b.watch_app = true;
  b.bundle_identifier = std::string("com.example.watch");
  b.app_identifier = std::move(app);
  return b;
}

TEST(AppIdentity, AWatchAppTakesOnlyItsOwnIdentifier) {
  EXPECT_EQ(AppIdentity(StartKind::Normal, no_env(), watch_bundle(std::nullopt)).app_identifier(), std::nullopt);
  EXPECT_EQ(AppIdentity(StartKind::Normal, no_env(), watch_bundle("com.example.app")).app_identifier(),
            "com.example.app");
}

TEST(AppIdentity, AnApplicationTakesItsBundleIdentifierOnly) {
  BundleInfo b;
  b.package_type = "APPL";
  b.bundle_identifier = "";
  b.app_identifier = "com.example.fallback";
  EXPECT_EQ(AppIdentity(StartKind::Normal, no_env(), b).app_identifier(), std::nullopt);
  b.bundle_identifier = "com.example.bundle";
  EXPECT_EQ(AppIdentity(StartKind::Normal, no_env(), b).app_identifier(), "com.example.bundle");
  b.package_type = "APPLX";
  EXPECT_EQ(AppIdentity(StartKind::Normal, no_env(), b).app_identifier(), "com.example.fallback");
  b.package_type = std::nullopt;
  b.app_identifier = std::string("\xff", 1);
  EXPECT_EQ(AppIdentity(StartKind::Normal, no_env(), b).app_identifier(), std::nullopt);
}

TEST(AppIdentity, IdentityOrName) {
  BundleInfo b;
  b.app_identifier = "com.example.app";
  AppIdentity with(StartKind::Normal, no_env(), b);
  EXPECT_EQ(with.identity_or_name(""), "");
  EXPECT_EQ(with.identity_or_name("notes"), "com.example.app");
  AppIdentity without(StartKind::Normal, no_env(), main_bundle_info());
  EXPECT_EQ(without.identity_or_name("notes"), "notes");
}

TEST(AppIdentity, StoreMode) {
  auto mode = [](std::map<std::string, std::string> env) {
    return AppIdentity(StartKind::Automation, env_of(std::move(env)), std::nullopt).store_is_memory();
  };
  EXPECT_FALSE(mode({}));
  EXPECT_TRUE(mode({{"LORAM_STORE", "memory"}}));
  EXPECT_FALSE(mode({{"LORAM_STORE", "Memory"}}));
  EXPECT_TRUE(mode({{"LORAM_AGENT", "1"}}));
  EXPECT_TRUE(mode({{"LORAM_AGENT", ""}, {"LORAM_STORE", "other"}}));
  EXPECT_FALSE(mode({{"LORAM_AGENT", "1"}, {"LORAM_STORE", "real"}}));
  EXPECT_TRUE(mode({{"LORAM_AGENT", "1"}, {"LORAM_STORE", std::string("re\xff", 3)}}));
  // A normal start reads none of the switches.
  AppIdentity normal(StartKind::Normal, env_of({{"LORAM_STORE", "memory"}, {"LORAM_AGENT", "1"}}), std::nullopt);
  EXPECT_FALSE(normal.store_is_memory());
}

TEST(AppIdentity, EnvironmentGroupOnlyInDevelopmentOrAutomationStarts) {
  auto env = env_of({{"LORAM_APP_GROUP_APP", "notes"}, {"LORAM_APP_GROUP_ROOT", "/groups/x"}});
  EXPECT_EQ(AppIdentity(StartKind::Development, env, std::nullopt).app_group_root("notes"),
            (AppGroup{"/groups/x", "notes"}));
  EXPECT_EQ(AppIdentity(StartKind::Normal, env, std::nullopt).app_group_root("notes"), std::nullopt);
  EXPECT_EQ(AppIdentity(StartKind::Development, env, std::nullopt).app_group_root(""), std::nullopt);
}

TEST(AppIdentity, EnvironmentGroupMatchesNameOrIdentity) {
  BundleInfo b = group_bundle("com.example.notes", "group.example", std::string("/container"), true);
  auto env = env_of({{"LORAM_APP_GROUP_APP", "com.example.notes"}, {"LORAM_APP_GROUP_ROOT", "/groups/x"}});
  AppIdentity id(StartKind::Development, env, b);
  EXPECT_EQ(id.app_group_root("notes"), (AppGroup{"/groups/x", "com.example.notes"}));
  // Another app's identity: no group, and the bundle is not consulted.
  AppIdentity other(StartKind::Development,
                    env_of({{"LORAM_APP_GROUP_APP", "com.example.other"}, {"LORAM_APP_GROUP_ROOT", "/groups/x"}}), b);
  EXPECT_EQ(other.app_group_root("notes"), std::nullopt);
  // A relative or missing root: no group.
  AppIdentity relative(StartKind::Development,
                       env_of({{"LORAM_APP_GROUP_APP", "notes"}, {"LORAM_APP_GROUP_ROOT", "groups/x"}}), std::nullopt);
  EXPECT_EQ(relative.app_group_root("notes"), std::nullopt);
  AppIdentity unset(StartKind::Development, env_of({{"LORAM_APP_GROUP_APP", "notes"}}), std::nullopt);
  EXPECT_EQ(unset.app_group_root("notes"), std::nullopt);
}

TEST(AppIdentity, BundleGroup) {
  BundleInfo b = group_bundle("com.example.notes", "group.example", std::string("/container"), true);
  b.package_type = std::string("APPL");
  b.bundle_identifier = std::string("com.example.main");
  AppIdentity id(StartKind::Normal, no_env(), b);
  EXPECT_EQ(id.bundle_app_group(), (BundleAppGroup{"/container", "com.example.notes", true}));
  // The group's app matches by name when the identity differs.
  EXPECT_EQ(id.app_group_root("com.example.notes"), (AppGroup{"/container", "com.example.notes"}));
  EXPECT_EQ(id.app_group_root("other"), std::nullopt);
  EXPECT_EQ(id.preferences_domain("com.example.notes"), std::nullopt);
  AppIdentity none(StartKind::Normal, no_env(), std::nullopt);
  EXPECT_EQ(none.preferences_domain("notes"), "notes");
  AppIdentity memory(StartKind::Development, env_of({{"LORAM_STORE", "memory"}}), std::nullopt);
  EXPECT_EQ(memory.preferences_domain("notes"), std::nullopt);
}

TEST(AppIdentity, AMissingContainerStaysMissing) {
  std::atomic<int> lookups{0};
  BundleInfo b = group_bundle("com.example.notes", "group.example", std::nullopt, true, &lookups);
  AppIdentity id(StartKind::Normal, no_env(), b);
  EXPECT_EQ(id.bundle_app_group(), std::nullopt);
  EXPECT_EQ(id.bundle_app_group(), std::nullopt);
  EXPECT_EQ(id.app_group_root("com.example.notes"), std::nullopt);
  EXPECT_EQ(lookups.load(), 1);
  BundleInfo relative = group_bundle("a", "g", std::string("container"), false);
  EXPECT_EQ(AppIdentity(StartKind::Normal, no_env(), relative).bundle_app_group(), std::nullopt);
  BundleInfo no_group = group_bundle("a", "", std::string("/c"), false);
  EXPECT_EQ(AppIdentity(StartKind::Normal, no_env(), no_group).bundle_app_group(), std::nullopt);
}

TEST(AppIdentity, BundleGroupComputedOnceAcrossThreads) {
  std::atomic<int> lookups{0};
  AppIdentity id(StartKind::Normal, no_env(), group_bundle("a", "g", std::string("/c"), true, &lookups));
  (void)id.bundle_app_group();
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] { EXPECT_EQ(id.bundle_app_group()->root, "/c"); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(lookups.load(), 1);
}

TEST(AppIdentity, WidgetNotices) {
  BundleInfo b = group_bundle("com.example.notes", "group.example", std::string("/container"), true);
  std::vector<AppGroup> sent;
  auto send = [&](AppGroup g) { sent.push_back(std::move(g)); };
  AppIdentity bundle_writer(StartKind::Normal, no_env(), b);
  bundle_writer.notify_widget_store("com.example.notes", send);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (AppGroup{"/container", "com.example.notes"}));
  // A bundle without widget kinds posts nothing.
  b.widget_kinds = false;
  AppIdentity(StartKind::Normal, no_env(), b).notify_widget_store("com.example.notes", send);
  EXPECT_EQ(sent.size(), 1u);
  b.widget_kinds = true;
  // Another identity named as the writer: no notice, widget kinds or not.
  AppIdentity other_writer(StartKind::Development, env_of({{"LORAM_WIDGET_WRITER", "com.example.other"}}), b);
  other_writer.notify_widget_store("com.example.notes", send);
  EXPECT_EQ(sent.size(), 1u);
  // A normal start ignores the writer switch and keeps the bundle's answer.
  AppIdentity(StartKind::Normal, env_of({{"LORAM_WIDGET_WRITER", "com.example.other"}}), b)
      .notify_widget_store("com.example.notes", send);
  EXPECT_EQ(sent.size(), 2u);
  // An environment group has no writer unless one is named.
  auto env_group = std::map<std::string, std::string>{{"LORAM_APP_GROUP_APP", "notes"},
                                                      {"LORAM_APP_GROUP_ROOT", "/groups/x"}};
  AppIdentity(StartKind::Automation, env_of(env_group), b).notify_widget_store("notes", send);
  EXPECT_EQ(sent.size(), 2u);
  env_group["LORAM_WIDGET_WRITER"] = "notes";
  AppIdentity(StartKind::Automation, env_of(env_group), b).notify_widget_store("notes", send);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2], (AppGroup{"/groups/x", "notes"}));
  // No group at all: nothing.
  AppIdentity(StartKind::Normal, no_env(), std::nullopt).notify_widget_store("notes", send);
  EXPECT_EQ(sent.size(), 3u);
}

TEST(BuildManifest, CheckedBytes) {
  EXPECT_FALSE(check_manifest_bytes(std::nullopt).text);
  EXPECT_NE(check_manifest_bytes(std::nullopt).error.find("compat.json"), std::string::npos);
  auto bad = check_manifest_bytes(std::string_view("{\"id\":\"\xc3\"}"));
  EXPECT_FALSE(bad.text);
  EXPECT_EQ(bad.error, "the linked compat.json is UTF-8");
  auto good = check_manifest_bytes(std::string_view("{\"id\":\"x\"}"));
  ASSERT_TRUE(good.text);
  EXPECT_EQ(*good.text, "{\"id\":\"x\"}");
}

TEST(BuildManifest, AProgramWithoutOneStops) {
  EXPECT_DEATH((void)build_manifest(), "compat.json");
}

TEST(BuildManifest, AnalysisArtifactsAreRefused) {
  EXPECT_EQ(manifest_launch_refusal(R"({"id":"a","embedded":{"analysis":false}})"), "");
  EXPECT_EQ(manifest_launch_refusal(R"({"id":"a","embedded":{"analysis":"true"}})"), "");
  EXPECT_EQ(manifest_launch_refusal(R"({"id":"a","embedded":{"analysis":true}})"),
            "this is a compatibility analysis artifact; publish and rebake before launch");
  EXPECT_NE(manifest_launch_refusal("[1]"), "");
}

}  // namespace
}  // namespace vorn
