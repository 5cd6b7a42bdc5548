#include "vorn/context/launch_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "vorn/tests/temp_dir.h"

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

LaunchSecrets choose(std::map<std::string, std::string> env, std::optional<std::string> home = "/home/u",
                     std::optional<BundleInfo> bundle = std::nullopt) {
  AppIdentity id(StartKind::Automation, env_of(env), std::move(bundle));
  return choose_launch_secrets(StartKind::Automation, env_of(env), id, "notes", std::string("/scratch"), "notes-bin",
                               home);
}

TEST(LaunchSecrets, MemoryOrReal) {
  EXPECT_TRUE(choose({{"LORAM_STORE", "memory"}}).memory);
  EXPECT_FALSE(choose({{"LORAM_STORE", "other"}}).memory);
  EXPECT_TRUE(choose({{"LORAM_AGENT", ""}}).memory);
  EXPECT_FALSE(choose({{"LORAM_AGENT", ""}, {"LORAM_STORE", "real"}}).memory);
  EXPECT_EQ(choose({{"LORAM_AGENT", ""}}).lease_folder, "/scratch/secret-leases");
  EXPECT_TRUE(choose({{"LORAM_STORE", std::string("memory\xff")}}).memory == false);
}

TEST(LaunchSecrets, LeaseFolders) {
  auto real = choose({});
  EXPECT_EQ(real.lease_folder, "/home/u/.local/share/loram/secret-leases");
  EXPECT_EQ(real.keychain_identity, "notes-bin");
  EXPECT_EQ(choose({}, std::nullopt).lease_folder, "/dev/null/loram-secret-leases");
  EXPECT_EQ(choose({}, std::string("relative")).lease_folder, "/dev/null/loram-secret-leases");
  BundleInfo b;
  b.app_identifier = std::string("notes");
  b.app_group = std::string("group.x");
  b.container_path = [](std::string_view) { return std::optional<std::string>("/groups/x"); };
  auto grouped = choose({}, "/home/u", b);
  EXPECT_EQ(grouped.lease_folder, "/groups/x/secret-leases");
  EXPECT_EQ(grouped.keychain_identity, std::nullopt);
  // A normal start never reads the switches.
  AppIdentity id(StartKind::Normal, env_of({{"LORAM_STORE", "memory"}}), std::nullopt);
  EXPECT_FALSE(choose_launch_secrets(StartKind::Normal, env_of({{"LORAM_STORE", "memory"}}), id, "notes", std::nullopt,
                                     "notes-bin", std::string("/home/u"))
                   .memory);
}

struct TestWindow : ::testing::Test {
  vorn::testing::TempDir root;
  std::vector<std::string> reports;
  std::function<void(const std::string&)> report = [this](const std::string& line) { reports.push_back(line); };
  std::map<std::string, std::string> env{
      {"LORAM_AGENT", "1"}, {"LORAM_AGENT_STORAGE", "run"}, {"LORAM_AGENT_RESTORE_WINDOW", "w1"}};
  SeedPairs restore() {
    return restore_test_window(StartKind::Automation, env_of(env), root.path(), report);
  }
};

TEST_F(TestWindow, TheWindowFileIsClaimedReadAndRemoved) {
  std::ofstream(root / "window-w1.json") << R"({"main":"{\"x\":1}","side":"b"})";
  EXPECT_EQ(restore(), (SeedPairs{{"loram.state.#window.main", "{\"x\":1}"}, {"loram.state.#window.side", "b"}}));
  EXPECT_FALSE(fs::exists(root / "window-w1.json"));
  EXPECT_FALSE(fs::exists(root / "window-w1.claimed"));
  // A second launch finds nothing and reports nothing.
  EXPECT_TRUE(restore().empty());
  EXPECT_TRUE(reports.empty());
}

TEST_F(TestWindow, ANonStringValueSeedsNothingAndIsReported) {
  std::ofstream(root / "window-w1.json") << R"({"main":"a","count":3})";
  EXPECT_TRUE(restore().empty());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].starts_with("loram: could not restore the test window: ")) << reports[0];
  EXPECT_FALSE(fs::exists(root / "window-w1.claimed"));
}

TEST_F(TestWindow, SeededWindowsComeFirst) {
  ASSERT_EQ(seed_agent_store(StartKind::Automation, env_of({{"LORAM_AGENT_STORED", R"([["#window.s","v"]])"}}),
                             root.path(), "", root / "kv"),
            std::nullopt);
  std::ofstream(root / "window-w1.json") << R"({"main":"a"})";
  EXPECT_EQ(restore(), (SeedPairs{{"loram.state.#window.s", "v"}}));
  EXPECT_TRUE(fs::exists(root / "window-w1.json"));
}

TEST_F(TestWindow, BadIdentifiersAndMissingSwitches) {
  env["LORAM_AGENT_RESTORE_WINDOW"] = "../x";
  EXPECT_TRUE(restore().empty());
  EXPECT_EQ(reports, (std::vector<std::string>{"loram: could not restore the test window: invalid test window identifier\n"}));
  env["LORAM_AGENT_RESTORE_WINDOW"] = "w1";
  env.erase("LORAM_AGENT_STORAGE");
  std::ofstream(root / "window-w1.json") << R"({"main":"a"})";
  EXPECT_TRUE(restore().empty());
  EXPECT_TRUE(fs::exists(root / "window-w1.json"));
  EXPECT_TRUE(restore_test_window(StartKind::Normal, env_of(env), root.path(), report).empty());
}

TEST_F(TestWindow, ALinkPlantedAsTheWindowFileIsNotRead) {
  vorn::testing::TempDir outside;
  std::ofstream(outside / "secret.json") << R"({"main":"stolen"})";
  fs::create_symlink(outside / "secret.json", root / "window-w1.json");
  EXPECT_TRUE(restore().empty());
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_TRUE(fs::exists(outside / "secret.json"));
}

}  // namespace
}  // namespace vorn
