#include "vorn/app_dirs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "grants/grant_table.h"
#include "temp_dir.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

struct AppFixture : ::testing::Test {
  testing::TempDir root;
  SharedAppDirectories dirs;
  void SetUp() override {
    for (auto d : {"data", "cache", "tmp", "outside"}) fs::create_directory(root / d);
    auto opened = open_app_root(root / "data", root / "cache", root / "tmp");
    ASSERT_TRUE(opened) << opened.error().text();
    dirs = *opened;
    std::ofstream(root / "data/a.txt") << "hello";
    std::ofstream(root / "outside/secret") << "top secret";
  }
};

TEST(AppPath, ParsesAndRefuses) {
  struct Case {
    std::string text;
    std::string error;  // "" when it parses
  };
  const Case cases[] = {
      {"app:/data", ""},
      {"app:/data/x/y", ""},
      {"app:/data/a//b", ""},
      {"app:/Data/x", "filesystem: unknown app directory"},
      {"app:/", "filesystem: unknown app directory"},
      {"app:data/x", "filesystem: cannot mix app and native paths"},
      {"/tmp/x", "filesystem: cannot mix app and native paths"},
      {"app:/tmp/./x", "filesystem: app path contains traversal or NUL"},
      {"app:/tmp/a/../x", "filesystem: app path contains traversal or NUL"},
      {std::string("app:/tmp/a\0b", 12), "filesystem: app path contains traversal or NUL"},
      {"app:/data/.LORAM-STAGING/x", "filesystem: app path names the host's staging directory"},
      {"app:/data/x/.loram-staging", ""},
  };
  for (const auto& c : cases) {
    auto p = AppPath::parse(c.text);
    EXPECT_EQ(p ? std::string() : p.error().text(), c.error) << c.text;
  }
  auto p = AppPath::parse("app:/cache/a//b");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->dir, AppDir::Cache);
  EXPECT_EQ(p->segments, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(AppPath::parse("app:/data")->segments.empty());
}

TEST(AppRoot, RefusesRelativeDirectories) {
  EXPECT_EQ(open_app_root("data", "/tmp", "/tmp").error().text(), "filesystem: app directory must be absolute");
  EXPECT_EQ(open_app_root("", "/tmp", "/tmp").error().text(), "filesystem: app directory must be absolute");
  EXPECT_FALSE(open_app_root("/no/such/dir", "/tmp", "/tmp"));
}

TEST_F(AppFixture, ResolvesWithinTheDirectory) {
  EXPECT_EQ(open_parent(*dirs, "app:/data").error().text(), "filesystem: operation needs a path below the app root");
  auto dir = open_app_path(*dirs, "app:/data");
  ASSERT_TRUE(dir);
  struct stat st;
  ASSERT_EQ(::fstat(dir->get(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  auto file = open_app_path(*dirs, "app:/data/a.txt");
  ASSERT_TRUE(file);
  auto bytes = read_to_end_limited(std::move(*file), 5, nullptr);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, "hello");
  EXPECT_FALSE(open_app_path(*dirs, "app:/data/a//b"));
  EXPECT_EQ(dirs->path(AppDir::Data), fs::canonical(root / "data").string());
}

TEST_F(AppFixture, NeverFollowsALinkOut) {
  fs::create_directory_symlink(root / "outside", root / "data/link");
  fs::create_symlink(root / "outside/secret", root / "data/leaf");
  EXPECT_FALSE(open_app_path(*dirs, "app:/data/link/secret"));
  EXPECT_FALSE(open_app_path(*dirs, "app:/data/leaf"));
  EXPECT_FALSE(open_parent(*dirs, "app:/data/link/x"));
}

TEST_F(AppFixture, ReadsOnlyWhatTheGrantsAllow) {
  auto none = grants::parse_grants("");
  auto granted = grants::parse_grants("fs.read app:/data");
  ASSERT_TRUE(none && granted);
  EXPECT_EQ(open_app_file_for_read(*dirs, *none, "app:/data/a.txt").error().text(), "denied: fs.read");
  EXPECT_TRUE(open_app_file_for_read(*dirs, *granted, "app:/data/a.txt"));
  EXPECT_EQ(open_app_file_for_read(*dirs, *granted, "app:/data").error().text(),
            "filesystem: read needs a regular file");
  fs::create_directory(root / "data/sub");
  EXPECT_EQ(open_app_file_for_read(*dirs, *granted, "app:/data/sub").error().text(),
            "filesystem: read needs a regular file");
}

TEST_F(AppFixture, ReadLimits) {
  auto open = [&] { return std::move(*open_app_path(*dirs, "app:/data/a.txt")); };
  EXPECT_EQ(*read_to_end_limited(open(), 5, nullptr), "hello");
  EXPECT_EQ(read_to_end_limited(open(), 4, nullptr).error().text(), "storage result exceeds its byte limit");
  EXPECT_EQ(read_to_end_limited(open(), 100, [] { return true; }).error().text(), "read abandoned");
  EXPECT_EQ(open_at(AT_FDCWD, std::string("a\0b", 3), O_RDONLY, 0).error().text(), "NUL in path");
  EXPECT_TRUE(is_staging_name(".Loram-Staging"));
  EXPECT_FALSE(is_staging_name(".loram-staging2"));
}

}  // namespace
}  // namespace vorn
