#include "data/storage/documents_ops.h"

#include <fcntl.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>

#include "base/white_space.h"
#include "data/documents/document_service.h"
#include "data/documents/kept_documents.h"
#include "data/documents/registry.h"
#include "data/storage/storage.h"
#include "vorn/documents.h"
#include "vorn/folders.h"

namespace data::storage {
namespace {

std::string error_json(std::string_view message) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("error");
  w.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

const rapidjson::Value* member(const rapidjson::Value& v, const char* key) {
  if (!v.IsObject()) return nullptr;
  auto it = v.FindMember(key);
  return it == v.MemberEnd() ? nullptr : &it->value;
}

// The file a document path names: its folder handle and name.
struct NamedFile {
  vorn::UniqueFd dir;
  std::string name;
};

std::optional<NamedFile> document_file(std::string_view path, std::uint64_t window) {
  auto resolved = documents::resolve_document_path(path, window, false);
  if (!resolved) return std::nullopt;
  auto* loc = std::get_if<documents::DocumentLocation>(&*resolved);
  if (loc == nullptr || loc->relative.empty()) return std::nullopt;
  std::size_t slash = loc->relative.find_last_of('/');
  NamedFile out;
  if (slash == std::string::npos) {
    out.dir.reset(::fcntl(loc->folder->fd.get(), F_DUPFD_CLOEXEC, 3));
    out.name = loc->relative;
  } else {
    auto dir = vorn::open_relative(loc->folder->fd.get(), loc->relative.substr(0, slash), O_RDONLY | O_DIRECTORY);
    if (!dir) return std::nullopt;
    out.dir = std::move(*dir);
    out.name = loc->relative.substr(slash + 1);
  }
  if (!out.dir.valid()) return std::nullopt;
  return out;
}

}  // namespace

bool has_doc_keep_line(std::string_view raw) {
  std::size_t start = 0;
  while (start <= raw.size()) {
    std::size_t end = raw.find('\n', start);
    std::string_view line = raw.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (base::trim_white_space(line) == "doc.keep") return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

std::optional<std::string> kept_document_op(std::string_view raw_grants, std::string_view op,
                                            const rapidjson::Value& args, std::uint64_t window) {
  if (op != "fs.forgetDocument" && op != "fs.recentDocuments") return std::nullopt;
  if (!has_doc_keep_line(raw_grants)) return error_json("storage: " + std::string(op) + " needs the doc.keep grant");
  auto app = documents::app_identity_of(window);
  if (op == "fs.recentDocuments") {
    std::string list = "[]";
    if (app)
      documents::with_kept_store(*app, [&](documents::KeptDocumentStore* store) {
        if (store) list = store->list_json();
      });
    return list;
  }
  auto path = string_arg(args, "path");
  if (!path) return error_json(path.error());
  std::optional<std::string> failure = documents::not_kept_text(*path);
  std::vector<documents::KeptWatcher> watchers;
  if (app)
    documents::with_kept_store(*app, [&](documents::KeptDocumentStore* store) {
      if (!store) return;
      failure = store->forget(*path);
      if (!failure) watchers = store->watchers();
    });
  for (auto& w : watchers) w();
  if (failure) return error_json(*failure);
  return std::string("null");
}

std::string document_file_op(const grants::GrantTable& table, const vorn::AppDirectories* dirs, std::string_view op,
                             const rapidjson::Value& args, std::uint64_t window,
                             std::optional<std::string>& request_failure) {
  auto path = string_arg(args, "path");
  if (!path) return error_json(path.error());
  auto file_op = parse_file_op(op, args);
  if (!file_op) return error_json(file_op.error());
  if (!(file_op->kind == vorn::FsOp::CopyFile && file_op->second && file_op->second->starts_with("app:/")))
    file_op->second.reset();
  documents::RegistryDocumentService service(window);
  bool write = file_op->kind == vorn::FsOp::WriteFile || file_op->kind == vorn::FsOp::AppendFile ||
               file_op->kind == vorn::FsOp::AtomicWriteFile;
  const auto* expect = member(args, "expect");
  if (write && expect && !expect->IsNull()) {
    const auto* modified = member(*expect, "modifiedMs");
    const auto* size = member(*expect, "size");
    if (!expect->IsObject() || !modified || !modified->IsNumber() || !size || !size->IsUint64())
      return error_json("storage: expect must be a stat (modifiedMs and size)");
    auto stat = vorn::document_op(table, &service, vorn::FsOp::Stat, *path, std::nullopt);
    if (!stat) return error_json(stat.error().text());
    auto* facts = std::get_if<vorn::FileFacts>(&*stat);
    if (facts == nullptr) return error_json("storage: expect: the document has no stat");
    if (facts->size != size->GetUint64() || static_cast<double>(facts->modified_ms) != modified->GetDouble())
      return error_json("document ECHANGED: " + std::string(*path) + " changed on disk since it was read");
  }
  // A kept file replaced by an atomic write: the kept list follows it.
  std::vector<std::uint64_t> kept_numbers;
  std::optional<std::string> app;
  std::optional<NamedFile> named;
  if (file_op->kind == vorn::FsOp::AtomicWriteFile && (app = documents::app_identity_of(window))) {
    named = document_file(*path, window);
    struct stat st;
    if (named && ::fstatat(named->dir.get(), named->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
      documents::with_kept_store(*app, [&](documents::KeptDocumentStore* store) {
        if (!store) return;
        for (const auto& d : store->documents())
          if (!d.directory && d.device == st.st_dev && d.inode == st.st_ino) kept_numbers.push_back(d.n);
      });
  }
  std::optional<std::string_view> second;
  if (file_op->second) second = *file_op->second;
  std::optional<std::string_view> bytes;
  if (file_op->bytes) bytes = *file_op->bytes;
  auto result = vorn::run_storage_fs_op_with_documents(table, dirs, &service, file_op->kind, *path, second, bytes);
  if (!result) {
    if (result.error().text() == vorn::kByteLimitMessage) {
      request_failure = std::string(vorn::kByteLimitMessage);
      return {};
    }
    return error_json(result.error().text());
  }
  if (!kept_numbers.empty() && named) {
    struct stat st;
    if (::fstatat(named->dir.get(), named->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
      std::optional<std::string> save_error;
      documents::with_kept_store(*app, [&](documents::KeptDocumentStore* store) {
        if (!store) return;
        store->reidentify(kept_numbers, st.st_dev, st.st_ino);
        save_error = store->save();
      });
      if (save_error)
        return error_json("storage: the file was written, but the kept documents could not be saved (" + *save_error +
                          "), so a relaunch would not reopen it; write it again to keep it");
    }
  }
  return file_result_value(*result);
}

}  // namespace data::storage
