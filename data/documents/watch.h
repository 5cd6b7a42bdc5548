#pragma once
// Document folder watches: an app may ask to be told when the folder of a
// document it has open changes on disk ("doc-watch:" or
// "doc-watch-recursive:" and a "doc:/" path). Accepted requests become watch
// entries; one inotify watcher thread reports events, and each event calls
// the change handler once per matching entry with its document path.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grants/grant_table.h"

namespace data::documents {

struct DocumentWatchEntry {
  std::string request;
  std::string document_path;
  std::string folder;
  bool recursive = false;
};

// Nothing for a request that is malformed, names no open document of the
// window, or is not granted.
std::optional<DocumentWatchEntry> document_watch_entry(std::string_view request, std::uint64_t window,
                                                       const grants::GrantTable* grants);

// The document paths of the entries an event path matches, in entry order.
std::vector<std::string> matching_documents(const std::vector<DocumentWatchEntry>& entries, std::string_view event_path);

using ChangeHandler = std::function<void(const std::string& document_path)>;

// One inotify watcher over the entries' folders (recursive ones with their
// subfolders), its events reported on its own thread until it is dropped.
class DocumentWatch {
 public:
  static std::unique_ptr<DocumentWatch> start(std::vector<DocumentWatchEntry> entries, ChangeHandler handler);
  ~DocumentWatch();
  DocumentWatch(const DocumentWatch&) = delete;
  DocumentWatch& operator=(const DocumentWatch&) = delete;

 private:
  DocumentWatch() = default;
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace data::documents
