#include "vorn/folders.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "grants/grant_table.h"
#include "temp_dir.h"
#include "vorn/fs.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

std::string err(const SysResult<FsResult>& r) { return r ? std::string("(ok)") : r.error().text(); }

TEST(WellKnown, ParsesThePrefixes) {
  auto p = parse_well_known("music:/a/b.mp3");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->folder, "music");
  EXPECT_EQ(p->rest, "a/b.mp3");
  EXPECT_FALSE(parse_well_known("music:"));
  EXPECT_FALSE(parse_well_known("movies:/x"));
  EXPECT_EQ(resolve_well_known(nullptr, "pictures:/../x").error().text(), "TypeError: path has a . or .. part or NUL");
  EXPECT_EQ(resolve_well_known(nullptr, "pictures:/x").error().text(),
            "NotSupportedError: well-known folders are unavailable on this host");
}

struct FoldersFixture : ::testing::Test {
  testing::TempDir root;
  SharedAppDirectories dirs;
  std::shared_ptr<FolderService> service;
  void SetUp() override {
    for (auto d : {"home", "home/Desktop", "home/Music", "app", "app/data", "app/cache", "app/tmp", "config"})
      fs::create_directory(root / d);
    std::ofstream(root / "config/user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n";
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    dirs = *open_app_root(root / "app/data", root / "app/cache", root / "app/tmp");
    service = std::make_shared<FolderService>(root / "home", std::make_shared<XdgFolderResolver>(root / "home"));
    service->register_write_roots(grants::GrantTable{}, {root / "home"});
    install_host_folders(HostFolderConfig{root / "home", std::nullopt, service});
  }
  void TearDown() override {
    install_host_folders(HostFolderConfig{});
    ::unsetenv("XDG_CONFIG_HOME");
  }
  SysResult<FsResult> op(const std::string& grants_text, FsOp o, std::string_view path,
                         std::optional<std::string_view> second = std::nullopt,
                         std::optional<std::string_view> data = std::nullopt) {
    auto table = grants::parse_grants(grants_text);
    return run_storage_fs_op(*table, dirs.get(), o, path, second, data);
  }
};

TEST_F(FoldersFixture, CreateOnly) {
  const std::string g = "fs.write desktop:/\nfs.read app:/data";
  EXPECT_EQ(*resolve_well_known(service.get(), "music:/a/b.mp3"), root / "home/Music/a/b.mp3");
  ASSERT_TRUE(op(g, FsOp::WriteFile, "desktop:/a.txt", std::nullopt, "one"));
  EXPECT_EQ(err(op(g, FsOp::WriteFile, "desktop:/a.txt", std::nullopt, "two")), "filesystem: File exists (os error 17)");
  ASSERT_TRUE(op(g, FsOp::AtomicWriteFile, "desktop:/b.txt", std::nullopt, "atomic"));
  EXPECT_EQ(err(op(g, FsOp::AtomicWriteFile, "desktop:/b.txt", std::nullopt, "x")), "filesystem: File exists (os error 17)");
  for (const auto& e : fs::directory_iterator(root / "home/Desktop"))
    EXPECT_FALSE(e.path().filename().string().starts_with(".vorn-"));
  ASSERT_TRUE(op(g, FsOp::Mkdir, "desktop:/x"));
  EXPECT_EQ(err(op(g, FsOp::Mkdir, "desktop:/x")), "filesystem: File exists (os error 17)");
  EXPECT_EQ(std::get<FsText>(*op(g, FsOp::Realpath, "desktop:/a.txt")).text, root / "home/Desktop/a.txt");
  std::ofstream(root / "app/data/src") << "copied";
  ASSERT_TRUE(op(g, FsOp::CopyFile, "app:/data/src", "desktop:/copy.txt"));
  std::ifstream in(root / "home/Desktop/copy.txt");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "copied");
  EXPECT_EQ(err(op(g, FsOp::ReadFile, "desktop:/a.txt")), "denied: well-known folders only create files");
  EXPECT_EQ(err(op(g, FsOp::Rm, "desktop:/a.txt")), "denied: well-known folders only create files");
  EXPECT_EQ(err(op("fs.write music:/", FsOp::WriteFile, "desktop:/c.txt", std::nullopt, "x")), "denied: fs.write");
}

TEST(WriteRoots, KeepOnlyTheOutermost) {
  testing::TempDir root;
  fs::create_directories(root / "home/Projects/app");
  FolderService service(root / "home", std::make_shared<XdgFolderResolver>(root / "home"));
  service.register_write_roots(*grants::parse_grants("fs.write home:/Projects/app\nfs.write home:/Projects"), {});
  EXPECT_EQ(service.write_roots(), (std::vector<std::string>{fs::canonical(root / "home/Projects").string()}));
  EXPECT_EQ(canonical_prefix(root / "home/Projects/missing/deeper"),
            fs::canonical(root / "home/Projects").string() + "/missing/deeper");
}

TEST(GrantWalk, RefusesLinksThisUserCouldHaveMade) {
  testing::TempDir root;
  fs::create_directories(root / "real/sub");
  std::ofstream(root / "real/sub/f") << "x";
  fs::create_directory_symlink(root / "real", root / "link");
  auto walk = walk_granted_path(root / "link/sub", {}, nullptr);
  ASSERT_FALSE(walk);
  EXPECT_EQ(walk.error().text(), (root / "link") +
                                     " is a link this user could have made, not followed to a grant line; grant the "
                                     "directory it points to");
  auto app = std::vector<std::string>{root.path()};
  EXPECT_EQ(walk_granted_path(root / "link/sub", {}, &app).error().text(),
            (root / "link") + " is a link the app can replace, not followed to a grant line; grant the directory it "
                              "points to");
  EXPECT_EQ(walk_granted_path(root / "real/sub/f", {}, nullptr).error().text(),
            "reaches a file, `" + (root / "real/sub/f") + "`");
  auto ok = walk_granted_path(root / "real/./sub", {}, nullptr);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->walked, root / "real/sub");
  // The walk stops at a listed directory and hands back the rest.
  struct stat st;
  ASSERT_EQ(::stat((root / "real").c_str(), &st), 0);
  auto stopped = walk_granted_path(root / "real/sub/x", {Identity{st.st_dev, st.st_ino}}, nullptr);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->walked, root / "real");
  EXPECT_EQ(stopped->rest, (std::vector<std::string>{"sub", "x"}));
}

TEST(GrantWalk, NativeFileOperationsGoThroughIt) {
  testing::TempDir root;
  fs::create_directories(root / "real");
  std::ofstream(root / "real/f") << "content";
  fs::create_directory_symlink(root / "real", root / "link");
  auto table = grants::parse_grants("fs.read " + (root / "link"));
  auto r = run_storage_fs_op(*table, nullptr, FsOp::ReadFile, root / "link/f", std::nullopt, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().find("is a link this user could have made") != std::string::npos) << r.error().text();
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST(FolderCalls, OpenCreatesOwnerOnlyAndRefusesLinks) {
  testing::TempDir root;
  UniqueFd base(::open(root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto shots = open_well_known_folder(base.get(), root.path(), "screenshots");
  ASSERT_TRUE(shots) << shots.error().text();
  EXPECT_EQ(shots->path, root / "Pictures/Screenshots");
  EXPECT_EQ((fs::status(root / "Pictures").permissions() & fs::perms::all), fs::perms::owner_all);
  EXPECT_TRUE(open_well_known_folder(base.get(), root.path(), "screenshots"));
  EXPECT_EQ(open_well_known_folder(base.get(), root.path(), "Music").error().os_error(), ENOENT);
  EXPECT_EQ(open_well_known_folder(base.get(), root.path(), "movies").error().os_error(), ENOENT);
  fs::create_directory(root / "elsewhere");
  fs::create_directory_symlink(root / "elsewhere", root / "Music");
  EXPECT_FALSE(open_well_known_folder(base.get(), root.path(), "music"));
  EXPECT_EQ(open_relative(base.get(), std::string("a\0b", 3), O_RDONLY).error().text(), "NUL in path");
  EXPECT_TRUE(S_ISLNK(stat_relative(base.get(), "Music")->st_mode));
  EXPECT_TRUE(home_directory().has_value());
  EXPECT_EQ(well_known_folder_path("movies").error().os_error(), ENOENT);
}

}  // namespace
}  // namespace vorn
