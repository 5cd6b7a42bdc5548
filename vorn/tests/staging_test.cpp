#include "vorn/staging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "vorn/app_dirs.h"
#include "vorn/storage_limit.h"
#include "temp_dir.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> launch_dirs(const std::string& staging) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(staging))
    if (is_launch_dir_name(e.path().filename().string())) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string name_of(int fd) {
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).filename().string();
}

TEST(Staging, CreatesOneLaunchDirectoryAndReusesIt) {
  testing::TempDir root;
  UniqueFd folder(::open(root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto first = acquire_launch_dir(folder.get());
  ASSERT_TRUE(first) << first.error().text();
  auto second = acquire_launch_dir(folder.get());
  ASSERT_TRUE(second);
  std::string staging = root / ".loram-staging";
  EXPECT_EQ((fs::status(staging).permissions() & fs::perms::all), fs::perms::owner_all);
  EXPECT_TRUE(fs::is_regular_file(staging + "/.namespace.lock"));
  auto dirs = launch_dirs(staging);
  ASSERT_EQ(dirs.size(), 1u);
  EXPECT_EQ(name_of(first->get()), dirs[0]);
  EXPECT_EQ(name_of(second->get()), dirs[0]);
  EXPECT_TRUE(fs::is_regular_file(staging + "/" + dirs[0] + "/.lock"));
  EXPECT_EQ((fs::status(staging + "/" + dirs[0] + "/.lock").permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);

  // Deleted behind our back: the next acquisition makes a new one.
  fs::remove_all(staging + "/" + dirs[0]);
  auto third = acquire_launch_dir(folder.get());
  ASSERT_TRUE(third);
  auto now = launch_dirs(staging);
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0], dirs[0]);
}

TEST(Staging, SweepsStaleLaunchesAndLeavesOtherNames) {
  testing::TempDir root;
  std::string staging = root / ".loram-staging";
  fs::create_directory(staging);
  std::ofstream(staging + "/.namespace.lock");
  const std::string stale = "0123456789abcdef01234567";
  const std::string stale_unlocked = "ABCDEF0123456789abcdef01";
  fs::create_directory(staging + "/" + stale);  // no .lock at all
  fs::create_directory(staging + "/" + stale_unlocked);
  std::ofstream(staging + "/" + stale_unlocked + "/.lock");
  for (auto keep : {"0123456789abcdef0123456", "0123456789abcdef012345678", "0123456789abcdef0123456g"})
    fs::create_directory(staging + "/" + keep);
  // A link planted with a launch name is never followed.
  fs::create_directory(root / "elsewhere");
  std::ofstream(root / "elsewhere/precious") << "x";
  fs::create_directory_symlink(root / "elsewhere", staging + "/fedcba9876543210fedcba98");

  // A live launch of another process: its lock is held.
  const std::string live = "1111111111111111aaaaaaaa";
  fs::create_directory(staging + "/" + live);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    int fd = ::open((staging + "/" + live + "/.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ::flock(fd, LOCK_EX);
    char c = 1;
    (void)!::write(pipe_fds[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(pipe_fds[0], &c, 1), 1);

  UniqueFd folder(::open(root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto launch = acquire_launch_dir(folder.get());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  ASSERT_TRUE(launch) << launch.error().text();
  EXPECT_FALSE(fs::exists(staging + "/" + stale));
  EXPECT_FALSE(fs::exists(staging + "/" + stale_unlocked));
  EXPECT_TRUE(fs::exists(staging + "/" + live));
  for (auto keep : {"0123456789abcdef0123456", "0123456789abcdef012345678", "0123456789abcdef0123456g"})
    EXPECT_TRUE(fs::exists(staging + "/" + keep)) << keep;
  EXPECT_TRUE(fs::is_symlink(staging + "/fedcba9876543210fedcba98"));
  EXPECT_TRUE(fs::exists(root / "elsewhere/precious"));
}

TEST(Staging, RefusesAUsersOwnFolderAndAdoptsAnEmptyOne) {
  testing::TempDir root;
  std::string staging = root / ".loram-staging";
  fs::create_directory(staging);
  std::ofstream(staging + "/mine.txt") << "user data";
  UniqueFd folder(::open(root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto refused = acquire_launch_dir(folder.get());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "the app's own folder is named .loram-staging");
  EXPECT_TRUE(fs::exists(staging + "/mine.txt"));
  EXPECT_FALSE(fs::exists(staging + "/.namespace.lock"));

  testing::TempDir other;
  fs::create_directory(other / ".loram-staging");
  UniqueFd other_folder(::open(other.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_TRUE(acquire_launch_dir(other_folder.get()));
}

TEST(Staging, WaitsForTheNamespaceLockThenGivesUp) {
  testing::TempDir root;
  std::string staging = root / ".loram-staging";
  fs::create_directory(staging);
  int held = ::open((staging + "/.namespace.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  UniqueFd folder(::open(root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto refused = acquire_launch_dir(folder.get());
  ::close(held);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "the staging directory is held by another launch");
}

TEST(Staging, RemoveTreeNeverFollowsLinks) {
  testing::TempDir root;
  fs::create_directories(root / "victim/a/b");
  std::ofstream(root / "victim/a/b/f") << "x";
  fs::create_directory(root / "keep");
  std::ofstream(root / "keep/k") << "k";
  fs::create_directory_symlink(root / "keep", root / "victim/a/link");
  UniqueFd dir(::open(root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(remove_tree_at(dir.get(), "victim"));
  EXPECT_FALSE(fs::exists(root / "victim"));
  EXPECT_TRUE(fs::exists(root / "keep/k"));
  EXPECT_TRUE(remove_tree_at(dir.get(), "victim"));  // gone already
  EXPECT_EQ(remove_tree_at(dir.get(), std::string("a\0b", 3)).error().text(), "NUL in path");
  EXPECT_EQ(make_dir_at(dir.get(), std::string("a\0b", 3), 0700).error().text(), "NUL in path");
}

TEST(Staging, ListsSortedWithinTheBudget) {
  testing::TempDir root;
  for (auto n : {"b", "a", "C", "\xff"}) std::ofstream(root / n);
  UniqueFd dir(::open(root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto names = list_dir_sorted(dir.get());
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::string>{"C", "a", "b", "\xEF\xBF\xBD"}));
  {
    // Three one-letter names (3 bytes each), U+FFFD (5), three commas: 17, and the brackets make 19.
    StorageLimitScope scope(19);
    EXPECT_TRUE(list_dir_sorted(dir.get()));
  }
  {
    StorageLimitScope scope(18);
    EXPECT_EQ(list_dir_sorted(dir.get()).error().text(), "storage result exceeds its byte limit");
  }
  EXPECT_EQ(storage_result_limit(), kDefaultStorageLimit);
}

}  // namespace
}  // namespace vorn
