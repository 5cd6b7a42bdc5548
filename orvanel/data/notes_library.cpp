#include "orvanel/data/notes_library.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "base/scope.h"
#include "base/utf.h"
#include "orvanel/data/folding.h"
#include "orvanel/data/notes_text.h"

namespace orvanel {
namespace {

constexpr std::string_view kResourcePrefix = "orvanel://meeting/";

FileStamp stamp_of(const struct stat& st) {
  FileStamp stamp;
  stamp.len = static_cast<std::uint64_t>(st.st_size);
  stamp.modified = std::pair<std::int64_t, std::int64_t>(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return stamp;
}

// Reads a whole file; the errno of the failure otherwise.
std::expected<std::string, int> read_whole(int dir_fd, const char* name) {
  int fd = ::openat(dir_fd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  base::ScopeExit close_fd([fd] { ::close(fd); });
  std::string bytes;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

bool newer_first(const DocumentRef& a, const DocumentRef& b) {
  auto order = b->meeting.started_at <=> a->meeting.started_at;
  if (order != 0) return order < 0;
  return a->id_text < b->id_text;
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

NotesLibrary::NotesLibrary(const std::filesystem::path& data_dir,
                           platform::LanguageServices& services)
    : meetings_dir_(data_dir / "Meetings"),
      history_path_(data_dir / "history.json"),
      semantic_(services) {}

std::filesystem::path NotesLibrary::data_directory() {
  if (const char* dir = std::getenv("ORVANEL_DATA_DIR")) {
    std::string_view value(dir);
    if (base::is_valid_utf8(value) && !trim_unicode_space(value).empty()) {
      return std::filesystem::path(std::string(value));
    }
  }
  std::string home = "/tmp";
  if (const char* h = std::getenv("HOME"); h != nullptr && base::is_valid_utf8(h)) home = h;
  return std::filesystem::path(home) / "Library" / "Application Support" / "Orvanel";
}

std::string NotesLibrary::describe_json_error(const json::Error& error) {
  if (error.is_syntax_or_eof()) return "not valid JSON (truncated or corrupt)";
  std::string text = error.text();
  constexpr std::string_view kMissing = "missing field `";
  if (std::size_t at = text.find(kMissing); at != std::string::npos) {
    std::size_t begin = at + kMissing.size();
    std::size_t end = text.find('`', begin);
    if (end != std::string::npos) return "missing " + text.substr(begin, end - begin);
  }
  if (text.find("invalid type") != std::string::npos) return "wrong type (" + text + ")";
  return text;
}

NotesResult<std::vector<DocumentRef>> NotesLibrary::refresh() {
  DIR* dir = ::opendir(meetings_dir_.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT) {
      documents_.clear();
      unreadable_.clear();
      listed_names_.clear();
      listed_.clear();
      ordered_.clear();
      ordered_valid_ = true;
      term_index_.reset();
      searches_without_index_ = 0;
      semantic_.retain({});
      return std::vector<DocumentRef>{};
    }
    return std::unexpected(std::string("Orvanel meetings are unreadable: ") + std::strerror(errno));
  }
  base::ScopeExit close_dir([dir] { ::closedir(dir); });
  int dir_fd = ::dirfd(dir);
  std::uint64_t pass = ++refreshes_;

  // The names of this listing in order, once it strays from the last one.
  std::string next_names;
  std::vector<Listed> next;
  auto list = [&](std::string_view name, const FileStamp& stamp, std::uint64_t* seen_in) {
    next_names += name;
    next.push_back({static_cast<std::uint32_t>(next_names.size()), stamp, seen_in});
  };
  // Reads a file that is new, changed or not known as unchanged; `st` is its
  // metadata when already taken.
  auto update = [&](std::string_view name, const char* c_name, const struct stat* st) {
    std::string key(name);
    auto known = documents_.find(key);
    auto bad = known == documents_.end() ? unreadable_.find(name) : unreadable_.end();
    // A name already in the cache passed these checks before.
    if (known == documents_.end() && bad == unreadable_.end() &&
        (!base::is_valid_utf8(name) ||
         !UpperUuid::parse(trim_unicode_space(name.substr(0, name.size() - 5))))) {
      list(name, FileStamp{}, nullptr);
      return;
    }
    struct stat own;
    if (st == nullptr) {
      if (::fstatat(dir_fd, c_name, &own, 0) != 0) return;
      st = &own;
    }
    FileStamp stamp = stamp_of(*st);

    if (known != documents_.end() && known->second.stamp == stamp) {
      known->second.seen_in = pass;
      list(name, stamp, &known->second.seen_in);
      return;
    }
    if (bad != unreadable_.end() && bad->second.stamp == stamp) {
      bad->second.seen_in = pass;
      list(name, stamp, &bad->second.seen_in);
      return;
    }
    ordered_valid_ = false;
    ++files_read_;
    auto set_unreadable = [&](std::string reason) {
      if (known != documents_.end()) documents_.erase(known);
      auto [at, added] = unreadable_.insert_or_assign(
          std::string(name), UnreadableEntry{stamp, std::move(reason), pass});
      list(name, stamp, &at->second.seen_in);
    };
    auto bytes = read_whole(dir_fd, c_name);
    if (!bytes) {
      // A file that vanished after the listing counts as deleted.
      if (bytes.error() != ENOENT) set_unreadable(std::strerror(bytes.error()));
      return;
    }
    auto meeting = parse_meeting_json(*bytes);
    if (!meeting) {
      set_unreadable(describe_json_error(meeting.error()));
      return;
    }
    auto [at, added] = documents_.insert_or_assign(
        std::move(key),
        DocumentEntry{stamp, std::make_shared<const NotesDocument>(std::move(*meeting)), pass});
    list(name, stamp, &at->second.seen_in);
    if (bad != unreadable_.end()) unreadable_.erase(bad);
  };

  // While the folder lists the same names in the same order with the same
  // stamps as last time, nothing is looked up; the first difference hands
  // this entry and the rest to `update`.
  std::size_t k = 0;
  bool in_step = true;
  auto leave_step = [&] {
    in_step = false;
    for (std::size_t i = 0; i < k; ++i) {
      if (listed_[i].seen_in) *listed_[i].seen_in = pass;
    }
    next_names.assign(listed_names_, 0, k == 0 ? 0 : listed_[k - 1].name_end);
    next.assign(listed_.begin(), listed_.begin() + static_cast<std::ptrdiff_t>(k));
  };
  while (true) {
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    std::string_view name(entry->d_name);
    if (name.size() < 5 || !name.ends_with(".json") || name.starts_with(".")) continue;
    if (in_step && k < listed_.size()) {
      std::uint32_t begin = k == 0 ? 0 : listed_[k - 1].name_end;
      if (std::string_view(listed_names_).substr(begin, listed_[k].name_end - begin) == name) {
        if (listed_[k].seen_in == nullptr) {
          ++k;
          continue;
        }
        struct stat st;
        bool stated = ::fstatat(dir_fd, entry->d_name, &st, 0) == 0;
        if (stated && stamp_of(st) == listed_[k].stamp) {
          ++k;
          continue;
        }
        leave_step();
        if (stated) update(name, entry->d_name, &st);
        continue;
      }
    }
    if (in_step) leave_step();
    update(name, entry->d_name, nullptr);
  }
  if (in_step && k == listed_.size() && ordered_valid_) return ordered_;
  if (in_step) leave_step();
  listed_names_ = std::move(next_names);
  listed_ = std::move(next);

  std::size_t before = documents_.size() + unreadable_.size();
  std::erase_if(documents_, [&](const auto& e) { return e.second.seen_in != pass; });
  std::erase_if(unreadable_, [&](const auto& e) { return e.second.seen_in != pass; });
  if (documents_.size() + unreadable_.size() != before) ordered_valid_ = false;

  if (!ordered_valid_) {
    ordered_.clear();
    ordered_.reserve(documents_.size());
    term_index_.reset();
    searches_without_index_ = 0;
    std::set<std::string, std::less<>> ids;
    for (const auto& [name, entry] : documents_) {
      ordered_.push_back(entry.document);
      ids.insert(entry.document->id_text);
    }
    semantic_.retain(ids);
    std::sort(ordered_.begin(), ordered_.end(), newer_first);
    ordered_valid_ = true;
  }
  return ordered_;
}

NotesResult<DocumentRef> NotesLibrary::document(const std::optional<std::string>& id) {
  std::string_view trimmed = id ? trim_unicode_space(*id) : std::string_view();
  if (trimmed.empty()) return std::unexpected("`id` is required.");
  std::string wanted(trimmed);
  for (std::size_t at; (at = wanted.find(kResourcePrefix)) != std::string::npos;) {
    wanted.erase(at, kResourcePrefix.size());
  }
  wanted = ascii_upper(wanted);
  std::string quoted(trimmed);
  if (char_count(wanted) <= 7) {
    return std::unexpected("Meeting id '" + quoted + "' is too short; use at least 8 characters.");
  }
  auto docs = refresh();
  if (!docs) return std::unexpected(docs.error());
  DocumentRef found;
  for (const DocumentRef& doc : *docs) {
    if (!doc->id_text.starts_with(wanted)) continue;
    if (found) return std::unexpected("Meeting id '" + quoted + "' is ambiguous; use the full id.");
    found = doc;
  }
  if (found) return found;
  for (const auto& [name, entry] : unreadable_) {
    if (ascii_upper(name).starts_with(wanted)) {
      return std::unexpected("Meeting file " + name + " is unreadable: " + entry.reason);
    }
  }
  return std::unexpected("No meeting with id '" + quoted +
                         "'. Find ids with search_notes or list_meetings.");
}

std::optional<std::vector<std::string>> NotesLibrary::unreadable_list() const {
  if (unreadable_.empty()) return std::nullopt;
  std::vector<std::string> out;
  std::size_t written = 0;
  for (const auto& [name, entry] : unreadable_) {
    if (written == 5) break;
    out.push_back(name + ": " + entry.reason);
    ++written;
  }
  if (unreadable_.size() > 5) {
    out.push_back("\u2026and " + std::to_string(unreadable_.size() - 5) + " more");
  }
  return out;
}

}  // namespace orvanel
