#pragma once
// App directories and app paths. The host prepares three directories for the
// application (data, cache, temporary files); application code names files
// in them as "app:/data/...", "app:/cache/..." or "app:/tmp/...". Paths are
// resolved relative to the directories' open descriptors, one segment at a
// time, never following a symbolic link and never leaving the directory.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "grants/grant_table.h"
#include "vorn/error.h"
#include "vorn/fd.h"

namespace vorn {

enum class AppDir : std::uint8_t { Data = 0, Cache = 1, Tmp = 2 };

inline constexpr std::string_view kAppDirNames[] = {"data", "cache", "tmp"};

class AppDirectories {
 public:
  // Descriptors of -1 stand for a directory that is not available.
  AppDirectories(std::array<int, 3> fds, std::array<std::string, 3> paths) : fds_(fds), paths_(std::move(paths)) {}
  ~AppDirectories();
  AppDirectories(const AppDirectories&) = delete;
  AppDirectories& operator=(const AppDirectories&) = delete;

  // A new descriptor of the directory that the caller owns.
  SysResult<UniqueFd> dir_fd(AppDir dir) const;
  // The directory's canonical absolute path.
  const std::string& path(AppDir dir) const { return paths_[static_cast<std::size_t>(dir)]; }

 private:
  std::array<int, 3> fds_;
  std::array<std::string, 3> paths_;
};

using SharedAppDirectories = std::shared_ptr<const AppDirectories>;

struct AppPath {
  AppDir dir = AppDir::Data;
  std::vector<std::string> segments;  // as written; empty segments are kept

  static SysResult<AppPath> parse(std::string_view text);
};

SysResult<SharedAppDirectories> open_app_root(std::string_view data, std::string_view cache, std::string_view tmp);

struct ParentDir {
  UniqueFd dir;
  std::string leaf;
};

SysResult<ParentDir> open_parent(const AppDirectories& dirs, std::string_view path);
SysResult<UniqueFd> open_app_path(const AppDirectories& dirs, std::string_view path);
SysResult<UniqueFd> open_app_file_for_read(const AppDirectories& dirs, const grants::GrantTable& grants,
                                           std::string_view path);

// Reads the whole regular file within `limit` bytes; `abandoned` is asked
// before every read. The descriptor is always closed.
SysResult<std::string> read_to_end_limited(UniqueFd fd, std::uint64_t limit, const std::function<bool()>& abandoned);

// openat with close-on-exec and no-follow added; a NUL in the name is refused.
SysResult<UniqueFd> open_at(int dir, std::string_view name, int flags, unsigned mode);

// ".loram-staging" in any ASCII case.
bool is_staging_name(std::string_view name);

inline constexpr std::string_view kStagingName = ".loram-staging";
inline constexpr std::string_view kByteLimitMessage = "storage result exceeds its byte limit";

}  // namespace vorn
