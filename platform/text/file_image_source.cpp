#include "platform/text/file_image_source.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace platform::text {

FileImageData::FileImageData(FileImageData&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

FileImageData& FileImageData::operator=(FileImageData&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

FileImageData::~FileImageData() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t FileImageData::read(void* buffer, off_t position, std::size_t count) const {
  if (fd_ < 0) return 0;
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd_, static_cast<char*>(buffer) + done, count - done,
                                position + off_t(done));
    if (got > 0) {
      done += std::size_t(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      break;
    }
  }
  return done;
}

std::optional<FileImageData> FileImageSource::data_provider(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode) || st.st_size <= 0) return std::nullopt;
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::nullopt;
  return FileImageData(copy, std::int64_t(st.st_size));
}

}  // namespace platform::text
