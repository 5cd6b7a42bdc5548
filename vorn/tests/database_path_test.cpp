#include "vorn/database_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

TEST(DatabasePath, AppPaths) {
  testing::TempDir root;
  for (auto d : {"data", "cache", "tmp", "elsewhere"}) fs::create_directory(root / d);
  auto dirs = *open_app_root(root / "data", root / "cache", root / "tmp");
  auto table = *grants::parse_grants("sqlite.open app:/data");
  EXPECT_EQ(*database_path(table, dirs.get(), "app:/data/db.sqlite"), fs::canonical(root / "data").string() + "/db.sqlite");
  EXPECT_EQ(database_path(table, dirs.get(), "app:/cache/db").error().text(), "denied: sqlite.open");
  EXPECT_EQ(database_path(table, nullptr, "app:/data/db").error().text(), "filesystem: app directories are not configured");
  fs::create_directory(root / "data/dir.sqlite");
  EXPECT_EQ(database_path(table, dirs.get(), "app:/data/dir.sqlite").error().text(),
            "filesystem: database is not a regular file");
  fs::create_symlink(root / "elsewhere/x", root / "data/link.sqlite");
  EXPECT_EQ(database_path(table, dirs.get(), "app:/data/link.sqlite").error().text(),
            "filesystem: Too many levels of symbolic links (os error 40)");
  // The data directory moved away and replaced by another of the same name.
  fs::rename(root / "data", root / "data-moved");
  fs::create_directory(root / "data");
  EXPECT_EQ(database_path(table, dirs.get(), "app:/data/db.sqlite").error().text(),
            "filesystem: app directory was replaced");
}

TEST(DatabasePath, NativePathsThroughALinkAreCheckedAgain) {
  testing::TempDir root;
  fs::create_directories(root / "granted");
  fs::create_directories(root / "outside");
  fs::create_directory_symlink(root / "outside", root / "granted/link");
  auto table = *grants::parse_grants("sqlite.open " + (root / "granted"));
  EXPECT_EQ(*database_path(table, nullptr, root / "granted/./db"), fs::canonical(root / "granted").string() + "/db");
  EXPECT_EQ(database_path(table, nullptr, root / "granted/link/db").error().text(), "denied: sqlite.open");
  EXPECT_EQ(database_path(table, nullptr, "relative/db").error().text(), "TypeError: path must be absolute: relative/db");
  EXPECT_EQ(database_path(table, nullptr, "/a/../../db").error().text(), "TypeError: path escapes the root: /a/../../db");
}

}  // namespace
}  // namespace vorn
