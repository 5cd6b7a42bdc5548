#pragma once
// The notes library over one data directory: a cache of the meeting files
// (read again only when their size or modification time changes), the files
// that cannot be read and why, the dictation history and the semantic index;
// and the queries the MCP tools, resources and prompt ask of it. Every
// failure is one message text for the agent. One thread at a time.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvanel/data/json/json.h"
#include "orvanel/data/notes/notes_document.h"
#include "orvanel/data/notes/semantic_index.h"
#include "orvanel/data/notes/tool_records.h"
#include "orvanel/data/records/records.h"

namespace orvanel::notes {

struct FileStamp {
  std::uint64_t len = 0;
  std::optional<std::pair<std::int64_t, std::int64_t>> modified;  // seconds, nanoseconds
  bool operator==(const FileStamp&) const = default;
};

template <typename T>
using NotesResult = std::expected<T, std::string>;

// One lexically matched meeting. Points into the documents given to `rank`.
struct RankHit {
  const NotesDocument* document = nullptr;
  // The best three matching chunks (those that count and are shown), best
  // first, equal scores in chunk order.
  std::array<const Chunk*, 3> chunks{};
  std::size_t chunk_count = 0;
  double score = 0;
};

// Where each term of a list of documents occurs: for every term (by its
// dictionary number), the documents holding it (by their place in the list,
// ascending) and where their entry of it starts. Ranking the whole library
// then visits only the documents that hold a query term, without a look-up
// in each document. Kept compact: the pairs as numbers in 7-bit groups (the
// place less the one before), term by term in one byte string.
class TermIndex {
 public:
  explicit TermIndex(std::vector<DocumentRef> docs);

  struct Hit {
    std::uint32_t doc;  // place in `documents()`
    std::uint32_t at;   // the term's entry in that document (`NotesDocument::entry_at`)
  };
  // What ranking reads of the document at one place, without a visit to the
  // document itself.
  struct DocumentView {
    const NotesDocument* document;
    const std::uint8_t* term_bytes;
    const Chunk* chunks;
    NotesDocument::ChunkLayout layout;
  };
  const std::vector<DocumentRef>& documents() const { return docs_; }
  const DocumentView& view(std::uint32_t doc) const { return views_[doc]; }
  // The documents holding the term numbered `id`, ascending, in place of
  // what `out` held.
  void hits_of(std::uint32_t id, std::vector<Hit>& out) const;
  // How many chunks of all the documents hold it.
  std::uint64_t chunks_holding(std::uint32_t id) const {
    return id < slots_.size() ? slots_[id].chunks : 0;
  }
  // The documents (by place) holding a term that starts with `prefix` and
  // is longer.
  std::vector<bool> documents_extending(std::string_view prefix) const;
  // Whether `docs` is the very list this index was made from.
  bool covers(const std::vector<DocumentRef>& docs) const;
  std::size_t chunk_count() const { return chunk_count_; }
  double total_length() const { return total_length_; }

 private:
  struct Slot {
    std::uint32_t begin = 0;  // in `hit_bytes_`
    std::uint32_t docs = 0;
    std::uint64_t chunks = 0;
  };
  std::vector<DocumentRef> docs_;
  std::vector<DocumentView> views_;
  std::vector<Slot> slots_;  // by term number
  std::vector<std::uint8_t> hit_bytes_;
  // The terms present, their texts back to back: where each ends, and its
  // number.
  std::string term_chars_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> term_list_;
  std::size_t chunk_count_ = 0;
  double total_length_ = 0;
};

struct Ranker {
  static constexpr double k1 = 1.2;
  static constexpr double b = 0.75;
  static constexpr double min_avgdl = 1.0;
  static constexpr double phrase_boost = 1.5;
  static double field_weight(ChunkField field);

  // `index`, when it covers `docs`, spares the look-up of every term in
  // every document; the hits are the same either way.
  static std::vector<RankHit> rank(const std::vector<DocumentRef>& docs,
                                   const std::vector<std::string>& terms, std::string_view query,
                                   const TermIndex* index = nullptr);
};

// Hears from the kernel (inotify) when the meetings folder or an entry in it
// changes, so that a refresh can trust an unchanged folder without a
// metadata call per file. Owns one descriptor; a watch that cannot start, or
// that loses sight of the folder, is simply not active. The kernel does not
// report writes through a shared memory mapping; meeting files are written
// whole (and renamed into place), never so.
class FolderWatch {
 public:
  FolderWatch() = default;
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch() { stop(); }

  // Watches the folder open as `dir_fd`, on file systems whose every change
  // passes through this kernel (not network or user-space ones).
  void start(int dir_fd);
  void stop();
  bool active() const { return fd_ >= 0; }
  // Takes the reports in; true when there were none and `dir` still names
  // the watched folder. Stops the watch when the folder is gone or replaced.
  bool quiet(const std::filesystem::path& dir);

 private:
  int fd_ = -1;
  std::uint64_t dev_ = 0;
  std::uint64_t ino_ = 0;
};

class NotesLibrary {
 public:
  explicit NotesLibrary(const std::filesystem::path& data_dir,
                        platform::LanguageServices& services = platform::local_language_services());

  // ORVANEL_DATA_DIR when set and not blank, else
  // $HOME/Library/Application Support/Orvanel ("/tmp" for an unset HOME).
  static std::filesystem::path data_directory();
  // A short text for users of a JSON reading error.
  static std::string describe_json_error(const json::Error& error);

  // Brings the cache in step with the meetings folder; all documents, newest
  // first, equal starts by id text.
  NotesResult<std::vector<DocumentRef>> refresh();
  // One meeting by its id or an unambiguous prefix of 8 or more characters.
  NotesResult<DocumentRef> document(const std::optional<std::string>& id);

  NotesResult<std::vector<DocumentRef>> filtered(const ToolArguments& args);
  template <typename T>
  Page<T> paginate(std::vector<T> items, const ToolArguments& args, std::uint64_t default_limit,
                   std::uint64_t max_limit) const;

  NotesResult<Page<MeetingSummary>> list(const ToolArguments& args);
  NotesResult<MeetingDetail> meeting(const ToolArguments& args);
  NotesResult<Page<McpActionItem>> action_items(const ToolArguments& args);
  NotesResult<Page<McpDictation>> dictations(const ToolArguments& args);
  NotesResult<std::vector<MeetingSummary>> summaries();
  NotesResult<std::string> markdown(std::string_view id);
  NotesResult<std::string> brief(std::string_view person, std::optional<std::string_view> topic);
  NotesResult<Page<SearchHit>> search(const ToolArguments& args);

  const std::filesystem::path& meetings_dir() const { return meetings_dir_; }
  const SemanticIndex& semantic() const { return semantic_; }
  // How many meeting files were read (opened) since the library was made.
  std::uint64_t files_read() const { return files_read_; }

 private:
  friend struct RefreshPass;
  std::optional<std::vector<std::string>> unreadable_list() const;
  void forget_folder();
  void drop_unlisted(std::uint64_t pass);
  void reorder();

  std::filesystem::path meetings_dir_;
  std::filesystem::path history_path_;
  std::optional<std::pair<FileStamp, std::vector<records::HistoryEntry>>> dictation_cache_;
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct DocumentEntry {
    FileStamp stamp;
    DocumentRef document;
    std::uint64_t seen_in = 0;  // the refresh that last listed the file
  };
  struct UnreadableEntry {
    FileStamp stamp;
    std::string reason;
    std::uint64_t seen_in = 0;
  };
  std::unordered_map<std::string, DocumentEntry, StringHash, std::equal_to<>> documents_;
  std::map<std::string, UnreadableEntry, std::less<>> unreadable_;  // by name, for reports
  std::uint64_t refreshes_ = 0;
  // The last listing, in directory order: each name that passed the quick
  // name checks, its stamp and the `seen_in` of its entry (none for a name
  // that is no meeting file's). Names back to back in `listed_names_`.
  struct Listed {
    std::uint32_t name_end;
    FileStamp stamp;
    std::uint64_t* seen_in;
  };
  std::string listed_names_;
  std::vector<Listed> listed_;
  // The documents in library order, kept until a file comes, changes or goes.
  std::vector<DocumentRef> ordered_;
  bool ordered_valid_ = false;
  SemanticIndex semantic_;
  // The term index of `ordered_`, made at the first search that needs it.
  std::optional<TermIndex> term_index_;
  // Searches of the whole library since it last changed, while it has no
  // term index.
  std::uint32_t searches_without_index_ = 0;
  std::uint64_t files_read_ = 0;
  // Made at the second full listing (a library kept across requests); while
  // it stays quiet after a listing it can vouch for, refresh returns
  // `ordered_` without listing the folder.
  FolderWatch watch_;
  bool watch_vouches_ = false;
};

template <typename T>
Page<T> NotesLibrary::paginate(std::vector<T> items, const ToolArguments& args,
                               std::uint64_t default_limit, std::uint64_t max_limit) const {
  std::uint64_t n = items.size();
  std::uint64_t offset = 0;
  if (args.offset) offset = *args.offset < 0 ? 0 : std::min<std::uint64_t>(*args.offset, n);
  std::uint64_t limit = default_limit;
  if (args.limit) limit = *args.limit < 1 ? 1 : std::min<std::uint64_t>(*args.limit, max_limit);
  std::uint64_t end = offset + limit;
  Page<T> page;
  page.total = n;
  page.offset = offset;
  if (end < n) page.next_offset = end;
  auto first = items.begin() + static_cast<std::ptrdiff_t>(offset);
  auto last = items.begin() + static_cast<std::ptrdiff_t>(std::min(end, n));
  page.items.assign(std::make_move_iterator(first), std::make_move_iterator(last));
  page.unreadable_files = unreadable_list();
  return page;
}

}  // namespace orvanel::notes
