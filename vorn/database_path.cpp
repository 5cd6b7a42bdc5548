#include "vorn/database_path.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>

#include "grants/checks.h"
#include "vorn/folders.h"

namespace vorn {
namespace {

bool sqlite_granted(const grants::GrantTable& table, std::string_view path) {
  return grants::grants_allow(table, grants::GrantRequest::named(grants::RequestKind::SqliteOpen, path));
}

}  // namespace

SysResult<std::string> database_path(const grants::GrantTable& table, const AppDirectories* dirs,
                                     std::string_view path) {
  if (path.starts_with("app:")) {
    if (!sqlite_granted(table, path)) return std::unexpected(SysError::denied("sqlite.open"));
    if (dirs == nullptr) return std::unexpected(fs_error("app directories are not configured"));
    auto parsed = AppPath::parse(path);
    if (!parsed) return std::unexpected(parsed.error());
    auto parent = open_parent(*dirs, path);
    if (!parent) return std::unexpected(parent.error());
    std::string platform = dirs->path(parsed->dir);
    for (const auto& s : parsed->segments) platform += "/" + s;
    std::string parent_path = platform.substr(0, platform.find_last_of('/'));
    struct stat by_name, by_handle;
    if (::stat(parent_path.c_str(), &by_name) != 0) return std::unexpected(fs_os_error(errno));
    if (::fstat(parent->dir.get(), &by_handle) != 0) return std::unexpected(fs_os_error(errno));
    if (by_name.st_dev != by_handle.st_dev || by_name.st_ino != by_handle.st_ino)
      return std::unexpected(fs_error("app directory was replaced"));
    struct stat leaf;
    if (::fstatat(parent->dir.get(), parent->leaf.c_str(), &leaf, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return std::unexpected(fs_os_error(errno));
    } else if (S_ISLNK(leaf.st_mode)) {
      return std::unexpected(fs_os_error(ELOOP));
    } else if (!S_ISREG(leaf.st_mode)) {
      return std::unexpected(fs_error("database is not a regular file"));
    }
    return platform;
  }
  auto parts = normalize_native(path, false);
  if (!parts) return std::unexpected(parts.error());
  std::string normalized = join_native(*parts);
  if (!sqlite_granted(table, normalized)) return std::unexpected(SysError::denied("sqlite.open"));
  std::string canonical = canonical_prefix(normalized);
  // The grant lines' own directories, canonical the same way.
  std::set<grants::Grant> lines;
  for (const auto& g : table) {
    grants::Grant copy = g;
    if (g.kind == grants::GrantKind::SqliteOpen && !g.target.empty() && g.target[0].empty()) {
      std::string text;
      for (std::size_t i = 1; i < g.target.size(); ++i) text += "/" + g.target[i];
      if (text.empty()) text = "/";
      if (auto t = grants::parse_fs_target(canonical_prefix(text))) copy.target = *t;
    }
    lines.insert(std::move(copy));
  }
  if (!sqlite_granted(grants::GrantTable(std::move(lines)), canonical))
    return std::unexpected(SysError::denied("sqlite.open"));
  return canonical;
}

}  // namespace vorn
