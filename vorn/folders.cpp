#include "vorn/folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "vorn/app_dirs.h"

namespace vorn {
namespace {

std::vector<std::string> split_components(std::string_view rest) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t slash = rest.find('/', start);
    if (slash == std::string_view::npos) slash = rest.size();
    if (slash > start) out.emplace_back(rest.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

std::string join_path(const std::string& base, std::string_view name) {
  return base == "/" ? "/" + std::string(name) : base + "/" + std::string(name);
}

bool inside(const std::string& path, const std::string& dir) {
  return path == dir || (path.size() > dir.size() && path.starts_with(dir) && (dir == "/" || path[dir.size()] == '/'));
}

// Components compared one by one, so "/a/b" sorts before "/a-c".
bool path_less(const std::string& a, const std::string& b) { return split_components(a) < split_components(b); }

}  // namespace

std::optional<WellKnownPath> parse_well_known(std::string_view path) {
  for (std::string_view folder : kWellKnownFolders) {
    if (path.size() >= folder.size() + 2 && path.starts_with(folder) && path.substr(folder.size(), 2) == ":/")
      return WellKnownPath{std::string(folder), std::string(path.substr(folder.size() + 2))};
  }
  return std::nullopt;
}

SysResult<std::string> XdgFolderResolver::folder_path(std::string_view name) const {
  static constexpr std::pair<std::string_view, std::string_view> kKeys[] = {
      {"desktop", "XDG_DESKTOP_DIR"},   {"documents", "XDG_DOCUMENTS_DIR"}, {"downloads", "XDG_DOWNLOAD_DIR"},
      {"music", "XDG_MUSIC_DIR"},       {"pictures", "XDG_PICTURES_DIR"},   {"videos", "XDG_VIDEOS_DIR"},
      {"screenshots", "XDG_PICTURES_DIR"}};
  static constexpr std::pair<std::string_view, std::string_view> kDefaults[] = {
      {"desktop", "Desktop"}, {"documents", "Documents"}, {"downloads", "Downloads"}, {"music", "Music"},
      {"pictures", "Pictures"}, {"videos", "Videos"},     {"screenshots", "Pictures"}};
  if (home_.empty() || home_[0] != '/') return std::unexpected(SysError::failed("no home directory"));
  std::string key, fallback;
  for (auto [n, k] : kKeys)
    if (n == name) key = k;
  for (auto [n, d] : kDefaults)
    if (n == name) fallback = d;
  if (key.empty()) return std::unexpected(SysError::failed("not a well-known folder"));
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string file = (config && config[0] == '/' ? std::string(config) : home_ + "/.config") + "/user-dirs.dirs";
  std::string dir = home_ + "/" + fallback;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(key + "=\"") || !line.ends_with('"')) continue;
    std::string value = line.substr(key.size() + 2, line.size() - key.size() - 3);
    if (value.starts_with("$HOME")) value = home_ + value.substr(5);
    if (value.starts_with('/')) dir = value;
  }
  if (name == "screenshots") dir += "/Screenshots";
  return dir;
}

SysResult<WalkResult> walk_granted_path(std::string_view path, const std::set<Identity>& stops,
                                        const std::vector<std::string>* app_dirs) {
  int root = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return std::unexpected(os_error(errno));
  UniqueFd current(root);
  std::string walked = "/";
  std::vector<std::string> pending = split_components(path);
  std::reverse(pending.begin(), pending.end());  // the next component is at the back
  int links = 0;
  for (;;) {
    struct stat st;
    if (::fstat(current.get(), &st) != 0) return std::unexpected(os_error(errno));
    if (stops.contains(Identity{st.st_dev, st.st_ino})) {
      std::vector<std::string> rest(pending.rbegin(), pending.rend());
      return WalkResult{walked, std::move(current), std::move(rest)};
    }
    if (pending.empty()) return WalkResult{walked, std::move(current), {}};
    std::string component = std::move(pending.back());
    pending.pop_back();
    if (component == ".") continue;
    if (component.find('\0') != std::string::npos) return std::unexpected(io_error("NUL in path", EINVAL));
    if (component == "..") {
      auto parent = open_at(current.get(), "..", O_RDONLY | O_DIRECTORY, 0);
      if (!parent) return std::unexpected(parent.error());
      current = std::move(*parent);
      std::size_t slash = walked.find_last_of('/');
      walked = slash == 0 ? "/" : walked.substr(0, slash);
      continue;
    }
    auto next = open_at(current.get(), component, O_RDONLY | O_DIRECTORY, 0);
    if (next) {
      current = std::move(*next);
      walked = join_path(walked, component);
      continue;
    }
    int e = next.error().os_error();
    struct stat entry;
    bool have = ::fstatat(current.get(), component.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
    if (e == ENOTDIR && have && S_ISREG(entry.st_mode) && pending.empty())
      return std::unexpected(SysError::failed("reaches a file, `" + join_path(walked, component) + "`"));
    if (!have || !S_ISLNK(entry.st_mode)) return std::unexpected(next.error());
    char target[1025];
    ssize_t n = ::readlinkat(current.get(), component.c_str(), target, sizeof target);
    if (n < 0) return std::unexpected(os_error(errno));
    std::string link_path = join_path(walked, component);
    std::string reason;
    if (app_dirs != nullptr) {
      for (const auto& dir : *app_dirs)
        if (inside(link_path, dir)) reason = "the app can replace";
    } else {
      bool own_dir = st.st_uid == ::geteuid();
      bool writable = ::faccessat(current.get(), ".", W_OK, AT_EACCESS) == 0;
      int access_error = writable ? 0 : errno;
      bool own_link = entry.st_uid == ::geteuid();
      if (own_dir || writable || own_link || (access_error != EROFS && access_error != EACCES))
        reason = "this user could have made";
    }
    if (!reason.empty())
      return std::unexpected(SysError::failed(link_path + " is a link " + reason +
                                              ", not followed to a grant line; grant the directory it points to"));
    if (++links > 40) return std::unexpected(os_error(ELOOP));
    std::string text(target, static_cast<std::size_t>(n));
    std::vector<std::string> parts = split_components(text);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back(*it);
    if (text.starts_with('/')) {
      int r = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (r < 0) return std::unexpected(os_error(errno));
      current.reset(r);
      walked = "/";
    }
  }
}

SysResult<std::vector<std::string>> normalize_native(std::string_view path, bool refuse_nul) {
  if (!path.starts_with('/'))
    return std::unexpected(SysError::failed("TypeError: path must be absolute: " + std::string(path)));
  std::vector<std::string> parts;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view c = path.substr(start, slash - start);
    if (c == "..") {
      if (parts.empty())
        return std::unexpected(SysError::failed("TypeError: path escapes the root: " + std::string(path)));
      parts.pop_back();
    } else if (!c.empty() && c != ".") {
      if (refuse_nul && c.find('\0') != std::string_view::npos)
        return std::unexpected(SysError::failed("TypeError: path has a . or .. part: " + std::string(path)));
      parts.emplace_back(c);
    }
    start = slash + 1;
  }
  return parts;
}

std::string join_native(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string canonical_prefix(std::string_view path) {
  std::string head(path);
  std::vector<std::string> set_aside;
  for (;;) {
    char resolved[PATH_MAX];
    if (::realpath(head.c_str(), resolved) != nullptr) {
      std::string out = resolved;
      for (auto it = set_aside.rbegin(); it != set_aside.rend(); ++it) out = join_path(out, *it);
      return out;
    }
    std::size_t slash = head.find_last_of('/');
    if (slash == std::string::npos || head == "/") return std::string(path);
    set_aside.push_back(head.substr(slash + 1));
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
}

void FolderService::register_write_roots(const grants::GrantTable& table, const std::vector<std::string>& extra) {
  std::lock_guard guard(mutex_);
  std::vector<std::string> paths = extra;
  for (const auto& g : table) {
    if (g.kind != grants::GrantKind::FsWrite || g.target.empty()) continue;
    std::string base;
    if (g.target[0] == "home:" && home_)
      base = *home_;
    else if (g.target[0].empty())
      base = "/";
    else
      continue;
    for (std::size_t i = 1; i < g.target.size(); ++i) base = join_path(base, g.target[i]);
    paths.push_back(base);
  }
  for (auto& p : paths) write_roots_.push_back(canonical_prefix(p));
  std::sort(write_roots_.begin(), write_roots_.end(), path_less);
  std::vector<std::string> outer;
  for (const auto& p : write_roots_) {
    bool nested = false;
    for (const auto& o : outer) nested = nested || inside(p, o);
    if (!nested) outer.push_back(p);
  }
  write_roots_ = std::move(outer);
}

std::vector<std::string> FolderService::write_roots() const {
  std::lock_guard guard(mutex_);
  return write_roots_;
}

SysResult<std::string> FolderService::resolve(std::string_view name) const {
  std::lock_guard guard(mutex_);
  auto path = resolver_->folder_path(name);
  if (!path) return std::unexpected(path.error());
  std::set<Identity> stops;
  for (const auto& root : write_roots_) {
    struct stat st;
    if (::stat(root.c_str(), &st) == 0) stops.insert(Identity{st.st_dev, st.st_ino});
  }
  auto walk = walk_granted_path(*path, stops, nullptr);
  if (!walk) return std::unexpected(walk.error());
  std::string out = walk->walked;
  for (const auto& c : walk->rest) out = join_path(out, c);
  return out;
}

SysResult<std::string> resolve_well_known(const FolderService* service, std::string_view path) {
  auto parsed = parse_well_known(path);
  if (!parsed) return std::unexpected(SysError::invalid(path));
  auto components = split_components(parsed->rest);
  for (const auto& c : components)
    if (c == "." || c == ".." || c.find('\0') != std::string::npos)
      return std::unexpected(SysError::failed("TypeError: path has a . or .. part or NUL"));
  if (service == nullptr)
    return std::unexpected(SysError::failed("NotSupportedError: well-known folders are unavailable on this host"));
  auto dir = service->resolve(parsed->folder);
  if (!dir) return std::unexpected(SysError::failed(parsed->folder + ": " + dir.error().text()));
  if (dir->empty() || (*dir)[0] != '/') return std::unexpected(SysError::invalid(*dir));
  std::string out = *dir;
  for (const auto& c : components) out = join_path(out, c);
  return out;
}

namespace {

// The folders below the home directory, in the order of the names.
constexpr std::pair<std::string_view, std::string_view> kRelativeFolders[] = {
    {"music", "Music"},         {"videos", "Videos"},       {"desktop", "Desktop"}, {"pictures", "Pictures"},
    {"documents", "Documents"}, {"downloads", "Downloads"}, {"screenshots", "Pictures/Screenshots"}};

std::optional<std::string_view> relative_folder(std::string_view name) {
  for (auto [n, r] : kRelativeFolders)
    if (n == name) return r;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> home_directory() {
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      entry.pw_dir == nullptr)
    return std::nullopt;
  return std::string(entry.pw_dir);
}

SysResult<std::string> well_known_folder_path(std::string_view name) {
  auto home = home_directory();
  if (!home || !relative_folder(name)) return std::unexpected(os_error(ENOENT));
  auto path = XdgFolderResolver(*home).folder_path(name);
  if (!path || path->empty() || (*path)[0] != '/') return std::unexpected(os_error(ENOENT));
  struct stat st;
  if (::stat(path->c_str(), &st) != 0) {
    if (errno == ENOTDIR) return std::unexpected(os_error(ENOENT));
    return std::unexpected(os_error(errno));
  }
  if (!S_ISDIR(st.st_mode)) return std::unexpected(os_error(ENOENT));
  return *path;
}

SysResult<OpenedFolder> open_well_known_folder(int base, const std::string& base_path, std::string_view name) {
  auto relative = relative_folder(name);
  if (!relative) return std::unexpected(os_error(ENOENT));
  int copy = ::fcntl(base, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return std::unexpected(os_error(errno));
  UniqueFd current(copy);
  for (const auto& component : split_components(*relative)) {
    if (::mkdirat(current.get(), component.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(os_error(errno));
    auto next = open_relative(current.get(), component, O_RDONLY | O_DIRECTORY);
    if (!next) return std::unexpected(next.error());
    current = std::move(*next);
  }
  return OpenedFolder{join_path(base_path, *relative), std::move(current)};
}

SysResult<UniqueFd> open_relative(int dir, std::string_view path, int flags) {
  if (path.find('\0') != std::string_view::npos) return std::unexpected(io_error("NUL in path", EINVAL));
  std::string p(path);
  int fd = ::openat(dir, p.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(os_error(errno));
  return UniqueFd(fd);
}

SysResult<struct stat> stat_relative(int dir, std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::unexpected(io_error("NUL in path", EINVAL));
  std::string p(path);
  struct stat st;
  if (::fstatat(dir, p.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(os_error(errno));
  return st;
}

}  // namespace vorn
