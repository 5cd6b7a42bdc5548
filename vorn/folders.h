#pragma once
// The well-known folders (desktop:/, documents:/, ... screenshots:/), turned
// into native directories by the host's folder resolver, and the walk by
// which a native directory named in a grant line is reached on disk without
// following a link that the app or this user could have planted.
#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "grants/grant_table.h"
#include "vorn/error.h"
#include "vorn/fd.h"

namespace vorn {

inline constexpr std::string_view kWellKnownFolders[] = {"desktop", "documents", "downloads", "music",
                                                         "pictures", "videos",    "screenshots"};

struct WellKnownPath {
  std::string folder;
  std::string rest;
};
std::optional<WellKnownPath> parse_well_known(std::string_view path);

// Maps a folder name to an absolute native directory.
class FolderResolver {
 public:
  virtual ~FolderResolver() = default;
  virtual SysResult<std::string> folder_path(std::string_view name) const = 0;
};

// The user's folders from the XDG user-directory settings
// ($XDG_CONFIG_HOME/user-dirs.dirs), with the usual names under the home
// directory where a folder is not set; screenshots live in Pictures.
class XdgFolderResolver final : public FolderResolver {
 public:
  explicit XdgFolderResolver(std::string home) : home_(std::move(home)) {}
  SysResult<std::string> folder_path(std::string_view name) const override;

 private:
  std::string home_;
};

struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  auto operator<=>(const Identity&) const = default;
};

struct WalkResult {
  std::string walked;
  UniqueFd dir;
  std::vector<std::string> rest;
};

// Opens the path one component at a time from "/"; stops at a directory
// whose identity is listed and hands back the rest. `app_dirs` (the app's
// own directories) changes which links are refused.
SysResult<WalkResult> walk_granted_path(std::string_view path, const std::set<Identity>& stops,
                                        const std::vector<std::string>* app_dirs);

// The canonical form of the longest existing leading part, then the rest as written.
std::string canonical_prefix(std::string_view path);

// The components of an absolute native path, "." and empty ones dropped and
// ".." resolved; a relative path or one that climbs above "/" is refused
// with a TypeError. With `refuse_nul`, so is a component holding a NUL.
SysResult<std::vector<std::string>> normalize_native(std::string_view path, bool refuse_nul);
// "/" and the components; "/" alone when there are none.
std::string join_native(const std::vector<std::string>& parts);

class FolderService {
 public:
  FolderService(std::optional<std::string> home, std::shared_ptr<const FolderResolver> resolver)
      : home_(std::move(home)), resolver_(std::move(resolver)) {}
  void register_write_roots(const grants::GrantTable& grants, const std::vector<std::string>& extra);
  std::vector<std::string> write_roots() const;
  // The folder's native path, reached by the walk.
  SysResult<std::string> resolve(std::string_view name) const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> home_;
  std::vector<std::string> write_roots_;
  std::shared_ptr<const FolderResolver> resolver_;
};

SysResult<std::string> resolve_well_known(const FolderService* service, std::string_view path);

// The current user's home directory from the password database (HOME is
// not consulted).
std::optional<std::string> home_directory();

// The folder's absolute path under the home directory; a folder that is not
// a directory, and an unknown name, are the not-found error.
SysResult<std::string> well_known_folder_path(std::string_view name);

// The folder below an open base directory, created owner-only where missing,
// never through a link: the joined path and an open handle.
struct OpenedFolder {
  std::string path;
  UniqueFd dir;
};
SysResult<OpenedFolder> open_well_known_folder(int base, const std::string& base_path, std::string_view name);

// A path relative to an open directory, with a final link never followed.
SysResult<UniqueFd> open_relative(int dir, std::string_view path, int flags);
SysResult<struct stat> stat_relative(int dir, std::string_view path);

}  // namespace vorn
