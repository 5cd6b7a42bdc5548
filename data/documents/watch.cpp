#include "data/documents/watch.h"

#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <thread>

#include "base/utf.h"
#include "data/documents/kept_documents.h"
#include "data/documents/registry.h"
#include "grants/checks.h"

namespace data::documents {
namespace {

std::string parent_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool inside(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.starts_with(folder) && (folder == "/" || path[folder.size()] == '/');
}

}  // namespace

std::optional<DocumentWatchEntry> document_watch_entry(std::string_view request, std::uint64_t window,
                                                       const grants::GrantTable* table) {
  DocumentWatchEntry entry;
  entry.request = std::string(request);
  if (request.starts_with("doc-watch-recursive:")) {
    entry.recursive = true;
    entry.document_path = std::string(request.substr(20));
  } else if (request.starts_with("doc-watch:")) {
    entry.document_path = std::string(request.substr(10));
  } else {
    return std::nullopt;
  }
  auto resolved = resolve_document_path(entry.document_path, window, false);
  if (!resolved) return std::nullopt;
  auto id = document_id_of(entry.document_path);
  if (!id) return std::nullopt;
  auto info = document_info(*id);
  if (!info) return std::nullopt;
  std::string path = info->is_folder ? info->path : parent_of(info->path);
  if (auto* loc = std::get_if<DocumentLocation>(&*resolved); loc && !loc->relative.empty())
    path += "/" + loc->relative;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    entry.folder = path;
  } else {
    entry.folder = parent_of(path);
    if (entry.folder.empty()) return std::nullopt;
  }
  if (table == nullptr ||
      !grants::grants_allow(*table, grants::GrantRequest::named(grants::RequestKind::FsRead, entry.document_path)))
    return std::nullopt;
  return entry;
}

std::vector<std::string> matching_documents(const std::vector<DocumentWatchEntry>& entries, std::string_view event) {
  std::vector<std::string> out;
  if (!base::is_valid_utf8(event)) return out;
  for (const auto& e : entries) {
    bool match = event == e.folder || (e.recursive && inside(event, e.folder)) ||
                 (!e.recursive && parent_of(std::string(event)) == e.folder);
    if (match) out.push_back(e.document_path);
  }
  return out;
}

struct DocumentWatch::State {
  std::mutex mutex;
  std::vector<DocumentWatchEntry> entries;
  ChangeHandler handler;
  int inotify = -1;
  int wake = -1;
  std::map<int, std::string> folders;  // watch descriptor to folder
  std::thread thread;

  void add(const std::string& folder, bool recursive) {
    int wd = inotify_add_watch(inotify, folder.c_str(),
                               IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                   IN_CLOSE_WRITE | IN_DONT_FOLLOW | IN_ONLYDIR | IN_DELETE_SELF);
    if (wd < 0) return;
    folders[wd] = folder;
    if (!recursive) return;
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr) return;
    while (dirent* e = ::readdir(d)) {
      std::string_view n = e->d_name;
      if (n == "." || n == ".." || e->d_type != DT_DIR) continue;
      add(folder + "/" + std::string(n), true);
    }
    ::closedir(d);
  }

  void run() {
    pthread_setname_np(pthread_self(), "loram.doc-watch");
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      pollfd fds[2] = {{inotify, POLLIN, 0}, {wake, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents & POLLIN) return;
      ssize_t n = ::read(inotify, buffer, sizeof buffer);
      if (n <= 0) continue;
      for (char* p = buffer; p < buffer + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        p += sizeof(inotify_event) + ev->len;
        std::vector<std::string> documents;
        {
          std::lock_guard lock(mutex);
          auto it = folders.find(ev->wd);
          if (it == folders.end()) continue;
          std::string path = ev->len > 0 ? it->second + "/" + ev->name : it->second;
          documents = matching_documents(entries, path);
          if ((ev->mask & IN_CREATE) && (ev->mask & IN_ISDIR))
            for (const auto& e : entries)
              if (e.recursive && inside(path, e.folder)) add(path, true);
        }
        for (const auto& d : documents)
          if (handler) handler(d);
      }
    }
  }
};

std::unique_ptr<DocumentWatch> DocumentWatch::start(std::vector<DocumentWatchEntry> entries, ChangeHandler handler) {
  std::unique_ptr<DocumentWatch> watch(new DocumentWatch());
  auto state = std::make_shared<State>();
  state->entries = std::move(entries);
  state->handler = std::move(handler);
  state->inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  state->wake = eventfd(0, EFD_CLOEXEC);
  if (state->inotify < 0 || state->wake < 0) return nullptr;
  for (const auto& e : state->entries) state->add(e.folder, e.recursive);
  state->thread = std::thread([raw = state.get()] { raw->run(); });
  watch->state_ = std::move(state);
  return watch;
}

DocumentWatch::~DocumentWatch() {
  if (!state_) return;
  std::uint64_t one = 1;
  (void)!::write(state_->wake, &one, sizeof one);
  if (state_->thread.joinable()) state_->thread.join();
  ::close(state_->inotify);
  ::close(state_->wake);
}

}  // namespace data::documents
