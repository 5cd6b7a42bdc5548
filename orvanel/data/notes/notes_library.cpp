#include "orvanel/data/notes/notes_library.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <malloc.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>
#include <utility>

#include "base/scope.h"
#include "base/utf.h"
#include "orvanel/data/notes/notes_library_testing.h"
#include "orvanel/data/notes/notes_text.h"
#include "orvanel/data/records/folding.h"
#include "orvanel/data/records/records_io.h"

namespace orvanel::notes {
namespace {

constexpr std::string_view kResourcePrefix = "orvanel://meeting/";

FileStamp stamp_of(const struct stat& st) {
  FileStamp stamp;
  stamp.len = static_cast<std::uint64_t>(st.st_size);
  stamp.modified = std::pair<std::int64_t, std::int64_t>(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return stamp;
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

void FolderWatch::start(int dir_fd) {
  stop();
  // Network and user-space file systems can change without this kernel
  // knowing; overlays can change beneath their upper layer.
  struct statfs fs;
  if (::fstatfs(dir_fd, &fs) != 0) return;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
      break;
    default:
      return;
  }
  struct stat st;
  if (::fstat(dir_fd, &st) != 0) return;
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return;
  // Through the open folder itself, so that the watch is on the very folder
  // being listed even when its path is changed meanwhile.
  std::string self = "/proc/self/fd/" + std::to_string(dir_fd);
  constexpr std::uint32_t kEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                    IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                    IN_ONLYDIR;
  if (::inotify_add_watch(fd, self.c_str(), kEvents) < 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
}

void FolderWatch::stop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool FolderWatch::quiet(const std::filesystem::path& dir) {
  if (fd_ < 0) return false;
  bool heard = false;
  alignas(struct inotify_event) char buffer[4096];
  while (true) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      stop();
      return false;
    }
    heard = true;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
      struct inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      // The folder itself went away or moved: this watch hears no more.
      if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        stop();
        return false;
      }
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  // The path may lead elsewhere now (a parent renamed, a link retargeted).
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_) {
    stop();
    return false;
  }
  return !heard;
}

NotesLibrary::NotesLibrary(const std::filesystem::path& data_dir,
                           platform::LanguageServices& services)
    : meetings_dir_(data_dir / "Meetings"),
      history_path_(data_dir / "history.json"),
      semantic_(services) {}

std::filesystem::path NotesLibrary::data_directory() {
  if (const char* dir = std::getenv("ORVANEL_DATA_DIR")) {
    std::string_view value(dir);
    if (base::is_valid_utf8(value) && !records::trim_unicode_space(value).empty()) {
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

namespace {

std::function<void(std::vector<testing_hooks::ListedName>&)> g_listing_hook;
std::function<void(std::size_t, std::string_view)> g_before_entry_hook;

}  // namespace

namespace testing_hooks {
void set_refresh_listing(std::function<void(std::vector<ListedName>&)> listing,
                         std::function<void(std::size_t, std::string_view)> before_entry) {
  g_listing_hook = std::move(listing);
  g_before_entry_hook = std::move(before_entry);
}
}  // namespace testing_hooks

// Makes the documents of files read one after another, on other threads
// while the reading goes on. Items stay where they are once added (a deque
// grows at its end only), so a thread works on its item without the lock.
template <typename Item>
class ParallelMaker {
 public:
  // `make(item)` runs on some thread, once per item.
  explicit ParallelMaker(std::function<void(Item&)> make) : make_(std::move(make)) {}
  ParallelMaker(const ParallelMaker&) = delete;
  ParallelMaker& operator=(const ParallelMaker&) = delete;
  ~ParallelMaker() { stop_threads(); }

  Item& add() {
    std::unique_lock lock(mutex_);
    Item& item = items_.emplace_back();
    return item;
  }
  // The last item added is complete: it may be made now. Threads start once
  // there are a few items (a small folder is made on the calling thread).
  //
  // Files are read faster than they are made into documents: when many wait,
  // the calling thread makes one itself, so that the contents read but not
  // yet made stay few (read ahead without bound, they would leave the heap
  // holding the size of the whole folder).
  void ready() {
    bool crowded = false;
    {
      std::lock_guard lock(mutex_);
      ++ready_count_;
      crowded = !threads_.empty() && ready_count_ - taken_ > kMaxWaiting * threads_.size();
    }
    if (threads_.empty() && ready_count_ >= kStartAt) start_threads();
    wake_.notify_one();
    if (crowded) make_one();
  }
  // Makes what is left, waits for the threads; rethrows a failure.
  std::deque<Item>& finish() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    wake_.notify_all();
    work();
    stop_threads();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    return items_;
  }
  void clear() {
    stop_threads();
    items_.clear();
    taken_ = ready_count_ = 0;
    closed_ = false;
  }

 private:
  static constexpr std::size_t kStartAt = 8;
  static constexpr std::size_t kMaxWaiting = 4;  // items per thread

  void start_threads() {
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    try {
      for (unsigned t = 1; t < cores; ++t)
        threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Fewer threads (or none): the calling thread makes the rest.
    }
  }
  void stop_threads() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    wake_.notify_all();
    threads_.clear();  // joins
  }

  void work() {
    for (;;) {
      Item* item = nullptr;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return taken_ < ready_count_ || closed_; });
        if (taken_ == ready_count_) return;
        item = &items_[taken_++];
      }
      make_safely(*item);
    }
  }
  // Makes the next waiting item, if any, on the calling thread.
  void make_one() {
    Item* item = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (taken_ == ready_count_) return;
      item = &items_[taken_++];
    }
    make_safely(*item);
  }
  void make_safely(Item& item) {
    try {
      make_(item);
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
  }

  std::function<void(Item&)> make_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> items_;
  std::size_t taken_ = 0;
  std::size_t ready_count_ = 0;
  bool closed_ = false;
  std::exception_ptr failure_;
  std::vector<std::jthread> threads_;
};

// One refresh's walk over the meetings folder. Every cache entry listed in
// this walk has `seen_in == number`; an entry is listed at most once, so that
// a name the folder returns twice is handled once (a second reading could
// otherwise drop an entry that `next` still points into).
struct RefreshPass {
  NotesLibrary& lib;
  DIR* dir;
  int dir_fd;
  std::uint64_t number;
  struct stat dir_st {};
  // Whether the watch can vouch for this listing: it hears every change of a
  // plain file of the folder's own file system that has no other name; not
  // those of a link's target or of a file changed through a name in another
  // folder.
  bool vouch = false;
  // The names of this listing in order, once it strays from the last one.
  std::string next_names;
  std::vector<NotesLibrary::Listed> next;
  // While the folder lists the same names in the same order with the same
  // stamps as last time, nothing is looked up: `k` names so far.
  std::size_t k = 0;
  bool in_step = true;
  // A listing made by a test in place of the folder's.
  std::optional<std::vector<testing_hooks::ListedName>> replaced;
  std::size_t replaced_at = 0;
  std::size_t handled = 0;

  RefreshPass(NotesLibrary& library, DIR* d, std::uint64_t pass)
      : lib(library), dir(d), dir_fd(::dirfd(d)), number(pass) {
    vouch = lib.watch_.active() && ::fstat(dir_fd, &dir_st) == 0;
    if (g_listing_hook) replace_listing();
  }

  void replace_listing() {
    replaced.emplace();
    while (struct dirent* entry = ::readdir(dir))
      replaced->push_back({entry->d_name, entry->d_type});
    g_listing_hook(*replaced);
  }

  // The next name of the folder and its dirent type; false at the end.
  bool next_entry(std::string_view& name, const char*& c_name, unsigned char& type) {
    if (replaced) {
      if (replaced_at == replaced->size()) return false;
      const testing_hooks::ListedName& e = (*replaced)[replaced_at++];
      name = e.name;
      c_name = e.name.c_str();
      type = e.type;
    } else {
      struct dirent* entry = ::readdir(dir);
      if (entry == nullptr) return false;
      name = entry->d_name;
      c_name = entry->d_name;
      type = entry->d_type;
    }
    if (g_before_entry_hook) g_before_entry_hook(handled, name);
    ++handled;
    return true;
  }

  void vouch_for(unsigned char type, const struct stat* st) {
    if (st == nullptr || type != DT_REG || st->st_nlink != 1 || st->st_dev != dir_st.st_dev)
      vouch = false;
  }

  void list(std::string_view name, const FileStamp& stamp, std::uint64_t* seen_in) {
    next_names += name;
    next.push_back({static_cast<std::uint32_t>(next_names.size()), stamp, seen_in});
  }

  // The first difference from the last listing: the names before it are
  // listed again as they were.
  void leave_step() {
    in_step = false;
    for (std::size_t i = 0; i < k; ++i)
      if (lib.listed_[i].seen_in) *lib.listed_[i].seen_in = number;
    next_names.assign(lib.listed_names_, 0, k == 0 ? 0 : lib.listed_[k - 1].name_end);
    next.assign(lib.listed_.begin(), lib.listed_.begin() + static_cast<std::ptrdiff_t>(k));
  }

  // True when the name is the next one of the last listing with the same
  // stamp (nothing to do); else the walk has left the last listing's steps
  // and the name is handed to `update` (`st` is its metadata when taken).
  bool still_in_step(std::string_view name, const char* c_name, unsigned char type) {
    if (!in_step) return false;
    if (k < lib.listed_.size()) {
      std::uint32_t begin = k == 0 ? 0 : lib.listed_[k - 1].name_end;
      if (std::string_view(lib.listed_names_).substr(begin, lib.listed_[k].name_end - begin) ==
          name) {
        if (lib.listed_[k].seen_in == nullptr) {
          ++k;
          return true;
        }
        struct stat st;
        bool stated = ::fstatat(dir_fd, c_name, &st, 0) == 0;
        vouch_for(type, stated ? &st : nullptr);
        if (stated && stamp_of(st) == lib.listed_[k].stamp) {
          ++k;
          return true;
        }
        leave_step();
        if (stated) update(name, c_name, type, &st);
        return true;
      }
    }
    leave_step();
    return false;
  }

  // Reads a file that is new, changed or not known as unchanged; `st` is its
  // metadata when already taken.
  void update(std::string_view name, const char* c_name, unsigned char type,
              const struct stat* st) {
    // Listed already in this walk: the folder returned the name twice.
    if (pending_names.contains(name)) return;
    auto known = lib.documents_.find(name);
    auto bad = known == lib.documents_.end() ? lib.unreadable_.find(name) : lib.unreadable_.end();
    if ((known != lib.documents_.end() && known->second.seen_in == number) ||
        (bad != lib.unreadable_.end() && bad->second.seen_in == number))
      return;
    // A name already in the cache passed these checks before.
    if (known == lib.documents_.end() && bad == lib.unreadable_.end() &&
        !is_meeting_file_name(name)) {
      list(name, FileStamp{}, nullptr);
      return;
    }
    struct stat own;
    if (st == nullptr) {
      if (::fstatat(dir_fd, c_name, &own, 0) != 0) {
        vouch = false;
        return;
      }
      st = &own;
    }
    vouch_for(type, st);
    FileStamp stamp = stamp_of(*st);

    if (known != lib.documents_.end() && known->second.stamp == stamp) {
      known->second.seen_in = number;
      list(name, stamp, &known->second.seen_in);
      return;
    }
    if (bad != lib.unreadable_.end() && bad->second.stamp == stamp) {
      bad->second.seen_in = number;
      list(name, stamp, &bad->second.seen_in);
      return;
    }
    lib.ordered_valid_ = false;
    ++lib.files_read_;
    auto bytes = records::read_data_file_at(dir_fd, c_name);
    if (!bytes) {
      // A file that vanished after the listing counts as deleted.
      if (!bytes.error().not_found) {
        if (known != lib.documents_.end()) lib.documents_.erase(known);
        auto [at, added] = lib.unreadable_.insert_or_assign(
            std::string(name),
            NotesLibrary::UnreadableEntry{stamp, std::move(bytes.error().io_message), number});
        list(name, stamp, &at->second.seen_in);
      }
      return;
    }
    // The file is read now, as listed; its document is made on another
    // thread while the walk goes on, and entered in listing order after it.
    list(name, stamp, nullptr);
    Pending& p = maker.add();
    p.name.assign(name);
    p.stamp = stamp;
    p.listed_at = next.size() - 1;
    p.bytes = std::move(*bytes);
    pending_names.insert(p.name);
    maker.ready();
  }

  // A file read in this walk whose document is still to be made.
  struct Pending {
    std::string name;
    FileStamp stamp;
    std::size_t listed_at = 0;  // its place in `next`
    std::string bytes;
    DocumentRef document;  // or why the file is unreadable
    std::string reason;
  };
  static void make_document(Pending& p) {
    auto meeting = records::parse_meeting_json(p.bytes);
    if (meeting) {
      p.document = std::make_shared<const NotesDocument>(std::move(*meeting));
    } else {
      p.reason = NotesLibrary::describe_json_error(meeting.error());
    }
    std::string().swap(p.bytes);
  }
  ParallelMaker<Pending> maker{&make_document};
  // The names in `maker` (which stay where they are).
  std::unordered_set<std::string_view> pending_names;

  // Waits for the documents of the files read, then enters them in the
  // cache in listing order, as a reading one by one would.
  void make_pending() {
    for (Pending& p : maker.finish()) {
      auto known = lib.documents_.find(p.name);
      auto bad =
          known == lib.documents_.end() ? lib.unreadable_.find(p.name) : lib.unreadable_.end();
      if (!p.document) {
        if (known != lib.documents_.end()) lib.documents_.erase(known);
        auto [at, added] = lib.unreadable_.insert_or_assign(
            p.name, NotesLibrary::UnreadableEntry{p.stamp, std::move(p.reason), number});
        next[p.listed_at].seen_in = &at->second.seen_in;
        continue;
      }
      auto [at, added] = lib.documents_.insert_or_assign(
          p.name, NotesLibrary::DocumentEntry{p.stamp, std::move(p.document), number});
      next[p.listed_at].seen_in = &at->second.seen_in;
      if (bad != lib.unreadable_.end()) lib.unreadable_.erase(bad);
    }
    const bool made = !pending_names.empty();
    pending_names.clear();
    maker.clear();
    if (made) ::malloc_trim(0);
  }

  static bool is_meeting_file_name(std::string_view name) {
    return base::is_valid_utf8(name) &&
           records::UpperUuid::parse(records::trim_unicode_space(name.substr(0, name.size() - 5)))
               .has_value();
  }

  // Walks the whole folder. True when it listed exactly what it did last time.
  bool walk() {
    std::string_view name;
    const char* c_name = nullptr;
    unsigned char type = 0;
    while (next_entry(name, c_name, type)) {
      if (name.size() < 5 || !name.ends_with(".json") || name.starts_with(".")) continue;
      if (still_in_step(name, c_name, type)) continue;
      update(name, c_name, type, nullptr);
    }
    make_pending();
    return in_step && k == lib.listed_.size();
  }
};

NotesResult<std::vector<DocumentRef>> NotesLibrary::refresh() {
  // Nothing changed since a full listing that the watch could vouch for.
  bool quiet = watch_.quiet(meetings_dir_);
  if (quiet && watch_vouches_ && ordered_valid_) return ordered_;
  watch_vouches_ = false;

  DIR* dir = ::opendir(meetings_dir_.c_str());
  if (dir == nullptr) {
    if (errno != ENOENT)
      return std::unexpected(std::string("Orvanel meetings are unreadable: ") +
                             std::strerror(errno));
    forget_folder();
    return std::vector<DocumentRef>{};
  }
  base::ScopeExit close_dir([dir] { ::closedir(dir); });
  // A library listing the folder a second time is kept across requests:
  // from now on the folder is watched, the watch made before the listing so
  // that no change in between goes unheard.
  if (!watch_.active() && refreshes_ > 0) watch_.start(::dirfd(dir));

  RefreshPass pass(*this, dir, ++refreshes_);
  bool same_listing = pass.walk();
  watch_vouches_ = pass.vouch;
  if (same_listing && ordered_valid_) return ordered_;
  if (pass.in_step) pass.leave_step();
  listed_names_ = std::move(pass.next_names);
  listed_ = std::move(pass.next);
  drop_unlisted(pass.number);
  if (!ordered_valid_) reorder();
  return ordered_;
}

// The meetings folder is gone: so is everything known of it.
void NotesLibrary::forget_folder() {
  watch_.stop();
  documents_.clear();
  unreadable_.clear();
  listed_names_.clear();
  listed_.clear();
  ordered_.clear();
  ordered_valid_ = true;
  term_index_.reset();
  searches_without_index_ = 0;
  semantic_.retain({});
}

// Drops the entries of files the walk numbered `pass` did not list.
void NotesLibrary::drop_unlisted(std::uint64_t pass) {
  std::size_t before = documents_.size() + unreadable_.size();
  std::erase_if(documents_, [&](const auto& e) { return e.second.seen_in != pass; });
  std::erase_if(unreadable_, [&](const auto& e) { return e.second.seen_in != pass; });
  if (documents_.size() + unreadable_.size() != before) ordered_valid_ = false;
}

// Puts the documents in library order again; the term index and the
// semantic index follow.
void NotesLibrary::reorder() {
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

NotesResult<DocumentRef> NotesLibrary::document(const std::optional<std::string>& id) {
  std::string_view trimmed = id ? records::trim_unicode_space(*id) : std::string_view();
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

}  // namespace orvanel::notes
