#include "data/storage/app_file_write.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "vorn/tests/temp_dir.h"

namespace data::storage {
namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct AppFileWrite : ::testing::Test {
  vorn::testing::TempDir root;
  AppStorageDirs dirs{root / "app/data", root / "app/cache", root / "app/tmp"};
  std::string grants = "fs.read app:/\nfs.write app:/data";
};

TEST_F(AppFileWrite, AFreshInstallationGetsItsDirectoriesFirst) {
  EXPECT_EQ(write_app_file(dirs, grants, std::nullopt, "app:/data/a.txt", "hello"), std::nullopt);
  EXPECT_TRUE(fs::is_directory(dirs.cache));
  EXPECT_TRUE(fs::is_directory(dirs.temporary));
  EXPECT_EQ(slurp(dirs.data + "/a.txt"), "hello");
  // A second write replaces the file as a whole and leaves no staged file.
  EXPECT_EQ(write_app_file(dirs, grants, std::nullopt, "app:/data/a.txt", "hi"), std::nullopt);
  EXPECT_EQ(slurp(dirs.data + "/a.txt"), "hi");
  for (const auto& entry : fs::directory_iterator(dirs.data)) EXPECT_EQ(entry.path().filename(), "a.txt");
}

TEST_F(AppFileWrite, AnUncoveredPathNamesTheGrantItNeeds) {
  auto error = write_app_file(dirs, grants, std::nullopt, "app:/cache/a.txt", "x");
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, (AppFileError{"NotAllowedError", "no grant covers it; grant `fs.write app:/cache/a.txt`"}));
  EXPECT_FALSE(fs::exists(dirs.cache + "/a.txt"));
}

TEST_F(AppFileWrite, ScopeAndGrantFailures) {
  auto scoped = write_app_file(dirs, grants, std::string_view("fs.write app:/"), "app:/data/a.txt", "x");
  ASSERT_TRUE(scoped);
  EXPECT_EQ(*scoped, (AppFileError{"NotAllowedError", "source scope exceeds the app's admitted grants"}));
  EXPECT_EQ(write_app_file(dirs, grants, std::string_view("fs.write app:/data"), "app:/data/a.txt", "x"),
            std::nullopt);
  auto unparsed = write_app_file(dirs, "fs.write", std::nullopt, "app:/data/a.txt", "x");
  ASSERT_TRUE(unparsed);
  EXPECT_EQ(unparsed->name, "NotAllowedError");
  EXPECT_TRUE(unparsed->message.starts_with("the app's grants did not parse: ")) << unparsed->message;
}

TEST_F(AppFileWrite, FailuresAfterTheGrantAreEncodingErrors) {
  std::ofstream(root / "blocker") << "file";
  AppStorageDirs blocked{root / "blocker/data", dirs.cache, dirs.temporary};
  auto error = write_app_file(blocked, grants, std::nullopt, "app:/data/a.txt", "x");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->name, "EncodingError");
  fs::create_directories(dirs.data + "/folder");
  auto folder = write_app_file(dirs, grants, std::nullopt, "app:/data/folder", "x");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->name, "EncodingError");
  EXPECT_TRUE(fs::is_directory(dirs.data + "/folder"));
}

}  // namespace
}  // namespace data::storage
