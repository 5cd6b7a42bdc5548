#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/scope.h"

namespace fs = std::filesystem;

namespace {

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("orv-atomic-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::size_t entries() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path dir_;
};

TEST_F(AtomicFile, WritesAndReplaces) {
  fs::path target = dir_ / "settings.json";
  ASSERT_TRUE(base::write_file_atomic(target, "first"));
  ASSERT_TRUE(base::write_file_atomic(target, "second, longer"));
  EXPECT_EQ(base::read_file(target).value(), "second, longer");
  EXPECT_EQ(entries(), 1u);  // no temporary file left behind
}

TEST_F(AtomicFile, FailureMidwayKeepsTheOldFileWhole) {
  fs::path target = dir_ / "history.json";
  ASSERT_TRUE(base::write_file_atomic(target, "old content"));
  auto result =
      base::write_file_atomic_with(target, [](int fd) -> std::expected<void, base::IoError> {
        if (auto ok = base::write_all(fd, "half of the new"); !ok) return ok;
        return std::unexpected(base::IoError{"disk full"});
      });
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("disk full"), std::string::npos);
  EXPECT_EQ(base::read_file(target).value(), "old content");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFile, CreatesWithTheFinalModeDespiteTheUmask) {
  fs::path target = dir_ / "secret.json";
  mode_t old = ::umask(0);
  base::ScopeExit restore([old] { ::umask(old); });
  ASSERT_TRUE(base::write_file_atomic(target, "token", 0600));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AtomicFile, MissingDirectoryIsAnError) {
  auto result = base::write_file_atomic(dir_ / "nope" / "x.json", "x");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("create"), std::string::npos);
  EXPECT_FALSE(base::read_file(dir_ / "absent"));
}

}  // namespace
