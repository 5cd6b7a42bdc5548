#include "vorn/context/app_storage.h"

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

TEST(AppStorage, DirectoriesUnderTheXdgFolders) {
  auto dirs = app_storage_dirs(StartKind::Normal, env_of({{"HOME", "/home/u"}}), "org.example.app", std::nullopt);
  ASSERT_TRUE(dirs && *dirs);
  EXPECT_EQ((*dirs)->data, "/home/u/.local/share/loram/org.example.app/data");
  EXPECT_EQ((*dirs)->cache, "/home/u/.cache/loram/org.example.app/cache");
  EXPECT_EQ((*dirs)->temporary, "/home/u/.cache/loram/org.example.app/temporary");
  auto xdg = app_storage_dirs(StartKind::Normal, env_of({{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/c"}}),
                              "app", std::nullopt);
  EXPECT_EQ((*xdg)->data, "/d/loram/app/data");
  EXPECT_EQ((*xdg)->cache, "/c/loram/app/cache");
  EXPECT_EQ(app_storage_dirs(StartKind::Normal, env_of({{"HOME", "rel"}}), "app", std::nullopt).error(),
            "app storage needs an absolute HOME");
  EXPECT_EQ(app_storage_dirs(StartKind::Normal, env_of({{"HOME", "/h"}}), "../x", std::nullopt).error(),
            "unsafe app storage identity");
  EXPECT_FALSE(*app_storage_dirs(StartKind::Normal, env_of({{"HOME", "/h"}}), "", std::nullopt));
}

TEST(AppStorage, AgentScratchStoresOnlyInAnAutomationStart) {
  auto env = env_of({{"HOME", "/h"}, {"LORAM_AGENT", "1"}, {"LORAM_AGENT_STORAGE", "run1"}, {"LORAM_AGENT_STORAGE_FRESH", "1"}});
  auto normal = app_storage_dirs(StartKind::Normal, env, "app", std::nullopt);
  EXPECT_EQ((*normal)->data, "/h/.local/share/loram/app/data");
  EXPECT_FALSE((*normal)->fresh);
  auto agent = app_storage_dirs(StartKind::Automation, env, "app", std::nullopt);
  EXPECT_EQ((*agent)->data, "/h/.cache/loram/app/agent/run1/data");
  EXPECT_EQ((*agent)->fresh, "/h/.cache/loram/app/agent/run1");
  EXPECT_EQ(app_storage_dirs(StartKind::Automation, env_of({{"HOME", "/h"}, {"LORAM_AGENT", "1"}, {"LORAM_AGENT_STORAGE", ".."}}),
                             "app", std::nullopt)
                .error(),
            "LORAM_AGENT_STORAGE: one name of letters, digits, '.', '-' or '_'");
  EXPECT_FALSE(*app_storage_dirs(StartKind::Automation, env_of({{"HOME", "/h"}, {"LORAM_AGENT", "1"}}), "app", std::nullopt));
}

TEST(AppStorage, FreshStoresAreEmptiedOnceAndNeverThroughALink) {
  testing::TempDir home;
  auto env = env_of({{"HOME", home.path()}, {"LORAM_AGENT", "1"}, {"LORAM_AGENT_STORAGE", "s"}, {"LORAM_AGENT_STORAGE_FRESH", "1"}});
  std::string root = home / ".cache/loram/app/agent/s";
  fs::create_directories(root + "/data");
  std::ofstream(root + "/data/old") << "old";
  int seeded = 0;
  auto seed = [&](const std::string&) -> std::optional<std::string> {
    ++seeded;
    return std::nullopt;
  };
  EXPECT_EQ(prepare_agent_store(StartKind::Automation, env, "app", std::nullopt, seed), std::nullopt);
  EXPECT_FALSE(fs::exists(root + "/data/old"));
  fs::create_directories(root);
  std::ofstream(root + "/kept") << "k";
  EXPECT_EQ(prepare_agent_store(StartKind::Automation, env, "app", std::nullopt, seed), std::nullopt);
  EXPECT_TRUE(fs::exists(root + "/kept"));  // once per process
  EXPECT_EQ(seeded, 1);

  auto linked_env = env_of({{"HOME", home.path()}, {"LORAM_AGENT", "1"}, {"LORAM_AGENT_STORAGE", "l"}, {"LORAM_AGENT_STORAGE_FRESH", "1"}});
  fs::create_directories(home / "precious");
  std::ofstream(home / "precious/file") << "p";
  fs::create_directories(home / ".cache/loram/app/agent");
  fs::create_directory_symlink(home / "precious", home / ".cache/loram/app/agent/l");
  auto refused = prepare_agent_store(StartKind::Automation, linked_env, "app", std::nullopt, seed);
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->ends_with(" is a symbolic link, so the scratch store under it is not emptied: remove the link, or name another store"))
      << *refused;
  EXPECT_TRUE(fs::exists(home / "precious/file"));
  // A normal start never empties anything.
  EXPECT_EQ(prepare_agent_store(StartKind::Normal, linked_env, "app", std::nullopt, seed), std::nullopt);
  EXPECT_TRUE(fs::exists(home / "precious/file"));
}

}  // namespace
}  // namespace vorn
