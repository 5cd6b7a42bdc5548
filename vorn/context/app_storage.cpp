#include "vorn/context/app_storage.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "vorn/error.h"
#include "vorn/staging.h"

namespace vorn {
namespace {

bool safe_name(std::string_view s) {
  if (s.empty() || s == "." || s == "..") return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_'))
      return false;
  return true;
}

std::string base_folder(const EnvReader& env, const char* variable, const std::string& home, const char* fallback) {
  // The XDG variables are the user's own settings, read in every start.
  auto value = env(variable);
  if (value && !value->empty() && (*value)[0] == '/') return *value;
  return home + "/" + fallback;
}

std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

std::mutex g_reset_mutex;
std::vector<std::string> g_reset_roots;

std::optional<std::string> refuse_symlink(const std::string& path) {
  auto link = first_symlink(path, 3);
  if (!link) return "LORAM_AGENT_STORAGE_FRESH: could not inspect " + link.error();
  if (*link)
    return "LORAM_AGENT_STORAGE_FRESH: " + **link +
           " is a symbolic link, so the scratch store under it is not emptied: remove the link, or name another store";
  return std::nullopt;
}

std::optional<std::string> empty_tree(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    return "LORAM_AGENT_STORAGE_FRESH: could not empty " + path + ": " + os_error_text(errno);
  }
  UniqueFd dir(fd);
  auto removed = remove_tree_at(dir.get(), path.substr(slash + 1));
  if (!removed) return "LORAM_AGENT_STORAGE_FRESH: could not empty " + path + ": " + removed.error().text();
  return std::nullopt;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> first_symlink(const std::string& path, int depth) {
  auto parts = components(path);
  std::size_t keep = parts.size() > static_cast<std::size_t>(depth) ? parts.size() - depth : std::min<std::size_t>(1, parts.size());
  std::string start;
  for (std::size_t i = 0; i < keep; ++i) start += "/" + parts[i];
  if (start.empty()) start = "/";
  struct stat st;
  if (::lstat(start.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected(start + ": " + os_error_text(errno));
  }
  char resolved[PATH_MAX];
  if (::realpath(start.c_str(), resolved) == nullptr) return std::unexpected(start + ": " + os_error_text(errno));
  std::string current = resolved;
  for (std::size_t i = keep; i < parts.size(); ++i) {
    current += (current == "/" ? "" : "/") + parts[i];
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return std::optional<std::string>();
      return std::unexpected(current + ": " + os_error_text(errno));
    }
    if (S_ISLNK(st.st_mode)) return std::optional<std::string>(current);
  }
  return std::optional<std::string>();
}

std::expected<std::optional<StorageDirs>, std::string> app_storage_dirs(StartKind start, const EnvReader& env,
                                                                        std::string_view identity,
                                                                        const std::optional<std::string>& home_given) {
  std::optional<std::string> scratch;
  bool agent = development_switch(start, "LORAM_AGENT", env).has_value();
  if (agent) {
    scratch = development_switch(start, "LORAM_AGENT_STORAGE", env);
    if (!scratch) return std::optional<StorageDirs>();
    if (!safe_name(*scratch)) return std::unexpected("LORAM_AGENT_STORAGE: one name of letters, digits, '.', '-' or '_'");
  }
  if (identity.empty()) return std::optional<StorageDirs>();
  if (!safe_name(identity)) return std::unexpected("unsafe app storage identity");
  std::string home = home_given ? *home_given : env("HOME").value_or("");
  if (home.empty() || home[0] != '/') return std::unexpected("app storage needs an absolute HOME");
  std::string id(identity);
  StorageDirs dirs;
  dirs.data = base_folder(env, "XDG_DATA_HOME", home, ".local/share") + "/loram/" + id + "/data";
  std::string root = base_folder(env, "XDG_CACHE_HOME", home, ".cache") + "/loram/" + id;
  if (scratch) {
    root += "/agent/" + *scratch;
    dirs.data = root + "/data";
    if (development_switch(start, "LORAM_AGENT_STORAGE_FRESH", env)) dirs.fresh = root;
  }
  dirs.cache = root + "/cache";
  dirs.temporary = root + "/temporary";
  return dirs;
}

std::optional<std::string> prepare_agent_store(StartKind start, const EnvReader& env, std::string_view identity,
                                               const std::optional<std::string>& home, const StoreSeeder& seed) {
  auto dirs = app_storage_dirs(start, env, identity, home);
  if (!dirs) return dirs.error();
  if (!*dirs || !(*dirs)->fresh) return std::nullopt;
  const std::string& fresh = *(*dirs)->fresh;
  std::lock_guard guard(g_reset_mutex);
  for (const auto& done : g_reset_roots)
    if (components(done) == components(fresh)) return std::nullopt;
  if (auto refused = refuse_symlink(fresh)) return refused;
  if (auto failed = empty_tree(fresh)) return failed;
  if (seed)
    if (auto failed = seed(fresh)) return failed;
  g_reset_roots.push_back(fresh);
  return std::nullopt;
}

}  // namespace vorn
