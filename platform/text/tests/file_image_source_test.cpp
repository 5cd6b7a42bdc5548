#include "platform/text/file_image_source.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace platform::text {
namespace {

class FileImage : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orv-file-image-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  int open_file(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return ::open((dir_ / name).c_str(), O_RDONLY);
  }
  std::filesystem::path dir_;
};

TEST_F(FileImage, ReadsItsOwnDuplicateOnDemand) {
  const int fd = open_file("frames.gif", "GIF89a-and-some-frames");
  ASSERT_GE(fd, 0);
  auto source = FileImageSource::data_provider(fd);
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(source->size(), 22);
  ::close(fd);  // the caller's descriptor goes; the source keeps reading
  char buffer[32] = {};
  EXPECT_EQ(source->read(buffer, 0, 6), 6u);
  EXPECT_EQ(std::string(buffer, 6), "GIF89a");
  // A read across the end returns what is there.
  EXPECT_EQ(source->read(buffer, 16, 20), 6u);
  EXPECT_EQ(std::string(buffer, 6), "frames");
  EXPECT_EQ(source->read(buffer, 40, 4), 0u);
  FileImageData moved = std::move(*source);
  EXPECT_EQ(moved.read(buffer, 0, 3), 3u);
}

TEST_F(FileImage, OnlyRegularNonEmptyFiles) {
  const int empty = open_file("empty.gif", "");
  ASSERT_GE(empty, 0);
  EXPECT_FALSE(FileImageSource::data_provider(empty).has_value());
  ::close(empty);
  const int dir = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  EXPECT_FALSE(FileImageSource::data_provider(dir).has_value());
  ::close(dir);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  EXPECT_FALSE(FileImageSource::data_provider(pipe_fds[0]).has_value());
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  EXPECT_FALSE(FileImageSource::data_provider(-1).has_value());
}

}  // namespace
}  // namespace platform::text
