// The entry of the application file system: which family of rules a call
// follows, the grants it needs, and the root its paths resolve against.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/random.h>

#include <cerrno>
#include <set>
#include <mutex>
#include <shared_mutex>

#include "grants/checks.h"
#include "grants/targets.h"
#include "vorn/durable.h"
#include "vorn/folders.h"
#include "vorn/fs.h"
#include "vorn/staging.h"
#include "vorn/storage_limit.h"

namespace vorn {

SysResult<void> write_atomically(int temp_dir, int dest_dir, const std::string& leaf, std::string_view bytes);
SysResult<FsResult> unlock_handle(std::string_view text);

namespace {

std::shared_mutex g_folders_mutex;
HostFolderConfig g_folders;

bool is_well_known_path(std::string_view path) {
  for (std::string_view root : grants::kFsRoots)
    if (grants::is_well_known_root(root) && path.size() > root.size() && path.starts_with(root) &&
        path[root.size()] == '/')
      return true;
  return false;
}

bool request_granted(const grants::GrantTable& table, grants::RequestKind kind, std::string_view path) {
  return grants::grants_allow(table, grants::GrantRequest::named(kind, path));
}

SysResult<void> need(const grants::GrantTable& table, bool write, std::string_view path) {
  if (request_granted(table, write ? grants::RequestKind::FsWrite : grants::RequestKind::FsRead, path)) return {};
  return std::unexpected(SysError::denied(write ? "fs.write" : "fs.read"));
}

bool is_read(FsOp op) { return fs_op_info(op).family == FsFamily::Read; }
bool is_write(FsOp op) { return fs_op_info(op).family == FsFamily::Write; }
bool is_two_path(FsOp op) { return fs_op_info(op).family == FsFamily::TwoPath; }

SysResult<void> check_path_grants(const grants::GrantTable& table, FsOp op, std::string_view path,
                                  std::optional<std::string_view> second) {
  if (is_read(op)) return need(table, false, path);
  if (is_write(op)) return need(table, true, path);
  if (!is_two_path(op)) return {};
  if (!second) return std::unexpected(SysError::invalid("this operation needs a destination path"));
  if (op == FsOp::Rename)
    if (auto r = need(table, true, path); !r) return r;
  if (auto r = need(table, false, path); !r) return r;
  return need(table, true, *second);
}

SysResult<RootedPath> open_rooted(const std::string& dir, std::string root_name, std::vector<std::string> rest) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(fs_os_error(errno));
  return RootedPath{UniqueFd(fd), std::move(root_name), std::move(rest)};
}

// The deepest grant line of the family whose directory holds the path.
SysResult<RootedPath> resolve_native_path(const grants::GrantTable& table, const AppDirectories* dirs,
                                          const std::vector<std::string>& parts, bool writing) {
  grants::GrantKind kind = writing ? grants::GrantKind::FsWrite : grants::GrantKind::FsRead;
  const grants::FsTarget* best = nullptr;
  for (const auto& g : table) {
    if (g.kind != kind || g.target.empty() || !g.target[0].empty()) continue;
    if (g.target.size() - 1 > parts.size()) continue;
    bool prefix = true;
    for (std::size_t i = 1; i < g.target.size() && prefix; ++i) prefix = g.target[i] == parts[i - 1];
    if (prefix && (best == nullptr || g.target.size() > best->size())) best = &g.target;
  }
  if (best == nullptr) return std::unexpected(SysError::denied(writing ? "fs.write" : "fs.read"));
  std::vector<std::string> below(parts.begin() + static_cast<std::ptrdiff_t>(best->size() - 1), parts.end());
  std::vector<std::string> dir_parts(best->begin() + 1, best->end());
  std::string dir = join_native(dir_parts);
  // The grant's directory is reached from "/" without following a link this
  // user or another app could have planted, and never into the app's own
  // directories, where the walk stops and hands back the rest.
  std::set<Identity> stops;
  if (dirs != nullptr) {
    for (auto d : {AppDir::Data, AppDir::Cache, AppDir::Tmp}) {
      struct stat st;
      if (::stat(dirs->path(d).c_str(), &st) == 0) stops.insert(Identity{st.st_dev, st.st_ino});
    }
  }
  auto walk = walk_granted_path(dir, stops, nullptr);
  if (!walk) return std::unexpected(SysError::failed("filesystem: " + walk.error().text()).with_os_error(walk.error().os_error()));
  walk->rest.insert(walk->rest.end(), below.begin(), below.end());
  return RootedPath{std::move(walk->dir), dir, std::move(walk->rest)};
}

SysResult<RootedPath> resolve_home_or_bundle(std::string_view path) {
  HostFolderConfig folders = host_folders();
  bool home = path.starts_with("home:/");
  const std::optional<std::string>& dir = home ? folders.home : folders.bundle;
  std::string name = home ? "home" : "bundle";
  if (!dir) return std::unexpected(SysError::failed("unsupported: no " + name + ": directory here"));
  std::string_view rest = path.substr(home ? 6 : 8);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t slash = rest.find('/', start);
    if (slash == std::string_view::npos) slash = rest.size();
    std::string_view c = rest.substr(start, slash - start);
    if (c == "." || c == ".." || c.find('\0') != std::string_view::npos)
      return std::unexpected(SysError::failed("TypeError: path has a . or .. part: " + std::string(path)));
    if (!c.empty()) parts.emplace_back(c);
    start = slash + 1;
  }
  return open_rooted(*dir, name, std::move(parts));
}

SysResult<RootedPath> app_rooted(const AppDirectories& dirs, const AppPath& path) {
  auto fd = dirs.dir_fd(path.dir);
  if (!fd) return std::unexpected(fd.error());
  return RootedPath{std::move(*fd), "app", path.segments};
}


SysResult<FsResult> app_family(const grants::GrantTable& table, const AppDirectories* dirs, FsOp op,
                               std::string_view path, std::optional<std::string_view> second,
                               std::optional<std::string_view> data) {
  if (dirs == nullptr) return std::unexpected(SysError::failed("app directories are not configured"));
  auto parsed = AppPath::parse(path);
  if (!parsed) return std::unexpected(parsed.error());
  if (op == FsOp::Unlock) return std::unexpected(fs_error("not an operation on a path below a root"));
  if (is_read(op) || op == FsOp::CopyFile || op == FsOp::Rename)
    if (auto r = need(table, false, path); !r) return std::unexpected(r.error());
  if (is_write(op) || op == FsOp::Rename)
    if (auto r = need(table, true, path); !r) return std::unexpected(r.error());
  std::optional<AppPath> dest;
  if (is_two_path(op)) {
    if (!second) return std::unexpected(fs_error("operation needs destination"));
    auto d = AppPath::parse(*second);
    if (!d) return std::unexpected(d.error());
    if (auto r = need(table, true, *second); !r) return std::unexpected(r.error());
    dest = std::move(*d);
  }
  if (op == FsOp::Realpath) {
    auto fd = open_app_path(*dirs, path);
    if (!fd) return std::unexpected(fd.error());
    std::string text = "app:/" + std::string(kAppDirNames[static_cast<std::size_t>(parsed->dir)]);
    for (const auto& s : parsed->segments) text += "/" + s;
    return FsText{std::move(text)};
  }
  auto rooted = app_rooted(*dirs, *parsed);
  if (!rooted) return std::unexpected(rooted.error());
  if (op == FsOp::Readdir && parsed->segments.empty()) {
    auto names = run_rooted_op(op, *rooted, nullptr, data, -1);
    if (!names) return names;
    auto& list = std::get<FsNames>(*names);
    std::erase_if(list, [](const std::string& n) { return is_staging_name(n); });
    return names;
  }
  std::optional<RootedPath> dest_rooted;
  if (dest) {
    auto d = app_rooted(*dirs, *dest);
    if (!d) return std::unexpected(d.error());
    dest_rooted = std::move(*d);
  }
  UniqueFd staging;
  if (op == FsOp::AtomicWriteFile) {
    auto s = app_staging_dir(*dirs);
    if (!s) return std::unexpected(s.error());
    staging = std::move(*s);
  }
  return run_rooted_op(op, *rooted, dest_rooted ? &*dest_rooted : nullptr, data, staging.get());
}

std::uint64_t json_string_size(std::string_view s) {
  std::uint64_t n = 2;
  for (unsigned char c : s) {
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t')
      n += 2;
    else if (c < 0x20)
      n += 6;
    else
      n += 1;
  }
  return n;
}


// One file opened read-only in any scheme but doc:/ (a program's standard
// input, the source of a copy into a well-known folder).
SysResult<UniqueFd> open_for_read_impl(const grants::GrantTable& table, const AppDirectories* dirs, std::string_view path) {
  if (is_well_known_path(path)) return std::unexpected(SysError::failed("denied: well-known folders only create files"));
  if (path.starts_with("app:/")) {
    if (dirs == nullptr) return std::unexpected(SysError::failed("app directories are not configured"));
    return open_app_file_for_read(*dirs, table, path);
  }
  if (path.starts_with("doc:/")) return std::unexpected(SysError::failed("unsupported: no document service"));
  SysResult<RootedPath> rooted = std::unexpected(SysError::failed(""));
  if (path.starts_with("home:/") || path.starts_with("bundle:/")) {
    if (auto r = need(table, false, path); !r) return std::unexpected(r.error());
    rooted = resolve_home_or_bundle(path);
  } else {
    auto parts = normalize_native(path, true);
    if (!parts) return std::unexpected(parts.error());
    if (auto r = need(table, false, join_native(*parts)); !r) return std::unexpected(r.error());
    rooted = resolve_native_path(table, dirs, *parts, false);
  }
  if (!rooted) return std::unexpected(rooted.error());
  auto fd = open_leaf(*rooted);
  struct stat st;
  if (!fd || ::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::unexpected(SysError::failed(std::string(path) + ": not a regular file"));
  return std::move(*fd);
}

// Well-known folders take new files only: nothing that exists is replaced.
SysResult<FsResult> well_known_op(const grants::GrantTable& table, const AppDirectories* dirs, FsOp op,
                                  std::string_view path, std::optional<std::string_view> second,
                                  std::optional<std::string_view> data) {
  HostFolderConfig config = host_folders();
  if (!config.folders)
    return std::unexpected(SysError::failed("NotSupportedError: well-known folders are unavailable on this host"));
  bool single = !second && is_well_known_path(path) &&
                (op == FsOp::WriteFile || op == FsOp::AtomicWriteFile || op == FsOp::Mkdir || op == FsOp::Realpath);
  bool copy_in = op == FsOp::CopyFile && second && path.starts_with("app:/") && is_well_known_path(*second);
  if (!single && !copy_in) return std::unexpected(SysError::failed("denied: well-known folders only create files"));
  std::string_view target = copy_in ? *second : path;
  if (auto r = need(table, true, target); !r) return std::unexpected(r.error());
  auto parsed = parse_well_known(target);
  auto native = resolve_well_known(config.folders.get(), target);
  if (!native) return std::unexpected(native.error());
  auto base_dir = config.folders->resolve(parsed->folder);
  if (!base_dir) return std::unexpected(SysError::failed(parsed->folder + ": " + base_dir.error().text()));
  std::vector<std::string> components;
  for (std::size_t start = 0; start <= parsed->rest.size();) {
    std::size_t slash = parsed->rest.find('/', start);
    if (slash == std::string::npos) slash = parsed->rest.size();
    if (slash > start) components.push_back(parsed->rest.substr(start, slash - start));
    start = slash + 1;
  }
  int fd = ::open(base_dir->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(fs_os_error(errno));
  RootedPath rooted{UniqueFd(fd), parsed->folder, components};
  std::string bytes = data ? std::string(*data) : std::string();
  switch (op) {
    case FsOp::Realpath: {
      if (!components.empty()) {
        auto parent = walk_to_parent(rooted);
        if (!parent) return std::unexpected(parent.error());
        struct stat st;
        if (::fstatat(parent->first.get(), parent->second.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
          return std::unexpected(fs_os_error(errno));
        if (S_ISLNK(st.st_mode)) return std::unexpected(fs_os_error(ELOOP));
      }
      return FsText{*native};
    }
    case FsOp::Mkdir: {
      UniqueFd current(::fcntl(rooted.root.get(), F_DUPFD_CLOEXEC, 3));
      for (const auto& c : components) {
        auto made = make_dir_at(current.get(), c, 0700);
        if (!made) return std::unexpected(fs_os_error(made.error().os_error()));
        auto next = open_at(current.get(), c, O_RDONLY | O_DIRECTORY, 0);
        if (!next) return std::unexpected(fs_os_error(next.error().os_error()));
        current = std::move(*next);
      }
      return std::monostate{};
    }
    case FsOp::WriteFile:
    case FsOp::CopyFile: {
      auto parent = walk_to_parent(rooted);
      if (!parent) return std::unexpected(parent.error());
      UniqueFd source;
      if (op == FsOp::CopyFile) {
        auto src = open_for_read_impl(table, dirs, path);
        if (!src) return std::unexpected(src.error());
        source = std::move(*src);
      }
      auto out = open_at(parent->first.get(), parent->second, O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (!out) return std::unexpected(fs_os_error(out.error().os_error()));
      if (op == FsOp::WriteFile) {
        if (auto w = durable::write_all(out->get(), bytes); !w) return std::unexpected(fs_os_error(w.error().os_error()));
        return std::monostate{};
      }
      char buffer[8192];
      for (;;) {
        ssize_t n = ::read(source.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(fs_os_error(errno));
        if (n == 0) break;
        if (auto w = durable::write_all(out->get(), std::string_view(buffer, static_cast<std::size_t>(n))); !w)
          return std::unexpected(fs_os_error(w.error().os_error()));
      }
      return std::monostate{};
    }
    case FsOp::AtomicWriteFile: {
      auto parent = walk_to_parent(rooted);
      if (!parent) return std::unexpected(parent.error());
      unsigned char raw[16];
      if (::getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) return std::unexpected(fs_os_error(errno));
      static const char* hex = "0123456789abcdef";
      std::string temp = ".vorn-";
      for (unsigned char c : raw) {
        temp += hex[c >> 4];
        temp += hex[c & 15];
      }
      auto out = open_at(parent->first.get(), temp, O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (!out) return std::unexpected(fs_os_error(out.error().os_error()));
      int e = 0;
      if (auto w = durable::write_all(out->get(), bytes); !w) e = w.error().os_error();
      if (e == 0) e = durable::flush_fd(out->get());
      out->reset();
      if (e == 0 && ::renameat2(parent->first.get(), temp.c_str(), parent->first.get(), parent->second.c_str(),
                                RENAME_NOREPLACE) != 0)
        e = errno;
      if (e != 0) {
        ::unlinkat(parent->first.get(), temp.c_str(), 0);
        return std::unexpected(fs_os_error(e));
      }
      return std::monostate{};
    }
    default:
      break;
  }
  return std::unexpected(SysError::failed("denied: well-known folders only create files"));
}
}  // namespace

SysResult<UniqueFd> open_for_read(const grants::GrantTable& table, const AppDirectories* dirs, std::string_view path) {
  return open_for_read_impl(table, dirs, path);
}

SysResult<UniqueFd> app_staging_dir(const AppDirectories& dirs) {
  std::string data = dirs.path(AppDir::Data);
  std::size_t slash = data.find_last_of('/');
  std::string folder = slash == 0 ? "/" : data.substr(0, slash);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(fs_os_error(errno));
  UniqueFd folder_fd(fd);
  auto launch = acquire_launch_dir(folder_fd.get());
  if (!launch) return std::unexpected(SysError::failed("filesystem: " + launch.error().text()));
  return launch;
}

std::optional<FsOp> fs_op_named(std::string_view name) {
  for (const auto& info : kFsOps)
    if (info.name == name) return info.op;
  return std::nullopt;
}

void install_host_folders(HostFolderConfig config) {
  std::unique_lock guard(g_folders_mutex);
  g_folders = std::move(config);
}

HostFolderConfig host_folders() {
  std::shared_lock guard(g_folders_mutex);
  return g_folders;
}

std::uint64_t fs_result_json_size(const FsResult& result) {
  return std::visit(
      [](const auto& r) -> std::uint64_t {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return 4;  // null
        } else if constexpr (std::is_same_v<T, FsBytes>) {
          return 4 * ((r.bytes.size() + 2) / 3) + 13;
        } else if constexpr (std::is_same_v<T, FsText>) {
          return json_string_size(r.text);
        } else if constexpr (std::is_same_v<T, FsNames>) {
          std::uint64_t n = 2;
          for (std::size_t i = 0; i < r.size(); ++i) n += json_string_size(r[i]) + (i ? 1 : 0);
          return n;
        } else {
          std::string body = "{\"isDirectory\":" + std::string(r.is_directory ? "true" : "false") +
                             ",\"isFile\":" + (r.is_file ? "true" : "false") +
                             ",\"isSymbolicLink\":" + (r.is_symbolic_link ? "true" : "false") +
                             ",\"mode\":" + std::to_string(r.mode) + ",\"modifiedMs\":" + std::to_string(r.modified_ms) +
                             ",\"size\":" + std::to_string(r.size) + "}";
          return body.size();
        }
      },
      result);
}

SysResult<FsResult> run_storage_fs_op(const grants::GrantTable& table, const AppDirectories* dirs, FsOp op,
                                      std::string_view path, std::optional<std::string_view> second,
                                      std::optional<std::string_view> data) {
  StorageLimitScope budget(kDefaultStorageLimit);
  bool well_known = is_well_known_path(path) || (second && is_well_known_path(*second));
  if (!well_known) {
    if (path.starts_with("doc:/") || (second && second->starts_with("doc:/"))) {
      if (second && (op != FsOp::CopyFile || !path.starts_with("doc:/") || !second->starts_with("app:/")))
        return std::unexpected(SysError::failed("unsupported: two-path document operation"));
      return std::unexpected(SysError::failed("unsupported: no document service"));
    }
  }
  auto result = app_fs_op(table, dirs, op, path, second, data);
  if (result && fs_result_json_size(*result) > kDefaultStorageLimit)
    return std::unexpected(SysError::failed(std::string(kByteLimitMessage)));
  return result;
}

SysResult<FsResult> app_fs_op(const grants::GrantTable& table, const AppDirectories* dirs, FsOp op,
                              std::string_view path, std::optional<std::string_view> second,
                              std::optional<std::string_view> data) {
  if (is_well_known_path(path) || (second && is_well_known_path(*second)))
    return well_known_op(table, dirs, op, path, second, data);
  auto scheme = [](std::string_view p) {
    return p.starts_with("app:/") || p.starts_with("doc:/") || p.starts_with("home:/") || p.starts_with("bundle:/");
  };
  if (op == FsOp::Unlock && !path.starts_with("app:/") && !path.starts_with("doc:/")) return unlock_handle(path);
  if (path.starts_with("doc:/") || (second && second->starts_with("doc:/")))
    return std::unexpected(SysError::failed("unsupported: no document service"));
  if (!scheme(path) && !(second && scheme(*second))) {
    auto first = normalize_native(path, true);
    if (!first) return std::unexpected(first.error());
    std::optional<std::vector<std::string>> dest;
    if (second) {
      auto d = normalize_native(*second, true);
      if (!d) return std::unexpected(d.error());
      dest = std::move(*d);
    }
    std::string normalized = join_native(*first);
    std::optional<std::string> normalized_second;
    if (dest) normalized_second = join_native(*dest);
    if (auto g = check_path_grants(table, op, normalized, normalized_second); !g) return std::unexpected(g.error());
    bool writing = is_write(op) || op == FsOp::Rename;
    auto rooted = resolve_native_path(table, dirs, *first, writing);
    if (!rooted) return std::unexpected(rooted.error());
    if (op == FsOp::Realpath) {
      auto leaf = open_leaf(*rooted);
      if (!leaf) return std::unexpected(leaf.error());
      return FsText{normalized};
    }
    std::optional<RootedPath> dest_rooted;
    if (dest) {
      auto d = resolve_native_path(table, dirs, *dest, true);
      if (!d) return std::unexpected(d.error());
      dest_rooted = std::move(*d);
    }
    return run_rooted_op(op, *rooted, dest_rooted ? &*dest_rooted : nullptr, data, -1);
  }
  bool home_or_bundle = path.starts_with("home:/") || path.starts_with("bundle:/");
  bool second_hb = second && (second->starts_with("home:/") || second->starts_with("bundle:/"));
  if (home_or_bundle || second_hb) {
    if (second && home_or_bundle != second_hb)
      return std::unexpected(SysError::failed("unsupported: a home: or bundle: path pairs only with another"));
    auto rooted = resolve_home_or_bundle(path);
    if (!rooted) return std::unexpected(rooted.error());
    std::string_view checked = is_two_path(op) && second ? *second : path;
    if ((is_write(op) && path.starts_with("bundle:/")) || (is_two_path(op) && second && second->starts_with("bundle:/")))
      return std::unexpected(SysError::failed("denied: bundle: is read only: " + std::string(checked)));
    if (op == FsOp::Rename && path.starts_with("bundle:/"))
      return std::unexpected(SysError::failed("denied: bundle: is read only: " + std::string(path)));
    if (auto g = check_path_grants(table, op, path, second); !g) return std::unexpected(g.error());
    if (op == FsOp::Realpath) {
      auto leaf = open_leaf(*rooted);
      if (!leaf) return std::unexpected(leaf.error());
      HostFolderConfig folders = host_folders();
      std::string text = path.starts_with("home:/") ? *folders.home : *folders.bundle;
      for (const auto& c : rooted->components) text += "/" + c;
      return FsText{std::move(text)};
    }
    std::optional<RootedPath> dest_rooted;
    if (second) {
      auto d = resolve_home_or_bundle(*second);
      if (!d) return std::unexpected(d.error());
      dest_rooted = std::move(*d);
    }
    return run_rooted_op(op, *rooted, dest_rooted ? &*dest_rooted : nullptr, data, -1);
  }
  return app_family(table, dirs, op, path, second, data);
}

SysResult<StagedWrite> begin_staged_write(const AppDirectories& dirs, const grants::GrantTable& table,
                                          std::string_view path, int staging_dir) {
  auto parsed = AppPath::parse(path);
  if (!parsed) return std::unexpected(parsed.error());
  if (auto r = need(table, true, path); !r) return std::unexpected(r.error());
  auto parent = open_parent(dirs, path);
  if (!parent) return std::unexpected(parent.error());
  struct stat st;
  if (::fstatat(parent->dir.get(), parent->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
    return std::unexpected(fs_error("write needs a regular file"));
  unsigned char raw[16];
  if (::getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) return std::unexpected(fs_os_error(errno));
  static const char* hex = "0123456789abcdef";
  std::string name = ".loram-";
  for (unsigned char c : raw) {
    name += hex[c >> 4];
    name += hex[c & 15];
  }
  name += ".partial";
  int copy = ::fcntl(staging_dir, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return std::unexpected(fs_os_error(errno));
  UniqueFd staging(copy);
  auto file = open_at(staging.get(), name, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!file) return std::unexpected(fs_os_error(file.error().os_error()));
  return StagedWrite{std::move(parent->dir), parent->leaf, name, std::move(staging), std::move(*file)};
}

SysResult<void> write_staged(StagedWrite& staged, std::string_view bytes) {
  if (!staged.file.valid()) return std::unexpected(fs_error("staged file already published"));
  if (auto w = durable::write_all(staged.file.get(), bytes); !w)
    return std::unexpected(SysError::failed("filesystem: " + w.error().message()).with_os_error(w.error().os_error()));
  return {};
}

SysResult<void> publish_staged(StagedWrite& staged) {
  if (!staged.file.valid()) return std::unexpected(fs_error("staged file already published"));
  int e = durable::flush_fd(staged.file.get());
  staged.file.reset();
  if (e == 0 && ::renameat(staged.staging.get(), staged.temp_name.c_str(), staged.parent.get(), staged.leaf.c_str()) != 0)
    e = errno;
  if (e != 0) {
    ::unlinkat(staged.staging.get(), staged.temp_name.c_str(), 0);
    return std::unexpected(fs_os_error(e));
  }
  staged.parent.reset();
  staged.staging.reset();
  return {};
}

}  // namespace vorn
