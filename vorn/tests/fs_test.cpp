#include "vorn/fs.h"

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

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

struct FsFixture : ::testing::Test {
  testing::TempDir root;
  SharedAppDirectories dirs;
  grants::GrantTable table;
  void SetUp() override {
    for (auto d : {"app", "app/data", "app/cache", "app/tmp", "native", "native/inner", "outside"})
      fs::create_directory(root / d);
    dirs = *open_app_root(root / "app/data", root / "app/cache", root / "app/tmp");
    table = *grants::parse_grants("fs.read app:/\nfs.write app:/data\nfs.read " + (root / "native") + "\nfs.write " +
                                  (root / "native/inner"));
  }
  SysResult<FsResult> op(FsOp o, std::string_view path, std::optional<std::string_view> second = std::nullopt,
                         std::optional<std::string_view> data = std::nullopt) {
    return run_storage_fs_op(table, dirs.get(), o, path, second, data);
  }
  std::string err(const SysResult<FsResult>& r) { return r ? std::string("(ok)") : r.error().text(); }
};

TEST_F(FsFixture, WritesReadsAndRanges) {
  ASSERT_TRUE(op(FsOp::WriteFile, "app:/data/a.txt", std::nullopt, "0123456789"));
  EXPECT_EQ((fs::status(root / "app/data/a.txt").permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::get<FsBytes>(*op(FsOp::ReadFile, "app:/data/a.txt")).bytes, "0123456789");
  ASSERT_TRUE(op(FsOp::WriteFile, "app:/data/a.txt", std::nullopt, "abc"));
  EXPECT_EQ(slurp(root / "app/data/a.txt"), "abc");
  ASSERT_TRUE(op(FsOp::AppendFile, "app:/data/a.txt", std::nullopt, "defgh"));
  EXPECT_EQ(slurp(root / "app/data/a.txt"), "abcdefgh");
  EXPECT_EQ(std::get<FsBytes>(*op(FsOp::ReadRange, "app:/data/a.txt", std::nullopt, "5 10")).bytes, "fgh");
  EXPECT_EQ(std::get<FsBytes>(*op(FsOp::ReadRange, "app:/data/a.txt", std::nullopt, "0 0")).bytes, "");
  for (auto bad : {"1 2 3", "-1 4", "+ 1", "1  2", "9007199254740992 1", "a b"})
    EXPECT_EQ(err(op(FsOp::ReadRange, "app:/data/a.txt", std::nullopt, bad)),
              "filesystem: readRange needs whole non-negative position and length")
        << bad;
  auto facts = std::get<FileFacts>(*op(FsOp::Stat, "app:/data/a.txt"));
  std::string stale = "0 10 " + std::to_string(facts.modified_ms) + " 9";
  EXPECT_EQ(err(op(FsOp::ReadRange, "app:/data/a.txt", std::nullopt, stale)),
            "filesystem: ECHANGED: file changed since it was read");
  std::string fresh = "0 2 " + std::to_string(facts.modified_ms) + " 8";
  EXPECT_EQ(std::get<FsBytes>(*op(FsOp::ReadRange, "app:/data/a.txt", std::nullopt, fresh)).bytes, "ab");
  EXPECT_EQ(err(op(FsOp::ReadFile, "app:/data")), "filesystem: read needs a regular file: Is a directory (os error 21)");
  ::mkfifo((root / "app/data/fifo").c_str(), 0600);
  EXPECT_EQ(err(op(FsOp::WriteFile, "app:/data/fifo", std::nullopt, "x")), "filesystem: write needs a regular file");
}

TEST_F(FsFixture, AtomicWritesStageOutsideTheAppDirectory) {
  ASSERT_TRUE(op(FsOp::WriteFile, "app:/data/b", std::nullopt, std::string(100, 'x')));
  auto r = op(FsOp::AtomicWriteFile, "app:/data/b", std::nullopt, "new");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(slurp(root / "app/data/b"), "new");
  for (const auto& e : fs::directory_iterator(root / "app/data"))
    EXPECT_FALSE(e.path().filename().string().starts_with(".vorn-"));
  EXPECT_TRUE(fs::is_directory(root / "app/.loram-staging"));
  // The staging directory never shows through app paths.
  fs::create_directory(root / "app/data/.loram-staging");
  auto names = std::get<FsNames>(*op(FsOp::Readdir, "app:/data"));
  EXPECT_EQ(names, (FsNames{"b"}));
}

TEST_F(FsFixture, DirectoriesLinksAndFacts) {
  ASSERT_TRUE(op(FsOp::Mkdir, "app:/data/x/y/z"));
  ASSERT_TRUE(op(FsOp::Mkdir, "app:/data/x/y/z"));
  EXPECT_TRUE(fs::is_directory(root / "app/data/x/y/z"));
  for (auto n : {"b", "a", "B"}) std::ofstream(root / ("app/data/x/" + std::string(n)));
  EXPECT_EQ(std::get<FsNames>(*op(FsOp::Readdir, "app:/data/x")), (FsNames{"B", "a", "b", "y"}));
  EXPECT_EQ(err(op(FsOp::Readdir, "app:/data/x/a")), "filesystem: Not a directory (os error 20)");
  ASSERT_TRUE(op(FsOp::Symlink, "app:/data/x/link", std::nullopt, "  b \n"));
  EXPECT_EQ(fs::read_symlink(root / "app/data/x/link"), "b");
  EXPECT_EQ(std::get<FsText>(*op(FsOp::Readlink, "app:/data/x/link")).text, "b");
  auto l = std::get<FileFacts>(*op(FsOp::Lstat, "app:/data/x/link"));
  EXPECT_TRUE(l.is_symbolic_link);
  EXPECT_FALSE(l.is_file);
  EXPECT_EQ(err(op(FsOp::Stat, "app:/data/x/link")), "filesystem: Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(err(op(FsOp::Access, "app:/data/x/link", std::nullopt, "4")),
            "filesystem: Too many levels of symbolic links (os error 40)");
  EXPECT_TRUE(op(FsOp::Access, "app:/data/x/a", std::nullopt, " 4 "));
  ASSERT_TRUE(op(FsOp::Chmod, "app:/data/x/a", std::nullopt, "420"));
  EXPECT_EQ(std::get<FileFacts>(*op(FsOp::Stat, "app:/data/x/a")).mode, 0644u);
  EXPECT_EQ(err(op(FsOp::Chmod, "app:/data/x/a", std::nullopt, "0o644")), "filesystem: chmod needs a mode");
  EXPECT_EQ(err(op(FsOp::Chmod, "app:/data/x/a", std::nullopt, "4294967296")), "filesystem: chmod needs a mode");
  EXPECT_EQ(std::get<FsText>(*op(FsOp::Digest, "app:/data/x/a", std::nullopt, "sha-256")).text,
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(err(op(FsOp::Digest, "app:/data/x/a", std::nullopt, "md5")),
            "filesystem: TypeError: digest: SHA-256, SHA-384 or SHA-512, not MD5");
  EXPECT_EQ(std::get<FsText>(*op(FsOp::Realpath, "app:/cache")).text, "app:/cache");
  EXPECT_EQ(std::get<FsText>(*op(FsOp::Realpath, "app:/data/x/y")).text, "app:/data/x/y");
  // Removal takes the link, never what it points at.
  fs::create_directory_symlink(root / "outside", root / "app/data/x/out");
  std::ofstream(root / "outside/keep") << "k";
  ASSERT_TRUE(op(FsOp::Rm, "app:/data/x"));
  EXPECT_FALSE(fs::exists(root / "app/data/x"));
  EXPECT_TRUE(fs::exists(root / "outside/keep"));
  EXPECT_TRUE(op(FsOp::Rm, "app:/data/missing"));
}

TEST_F(FsFixture, CopiesAndRenames) {
  ASSERT_TRUE(op(FsOp::WriteFile, "app:/data/src", std::nullopt, "payload"));
  ASSERT_TRUE(op(FsOp::CopyFile, "app:/data/src", "app:/data/dst"));
  EXPECT_EQ(slurp(root / "app/data/dst"), "payload");
  EXPECT_EQ(err(op(FsOp::CopyFile, "app:/data/src", "app:/data/src")), "filesystem: copy requires distinct regular files");
  fs::create_hard_link(root / "app/data/src", root / "app/data/alias");
  EXPECT_EQ(err(op(FsOp::CopyFile, "app:/data/src", "app:/data/alias")), "filesystem: copy requires distinct regular files");
  ASSERT_TRUE(op(FsOp::Rename, "app:/data/dst", "app:/data/moved"));
  EXPECT_TRUE(fs::exists(root / "app/data/moved"));
  EXPECT_EQ(err(op(FsOp::Rename, "app:/data/moved")), "filesystem: operation needs destination");
  EXPECT_EQ(err(op(FsOp::CopyFile, "app:/cache/x", "app:/cache/y")), "denied: fs.write");
}

TEST_F(FsFixture, RoutingAndGrants) {
  EXPECT_EQ(err(op(FsOp::WriteFile, "app:/cache/x", std::nullopt, "x")), "denied: fs.write");
  EXPECT_EQ(err(op(FsOp::ReadFile, "app:/data/../x")), "filesystem: app path contains traversal or NUL");
  EXPECT_EQ(err(op(FsOp::ReadFile, "app:/data/.loram-staging/x")),
            "filesystem: app path names the host's staging directory");
  EXPECT_EQ(err(op(FsOp::CopyFile, "doc:/1/a", "home:/b")), "unsupported: two-path document operation");
  EXPECT_EQ(err(op(FsOp::Rename, "app:/data/a", "doc:/1/b")), "unsupported: two-path document operation");
  EXPECT_EQ(err(op(FsOp::ReadFile, "doc:/1/a")), "unsupported: no document service");
  EXPECT_EQ(err(op(FsOp::WriteFile, "desktop:/x", std::nullopt, "x")),
            "NotSupportedError: well-known folders are unavailable on this host");
  EXPECT_EQ(err(run_storage_fs_op(table, nullptr, FsOp::ReadFile, "app:/data/a", std::nullopt, std::nullopt)),
            "app directories are not configured");
  EXPECT_EQ(err(op(FsOp::ReadFile, "relative/path")), "TypeError: path must be absolute: relative/path");
  EXPECT_EQ(err(op(FsOp::ReadFile, "/a/../../b")), "TypeError: path escapes the root: /a/../../b");
  EXPECT_EQ(err(op(FsOp::Rename, "/a/b")), "invalid argument: this operation needs a destination path");
  EXPECT_EQ(err(op(FsOp::ReadFile, "home:/x")), "unsupported: no home: directory here");
  EXPECT_EQ(err(op(FsOp::CopyFile, "home:/a", "/tmp/b")), "unsupported: a home: or bundle: path pairs only with another");
}

TEST_F(FsFixture, NativePathsResolveUnderTheDeepestGrant) {
  std::ofstream(root / "native/inner/f") << "inner";
  std::ofstream(root / "outside/secret") << "secret";
  EXPECT_EQ(std::get<FsBytes>(*op(FsOp::ReadFile, root / "native/./inner//f")).bytes, "inner");
  ASSERT_TRUE(op(FsOp::WriteFile, root / "native/inner/g", std::nullopt, "written"));
  EXPECT_EQ(err(op(FsOp::WriteFile, root / "native/g", std::nullopt, "x")), "denied: fs.write");
  EXPECT_EQ(err(op(FsOp::ReadFile, root / "outside/secret")), "denied: fs.read");
  EXPECT_EQ(err(op(FsOp::ReadFile, root / "native/../outside/secret")), "denied: fs.read");
  // A link inside a granted directory never leads out of it.
  fs::create_directory_symlink(root / "outside", root / "native/inner/escape");
  EXPECT_EQ(err(op(FsOp::ReadFile, root / "native/inner/escape/secret")), "filesystem: Not a directory (os error 20)");
  fs::create_symlink(root / "outside/secret", root / "native/inner/leaf");
  EXPECT_EQ(err(op(FsOp::ReadFile, root / "native/inner/leaf")),
            "filesystem: Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(std::get<FsText>(*op(FsOp::Realpath, root / "native/inner/./f")).text, root / "native/inner/f");
}

TEST_F(FsFixture, LocksAndHandles) {
  auto first = op(FsOp::Flock, "app:/data/lock", std::nullopt, "0");
  ASSERT_TRUE(first) << first.error().text();
  std::string handle = std::get<FsText>(*first).text;
  EXPECT_EQ(err(op(FsOp::Flock, "app:/data/lock", std::nullopt, "0")), "filesystem: EBUSY: the lock is held by another");
  EXPECT_EQ(err(op(FsOp::Flock, "app:/data/lock", std::nullopt, "60")), "filesystem: EBUSY: the lock is held by another");
  ASSERT_TRUE(op(FsOp::Unlock, handle));
  EXPECT_EQ(err(op(FsOp::Unlock, handle)), "unlock: no lock " + handle);
  EXPECT_EQ(err(op(FsOp::Unlock, "abc")), "unlock: not a lock handle: abc");
  auto again = op(FsOp::Flock, "app:/data/lock", std::nullopt, "junk");
  ASSERT_TRUE(again);
  EXPECT_EQ(std::stoull(std::get<FsText>(*again).text), std::stoull(handle) + 1);
  ASSERT_TRUE(op(FsOp::Unlock, std::get<FsText>(*again).text));
}

TEST(FsResultSize, MeasuresTheJsonForm) {
  EXPECT_EQ(fs_result_json_size(FsText{std::string(16777214, 'a')}), 16777216u);
  EXPECT_EQ(fs_result_json_size(FsBytes{"abc"}), 17u);
  EXPECT_EQ(fs_result_json_size(FsNames{"a", "b"}), 9u);
  EXPECT_EQ(fs_op_named("atomicWriteFile"), FsOp::AtomicWriteFile);
  EXPECT_EQ(fs_op_named("nope"), std::nullopt);
  for (std::size_t i = 0; i < std::size(kFsOps); ++i) EXPECT_EQ(static_cast<std::size_t>(kFsOps[i].op), i);
}

TEST(StagedWrites, PublishOnceAndLeaveNothing) {
  testing::TempDir root;
  for (auto d : {"data", "cache", "tmp", "stage"}) fs::create_directory(root / d);
  auto dirs = *open_app_root(root / "data", root / "cache", root / "tmp");
  auto table = *grants::parse_grants("fs.write app:/data");
  UniqueFd staging(::open((root / "stage").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_EQ(begin_staged_write(*dirs, *grants::parse_grants(""), "app:/data/body", staging.get()).error().text(),
            "denied: fs.write");
  auto staged = begin_staged_write(*dirs, table, "app:/data/body", staging.get());
  ASSERT_TRUE(staged) << staged.error().text();
  ASSERT_TRUE(write_staged(*staged, "part one, "));
  ASSERT_TRUE(write_staged(*staged, "part two"));
  EXPECT_FALSE(fs::exists(root / "data/body"));
  ASSERT_TRUE(publish_staged(*staged));
  EXPECT_EQ(slurp(root / "data/body"), "part one, part two");
  EXPECT_TRUE(fs::is_empty(root / "stage"));
  EXPECT_EQ(write_staged(*staged, "x").error().text(), "filesystem: staged file already published");
  EXPECT_EQ(publish_staged(*staged).error().text(), "filesystem: staged file already published");
}

}  // namespace
}  // namespace vorn
