#pragma once
// Files named "app:/<root>/<relative path>": opened or stamped without ever
// following a symbolic link below the root and without any path piece that
// could climb out of it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace front::core {

struct AppFileStamp {
  std::int32_t dev = 0;
  std::uint64_t ino = 0;
  std::int64_t size = 0;
  std::int64_t mtimeSec = 0;
  std::int64_t mtimeNsec = 0;
  bool operator==(const AppFileStamp&) const = default;
};

// An open read-only file; closes its descriptor when released.
class AppFile {
 public:
  explicit AppFile(int fd) : fd_(fd) {}
  AppFile(AppFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  AppFile& operator=(AppFile&&) = delete;
  ~AppFile();
  int fd() const { return fd_; }
  std::optional<std::string> read_all() const;

 private:
  int fd_;
};

namespace app_file_walk {
using Roots = std::map<std::string, std::filesystem::path>;
std::optional<AppFile> open(std::string_view path, const Roots& roots);
std::optional<AppFileStamp> stamp(std::string_view path, const Roots& roots);
std::optional<AppFile> open(const std::filesystem::path& directory, const std::vector<std::string>& pieces);
std::optional<AppFileStamp> stamp(const std::filesystem::path& directory, const std::vector<std::string>& pieces);
}  // namespace app_file_walk

}  // namespace front::core

template <>
struct std::hash<front::core::AppFileStamp> {
  std::size_t operator()(const front::core::AppFileStamp& s) const noexcept {
    std::size_t h = std::hash<std::int64_t>{}(s.dev);
    for (std::uint64_t v : {s.ino, static_cast<std::uint64_t>(s.size), static_cast<std::uint64_t>(s.mtimeSec),
                            static_cast<std::uint64_t>(s.mtimeNsec)})
      h = h * 1099511628211ull ^ std::hash<std::uint64_t>{}(v);
    return h;
  }
};
