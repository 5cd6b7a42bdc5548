#include "data/documents/kept_documents.h"

#include <fcntl.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/utf.h"
#include "vorn/app_dirs.h"
#include "vorn/durable.h"
#include "vorn/error.h"

namespace data::documents {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void write_string(Writer& w, std::string_view s) {
  std::string clean = base::sanitize_utf8(s);
  w.String(clean.data(), static_cast<rapidjson::SizeType>(clean.size()));
}

void write_document(Writer& w, const KeptDocument& d) {
  w.StartObject();
  w.Key("bookmark");
  write_string(w, d.bookmark);
  w.Key("device");
  w.Uint64(d.device);
  w.Key("inode");
  w.Uint64(d.inode);
  w.Key("kind");
  w.String(d.directory ? "directory" : "file");
  w.Key("mode");
  write_string(w, d.mode);
  w.Key("n");
  w.Uint64(d.n);
  w.Key("name");
  write_string(w, d.name);
  w.Key("opened");
  w.Uint64(d.opened);
  w.Key("path");
  write_string(w, d.path);
  w.EndObject();
}

std::optional<KeptDocument> read_document(const rapidjson::Value& v) {
  if (!v.IsObject()) return std::nullopt;
  auto str = [&](const char* key) -> const rapidjson::Value* {
    auto it = v.FindMember(key);
    return it != v.MemberEnd() && it->value.IsString() ? &it->value : nullptr;
  };
  auto u64 = [&](const char* key) -> std::optional<std::uint64_t> {
    auto it = v.FindMember(key);
    if (it == v.MemberEnd() || !it->value.IsUint64()) return std::nullopt;
    return it->value.GetUint64();
  };
  auto device = u64("device"), inode = u64("inode"), n = u64("n");
  const auto *kind = str("kind"), *mode = str("mode"), *name = str("name"), *path = str("path");
  if (!device || !inode || !n || *n < 1 || !kind || !mode || !name || !path) return std::nullopt;
  std::string name_text(name->GetString(), name->GetStringLength());
  if (name_text.empty() || name_text.find('/') != std::string::npos) return std::nullopt;
  KeptDocument d;
  d.n = *n;
  d.name = std::move(name_text);
  d.directory = std::string_view(kind->GetString(), kind->GetStringLength()) == "directory";
  d.mode.assign(mode->GetString(), mode->GetStringLength());
  d.opened = u64("opened").value_or(0);
  d.device = *device;
  d.inode = *inode;
  d.path.assign(path->GetString(), path->GetStringLength());
  if (const auto* bookmark = str("bookmark")) d.bookmark.assign(bookmark->GetString(), bookmark->GetStringLength());
  return d;
}

std::string parent_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

bool same_identity(const KeptDocument& a, const KeptDocument& b) {
  return a.device == b.device && a.inode == b.inode && a.directory == b.directory;
}

}  // namespace

namespace {
struct KeptRegistry {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<KeptDocumentStore>> stores;
};
KeptRegistry& kept_registry() {
  static KeptRegistry r;
  return r;
}
}  // namespace

void register_kept_store(const std::string& app, std::unique_ptr<KeptDocumentStore> store) {
  std::lock_guard guard(kept_registry().mutex);
  kept_registry().stores[app] = std::move(store);
}

void with_kept_store(const std::string& app, const std::function<void(KeptDocumentStore*)>& body) {
  std::lock_guard guard(kept_registry().mutex);
  auto it = kept_registry().stores.find(app);
  body(it == kept_registry().stores.end() ? nullptr : it->second.get());
}

std::string not_kept_text(std::string_view document_path) {
  return "document ENOENT: " + std::string(document_path) + " is not a document this app keeps";
}

std::string save_failed_text(std::string_view error) {
  return "storage: could not save kept documents: " + std::string(error);
}

std::optional<std::uint64_t> document_id_of(std::string_view path) {
  if (!path.starts_with("doc:/")) return std::nullopt;
  std::string_view rest = path.substr(5);
  if (rest.starts_with('+')) rest.remove_prefix(1);
  std::size_t end = rest.find('/');
  std::string_view digits = rest.substr(0, end);
  if (digits.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    if (v > (UINT64_MAX - static_cast<std::uint64_t>(c - '0')) / 10) return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

std::unique_ptr<KeptDocumentStore> KeptDocumentStore::open(const std::string& data_directory) {
  auto store = std::unique_ptr<KeptDocumentStore>(new KeptDocumentStore());
  store->directory_ = parent_of(data_directory);
  store->file_path_ = store->directory_ + "/kept-documents.json";
  if (!vorn::durable::make_dirs(store->directory_, 0700)) return nullptr;
  int dir = ::open(store->directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return nullptr;
  vorn::UniqueFd dir_fd(dir);
  auto lock = vorn::open_at(dir_fd.get(), "lock", O_WRONLY | O_CREAT, 0600);
  if (!lock || ::flock(lock->get(), LOCK_EX | LOCK_NB) != 0) return nullptr;
  store->lock_ = std::move(*lock);
  auto file = vorn::open_at(dir_fd.get(), "kept-documents.json", O_RDONLY, 0);
  if (!file) {
    if (file.error().os_error() != ENOENT) return nullptr;
    return store;
  }
  auto text = vorn::read_to_end_limited(std::move(*file), 64 * 1024 * 1024, nullptr);
  if (!text) return nullptr;
  rapidjson::Document doc;
  doc.Parse(text->data(), text->size());
  if (doc.HasParseError() || !doc.IsObject()) return nullptr;
  auto version = doc.FindMember("version");
  if (version == doc.MemberEnd() || !version->value.IsInt() || version->value.GetInt() != 1) return nullptr;
  std::uint64_t highest = 0;
  auto docs = doc.FindMember("documents");
  if (docs != doc.MemberEnd() && docs->value.IsArray()) {
    for (const auto& element : docs->value.GetArray()) {
      if (auto d = read_document(element)) {
        highest = std::max(highest, d->n);
        store->documents_.push_back(std::move(*d));
      }
    }
  }
  std::uint64_t next = 1;
  auto n = doc.FindMember("next");
  if (n != doc.MemberEnd() && n->value.IsUint64()) next = std::max(next, n->value.GetUint64());
  if (highest != UINT64_MAX) next = std::max(next, highest + 1);
  store->next_ = next;
  return store;
}

std::string KeptDocumentStore::file_text() const {
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  w.StartObject();
  w.Key("documents");
  w.StartArray();
  for (const auto& d : documents_) write_document(w, d);
  w.EndArray();
  w.Key("next");
  w.Uint64(next_);
  w.Key("version");
  w.Int(1);
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::optional<std::string> KeptDocumentStore::save() {
  std::string text = file_text();
  if (auto made = vorn::durable::make_dirs(directory_, 0700); !made) return made.error().message();
  int dir = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return vorn::os_error_text(errno);
  vorn::UniqueFd dir_fd(dir);
  // A new, unique temporary name each time, created exclusively and owner-only.
  unsigned char raw[8];
  if (::getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) return vorn::os_error_text(errno);
  static const char* hex = "0123456789abcdef";
  std::string temp = ".kept-" + std::to_string(::getpid()) + "-";
  for (unsigned char c : raw) {
    temp += hex[c >> 4];
    temp += hex[c & 15];
  }
  auto file = vorn::open_at(dir_fd.get(), temp, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!file) return file.error().message();
  auto fail = [&](int e) -> std::optional<std::string> {
    file->reset();
    ::unlinkat(dir_fd.get(), temp.c_str(), 0);
    return vorn::os_error_text(e);
  };
  if (auto w = vorn::durable::write_all(file->get(), text); !w) return fail(w.error().os_error());
  if (int e = vorn::durable::flush_fd(file->get()); e != 0) return fail(e);
  file->reset();
  if (::renameat(dir_fd.get(), temp.c_str(), dir_fd.get(), "kept-documents.json") != 0) return fail(errno);
  vorn::durable::flush_dir(dir_fd.get());
  return std::nullopt;
}

bool KeptDocumentStore::reserve(std::uint64_t id) {
  if (id < next_) return true;
  std::uint64_t saved = next_;
  next_ = id == UINT64_MAX ? id : id + 1;
  if (save()) {
    next_ = saved;
    return false;
  }
  return true;
}

std::optional<std::string> KeptDocumentStore::keep(KeptDocument document) {
  auto before = documents_;
  std::uint64_t before_next = next_;
  std::erase_if(documents_, [&](const KeptDocument& d) { return same_identity(d, document); });
  if (document.n != UINT64_MAX) next_ = std::max(next_, document.n + 1);
  documents_.insert(documents_.begin(), std::move(document));
  if (auto e = save()) {
    documents_ = std::move(before);
    next_ = before_next;
    return e;
  }
  return std::nullopt;
}

std::optional<std::string> KeptDocumentStore::forget(std::string_view document_path) {
  auto id = document_id_of(document_path);
  if (!id) return not_kept_text(document_path);
  std::string_view trimmed = document_path;
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  auto it = std::find_if(documents_.begin(), documents_.end(),
                         [&](const KeptDocument& d) { return d.n == *id && d.document_path() == trimmed; });
  if (it == documents_.end()) return not_kept_text(document_path);
  std::size_t at = static_cast<std::size_t>(it - documents_.begin());
  KeptDocument removed = std::move(*it);
  documents_.erase(it);
  if (auto e = save()) {
    documents_.insert(documents_.begin() + static_cast<std::ptrdiff_t>(at), std::move(removed));
    return save_failed_text(*e);
  }
  return std::nullopt;
}

void KeptDocumentStore::prune(const std::vector<KeptDocument>& identities) {
  std::size_t before = documents_.size();
  std::erase_if(documents_, [&](const KeptDocument& d) {
    return std::none_of(identities.begin(), identities.end(), [&](const KeptDocument& i) { return same_identity(d, i); });
  });
  if (documents_.size() != before) (void)save();
}

std::optional<std::string> KeptDocumentStore::relocate(std::uint64_t n, const std::string& path,
                                                       const std::optional<std::string>& bookmark) {
  auto it = std::find_if(documents_.begin(), documents_.end(), [&](const KeptDocument& d) { return d.n == n; });
  if (it == documents_.end()) return std::nullopt;
  KeptDocument before = *it;
  it->path = path;
  if (bookmark) it->bookmark = *bookmark;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    it->device = static_cast<std::uint64_t>(st.st_dev);
    it->inode = static_cast<std::uint64_t>(st.st_ino);
  }
  if (*it == before) return std::nullopt;
  if (auto e = save()) {
    *it = std::move(before);
    return e;
  }
  return std::nullopt;
}

std::string KeptDocumentStore::list_json() const {
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  w.StartArray();
  for (const auto& d : documents_) {
    w.StartObject();
    w.Key("path");
    write_string(w, d.document_path());
    w.Key("name");
    write_string(w, d.name);
    w.Key("kind");
    w.String(d.directory ? "directory" : "file");
    w.Key("mode");
    write_string(w, d.mode);
    w.Key("opened");
    w.Uint64(d.opened);
    w.EndObject();
  }
  w.EndArray();
  return std::string(buffer.GetString(), buffer.GetSize());
}

void KeptDocumentStore::reidentify(const std::vector<std::uint64_t>& numbers, std::uint64_t device,
                                   std::uint64_t inode) {
  for (auto& d : documents_) {
    if (std::find(numbers.begin(), numbers.end(), d.n) != numbers.end()) {
      d.device = device;
      d.inode = inode;
    }
  }
}

void KeptDocumentStore::set_watcher(std::uint64_t window, std::optional<KeptWatcher> watcher) {
  if (watcher)
    watchers_[window] = std::move(*watcher);
  else
    watchers_.erase(window);
}

std::vector<KeptWatcher> KeptDocumentStore::watchers() const {
  std::vector<KeptWatcher> out;
  for (const auto& [window, w] : watchers_) out.push_back(w);
  return out;
}

}  // namespace data::documents
