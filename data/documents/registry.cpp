#include "data/documents/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "base/utf.h"
#include "data/documents/kept_documents.h"
#include "vorn/app_dirs.h"

namespace data::documents {
namespace {

struct DocumentEntry {
  std::string path;
  std::string display_name;
  std::optional<std::string> file_name;
  SharedFolder folder;
  std::uint64_t window = 0;
  std::optional<std::string> app;
};

struct Registry {
  std::mutex mutex;
  std::map<std::uint64_t, DocumentEntry> entries;
  std::uint64_t last_id = 0;
  std::map<std::uint64_t, std::string> window_apps;
  std::function<bool(const std::string&, std::uint64_t)> reserve;
};

Registry& registry() {
  static Registry r;
  return r;
}

DocError error(DocError::Category c, std::string message, int os = 0) { return DocError{c, os, std::move(message)}; }

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) out.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

std::string last_component(const std::string& path) {
  auto parts = components(path);
  return parts.empty() ? std::string() : parts.back();
}

std::string parent_path(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool usable_by(const DocumentEntry& e, std::uint64_t window, const Registry& r) {
  if (e.window == window) return true;
  auto it = r.window_apps.find(window);
  return e.app && it != r.window_apps.end() && *e.app == it->second;
}

std::optional<std::string> canonical(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

vorn::UniqueFd open_held(const std::string& path, bool folder) {
  int fd = ::open(path.c_str(), (folder ? O_RDONLY : O_PATH) | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return vorn::UniqueFd();
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
    ::close(fd);
    return vorn::UniqueFd();
  }
  return vorn::UniqueFd(fd);
}

std::optional<std::uint64_t> read_id(std::string_view segment) {
  if (segment.starts_with('+')) segment.remove_prefix(1);
  if (segment.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : segment) {
    if (c < '0' || c > '9') return std::nullopt;
    if (v > (UINT64_MAX - static_cast<std::uint64_t>(c - '0')) / 10) return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

}  // namespace

void set_kept_number_reservation(std::function<bool(const std::string&, std::uint64_t)> reserve) {
  std::lock_guard guard(registry().mutex);
  registry().reserve = std::move(reserve);
}

void set_window_app(std::uint64_t window, std::optional<std::string> app) {
  std::lock_guard guard(registry().mutex);
  if (app)
    registry().window_apps[window] = std::move(*app);
  else
    registry().window_apps.erase(window);
}

std::optional<std::string> app_identity_of(std::uint64_t window) {
  std::lock_guard guard(registry().mutex);
  auto it = registry().window_apps.find(window);
  if (it == registry().window_apps.end()) return std::nullopt;
  return it->second;
}

void set_document_owner(std::uint64_t id, const std::string& app) {
  std::lock_guard guard(registry().mutex);
  auto it = registry().entries.find(id);
  if (it != registry().entries.end()) it->second.app = app;
}

void forget_window_documents(std::uint64_t window) {
  std::lock_guard guard(registry().mutex);
  std::erase_if(registry().entries, [&](const auto& entry) { return entry.second.window == window; });
  registry().window_apps.erase(window);
}

void raise_last_document_id(std::uint64_t id) {
  std::lock_guard guard(registry().mutex);
  registry().last_id = std::max(registry().last_id, id);
}

std::optional<std::string> register_document(const std::string& path, vorn::UniqueFd folder, bool is_folder,
                                             std::uint64_t window, bool sharing) {
  std::string name = last_component(path);
  if (name.empty() || name == "." || name == ".." || !base::is_valid_utf8(name) || path == "/") return std::nullopt;
  int copy = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 3);
  folder.reset();
  if (copy < 0) return std::nullopt;
  auto held = std::make_shared<HeldFolder>();
  held->fd.reset(copy);
  struct stat st;
  if (::fstat(copy, &st) != 0) return std::nullopt;
  Registry& r = registry();
  std::uint64_t id;
  std::optional<std::string> app;
  {
    std::lock_guard guard(r.mutex);
    if (sharing) {
      auto wanted = components(path);
      for (const auto& [existing_id, e] : r.entries) {
        if (!usable_by(e, window, r) || components(e.path) != wanted) continue;
        bool same_kind = is_folder ? !e.file_name : (e.file_name && *e.file_name == name);
        struct stat held_st;
        if (!same_kind || ::fstat(e.folder->fd.get(), &held_st) != 0) continue;
        if (held_st.st_dev == st.st_dev && held_st.st_ino == st.st_ino)
          return "doc:/" + std::to_string(existing_id) + "/" + e.display_name;
      }
    }
    id = ++r.last_id;
    r.entries[id] = DocumentEntry{path, name, is_folder ? std::nullopt : std::optional<std::string>(name), held, window,
                                  std::nullopt};
    auto app_it = r.window_apps.find(window);
    if (app_it != r.window_apps.end()) app = app_it->second;
  }
  if (app) {
    std::function<bool(const std::string&, std::uint64_t)> reserve;
    {
      std::lock_guard guard(r.mutex);
      reserve = r.reserve;
    }
    if (reserve && !reserve(*app, id)) {
      std::lock_guard guard(r.mutex);
      r.entries.erase(id);
      return std::nullopt;
    }
  }
  return "doc:/" + std::to_string(id) + "/" + name;
}

bool register_with_id(std::uint64_t id, const std::string& path, const std::string& display_name, bool is_folder,
                      vorn::UniqueFd folder, std::uint64_t window, const std::string& app) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  auto it = r.entries.find(id);
  if (it != r.entries.end() && (!it->second.app || *it->second.app != app)) return false;
  r.last_id = std::max(r.last_id, id);
  auto held = std::make_shared<HeldFolder>();
  held->fd = std::move(folder);
  r.entries[id] = DocumentEntry{path, display_name,
                                is_folder ? std::nullopt : std::optional<std::string>(last_component(path)), held,
                                window, app};
  return true;
}

std::optional<std::string> hold_document(const std::string& raw, std::uint64_t window, bool sharing) {
  std::string path = canonical(raw).value_or(raw);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    auto fd = open_held(path, true);
    if (!fd.valid()) return std::nullopt;
    return register_document(path, std::move(fd), true, window, sharing);
  }
  std::string parent = parent_path(path);
  if (parent.empty()) return std::nullopt;
  auto fd = open_held(parent, false);
  if (!fd.valid()) return std::nullopt;
  return register_document(path, std::move(fd), false, window, sharing);
}

std::expected<ChosenPath, DocError> hold_chosen_path(const std::string& raw) {
  auto path = canonical(raw);
  if (!path) return std::unexpected(error(DocError::Category::Os, vorn::os_error_text(errno), errno));
  struct stat st;
  if (::stat(path->c_str(), &st) != 0) return std::unexpected(error(DocError::Category::Os, vorn::os_error_text(errno), errno));
  std::string name = last_component(*path);
  if (name.empty() || !base::is_valid_utf8(name))
    return std::unexpected(error(DocError::Category::InvalidInput, "it is not a file or folder"));
  if (S_ISDIR(st.st_mode)) {
    auto fd = open_held(*path, true);
    if (!fd.valid()) return std::unexpected(error(DocError::Category::General, "its folder could not be held"));
    return ChosenPath{*path, std::move(fd), true, 0};
  }
  auto fd = open_held(parent_path(*path), false);
  if (!fd.valid()) return std::unexpected(error(DocError::Category::General, "its folder could not be held"));
  struct stat entry;
  if (::fstatat(fd.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(error(DocError::Category::Os, vorn::os_error_text(errno), errno));
  if (S_ISDIR(entry.st_mode)) return std::unexpected(error(DocError::Category::Os, vorn::os_error_text(EISDIR), EISDIR));
  if (S_ISLNK(entry.st_mode)) return std::unexpected(error(DocError::Category::Os, vorn::os_error_text(EACCES), EACCES));
  if (!S_ISREG(entry.st_mode)) return std::unexpected(error(DocError::Category::InvalidInput, "it is not a file or folder"));
  if (entry.st_size < 0) return std::unexpected(error(DocError::Category::General, "invalid data"));
  return ChosenPath{*path, std::move(fd), false, static_cast<std::uint64_t>(entry.st_size)};
}

std::expected<Registered, DocError> register_chosen_path(const std::string& path, std::uint64_t window) {
  auto chosen = hold_chosen_path(path);
  if (!chosen) return std::unexpected(chosen.error());
  auto doc = register_document(chosen->path, std::move(chosen->folder), chosen->is_folder, window, true);
  if (!doc) return std::unexpected(error(DocError::Category::General, "no handle could be given"));
  return Registered{*doc, chosen->size, chosen->is_folder};
}

std::expected<std::pair<std::uint64_t, bool>, DocError> probe_chosen_path(const std::string& path) {
  auto chosen = hold_chosen_path(path);
  if (!chosen) return std::unexpected(chosen.error());
  return std::make_pair(chosen->size, chosen->is_folder);
}

std::optional<std::string> register_opened_document(const std::string& raw, std::uint64_t window) {
  if (!raw.starts_with('/')) return std::nullopt;
  auto path = canonical(raw);
  struct stat st;
  if (!path || ::stat(path->c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return hold_document(*path, window, true);
  std::string name = last_component(*path);
  if (!base::is_valid_utf8(name)) return std::nullopt;
  std::string parent = parent_path(*path);
  if (parent != "/") {
    auto folder = hold_document(parent, window, true);
    if (!folder) return std::nullopt;
    return *folder + "/" + name;
  }
  return hold_document(*path, window, true);
}

std::expected<Resolution, DocError> resolve_document_path(std::string_view text, std::uint64_t window,
                                                          bool lenient_name) {
  if (!text.starts_with("doc:/")) return std::unexpected(error(DocError::Category::InvalidInput, "not a document path"));
  std::string_view rest = text.substr(5);
  if (rest.ends_with('/')) rest.remove_suffix(1);
  std::size_t slash = rest.find('/');
  auto id = read_id(rest.substr(0, slash));
  if (!id) return std::unexpected(error(DocError::Category::NotFound, "no such document"));
  std::vector<std::string_view> segments;
  if (slash != std::string_view::npos) {
    std::string_view tail = rest.substr(slash + 1);
    std::size_t start = 0;
    for (;;) {
      std::size_t next = tail.find('/', start);
      segments.push_back(tail.substr(start, next == std::string_view::npos ? next : next - start));
      if (next == std::string_view::npos) break;
      start = next + 1;
    }
  }
  for (std::size_t i = 0; i < segments.size(); ++i) {
    auto s = segments[i];
    bool backslash_ok = lenient_name && segments.size() == 1;
    if (s.empty() || s == "." || s == ".." || s.find('\0') != std::string_view::npos ||
        (!backslash_ok && s.find('\\') != std::string_view::npos))
      return std::unexpected(error(DocError::Category::InvalidInput,
                                   "a document path has no `.`, `..`, backslash, NUL or empty segment"));
  }
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  auto it = r.entries.find(*id);
  if (it == r.entries.end() || !usable_by(it->second, window, r))
    return std::unexpected(
        error(DocError::Category::NotFound, "no such document (it was never opened, or its window closed)"));
  const DocumentEntry& e = it->second;
  if (segments.empty()) return e.display_name;
  if (segments[0] != e.display_name) return std::unexpected(error(DocError::Category::NotFound, "no such document"));
  if (e.file_name) {
    if (segments.size() > 1)
      return std::unexpected(error(DocError::Category::NotADirectory, "a document file is not a directory"));
    return DocumentLocation{e.folder, *e.file_name, e.display_name};
  }
  std::string relative;
  for (std::size_t i = 1; i < segments.size(); ++i) {
    if (i > 1) relative += '/';
    relative += segments[i];
  }
  return DocumentLocation{e.folder, relative, std::nullopt};
}

std::optional<DocumentInfo> document_info(std::uint64_t id) {
  std::lock_guard guard(registry().mutex);
  auto it = registry().entries.find(id);
  if (it == registry().entries.end()) return std::nullopt;
  return DocumentInfo{it->second.path, it->second.display_name, !it->second.file_name};
}

std::optional<std::string> document_folder_path(std::string_view text, std::uint64_t window) {
  auto resolved = resolve_document_path(text, window, false);
  if (!resolved) return std::nullopt;
  auto id = document_id_of(text);
  auto info = id ? document_info(*id) : std::nullopt;
  if (!info) return std::nullopt;
  std::string path = info->path;
  if (info->is_folder) {
    if (auto* loc = std::get_if<DocumentLocation>(&*resolved); loc && !loc->relative.empty()) path += "/" + loc->relative;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path;
  std::string parent = parent_path(path);
  if (!parent.empty() && ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return parent;
  return std::nullopt;
}

bool chosen_item_covers(const std::string& item_path, bool item_is_folder, const std::string& path) {
  auto item = components(item_path), target = components(path);
  if (item == target) return true;
  if (item_is_folder)
    return target.size() > item.size() && std::equal(item.begin(), item.end(), target.begin());
  struct stat st;
  if (::stat(item_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return target.size() == item.size() + 1 && std::equal(item.begin(), item.end(), target.begin());
  return false;
}

std::expected<std::string, DocError> test_window_file(const std::string& directory, std::string_view identifier) {
  bool ok = identifier.size() == 32;
  for (char c : identifier)
    ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
  if (!ok) return std::unexpected(error(DocError::Category::General, "invalid test window identifier"));
  return directory + "/window-" + std::string(identifier) + ".json";
}

}  // namespace data::documents
