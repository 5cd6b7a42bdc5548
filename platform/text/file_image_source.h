// File-backed image data: an animated image read from a file is decoded
// frame by frame over a long time, so its bytes are read on demand from a
// private duplicate of the caller's descriptor rather than held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace platform::text {

class FileImageData {
 public:
  FileImageData(const FileImageData&) = delete;
  FileImageData& operator=(const FileImageData&) = delete;
  FileImageData(FileImageData&& other) noexcept;
  FileImageData& operator=(FileImageData&& other) noexcept;
  ~FileImageData();

  // The size of the file when the source was made.
  std::int64_t size() const { return size_; }
  // Reads up to `count` bytes at `position`; fewer when the file ends or a
  // read fails (interrupted reads are retried).
  std::size_t read(void* buffer, off_t position, std::size_t count) const;

 private:
  friend struct FileImageSource;
  FileImageData(int fd, std::int64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::int64_t size_ = 0;
};

struct FileImageSource {
  // A data source over a regular, non-empty file open at `fd` (the caller
  // keeps its own descriptor); none for anything else.
  static std::optional<FileImageData> data_provider(int fd);
};

}  // namespace platform::text
