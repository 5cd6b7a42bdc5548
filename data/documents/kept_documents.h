#pragma once
// Kept documents: the files and folders an app keeps across launches, in
// "kept-documents.json" beside the app's data directory, together with the
// app's next document id, so that an id given out once is never given to
// another file. One process at a time holds an app's list (its lock file).
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/fd.h"

namespace data::documents {

struct KeptDocument {
  std::uint64_t n = 0;
  std::string name;
  bool directory = false;
  std::string mode = "readwrite";
  std::uint64_t opened = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string path;
  std::string bookmark;
  bool operator==(const KeptDocument&) const = default;

  std::string document_path() const { return "doc:/" + std::to_string(n) + "/" + name; }
};

using KeptWatcher = std::function<void()>;

class KeptDocumentStore {
 public:
  // The store of the app whose data directory is given; nothing when another
  // process holds it or its file cannot be read.
  static std::unique_ptr<KeptDocumentStore> open(const std::string& data_directory);

  // Writes the whole list through a new temporary file, flushed and renamed
  // into place; the answer is the system error's text on failure.
  std::optional<std::string> save();

  const std::vector<KeptDocument>& documents() const { return documents_; }
  std::uint64_t next() const { return next_; }
  const std::string& file_path() const { return file_path_; }

  // Raises the next id past `id` and saves; false (and next unchanged) when
  // saving fails.
  bool reserve(std::uint64_t id);
  // Puts a document at the front (replacing one with the same identity).
  std::optional<std::string> keep(KeptDocument document);
  // Not kept: the error text; a save failure: its text (the list unchanged).
  std::optional<std::string> forget(std::string_view document_path);
  // Keeps only documents whose identity (device, inode, kind) is listed.
  void prune(const std::vector<KeptDocument>& identities);
  // The front end's recent-documents list (native paths), kept with the store.
  void set_recent(std::vector<std::string> recent) { recent_ = std::move(recent); }
  const std::vector<std::string>& recent() const { return recent_; }
  // An entry found again at `path` (resolved from its bookmark): its path,
  // bookmark when given and identity (when the path can be read) are updated
  // and the list saved. Nothing when entry `n` is not kept or nothing changed;
  // a save failure: its text (the entry unchanged).
  std::optional<std::string> relocate(std::uint64_t n, const std::string& path,
                                      const std::optional<std::string>& bookmark);
  // The JSON array of the list as the storage layer answers it.
  std::string list_json() const;

  void set_watcher(std::uint64_t window, std::optional<KeptWatcher> watcher);
  std::vector<KeptWatcher> watchers() const;

  // The JSON text of the file.
  std::string file_text() const;

  // Gives the listed documents a new identity (a file replaced by an atomic write).
  void reidentify(const std::vector<std::uint64_t>& numbers, std::uint64_t device, std::uint64_t inode);

 private:
  std::string directory_;
  std::string file_path_;
  std::vector<KeptDocument> documents_;
  std::uint64_t next_ = 1;
  std::vector<std::string> recent_;
  std::map<std::uint64_t, KeptWatcher> watchers_;
  vorn::UniqueFd lock_;
};

// The kept registry: one store per app identity in this process, behind one
// lock; `with_kept_store` runs `body` under it with the app's store, or with
// none when the app has no store.
void register_kept_store(const std::string& app, std::unique_ptr<KeptDocumentStore> store);
void with_kept_store(const std::string& app, const std::function<void(KeptDocumentStore*)>& body);

std::string not_kept_text(std::string_view document_path);
std::string save_failed_text(std::string_view error);

// Reads "doc:/" + a decimal id (a leading "+" allowed) up to "/" or the end.
std::optional<std::uint64_t> document_id_of(std::string_view document_path);

}  // namespace data::documents
