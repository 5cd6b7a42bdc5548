#include "vorn/documents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "grants/checks.h"
#include "vorn/durable.h"
#include "vorn/staging.h"
#include "vorn/storage_limit.h"

namespace vorn {

SysResult<void> write_atomically(int temp_dir, int dest_dir, const std::string& leaf, std::string_view bytes);
SysResult<void> copy_into(int source, int dest_dir, const std::string& dest_name, bool exclusive);

namespace {

SysError doc_failure(std::string_view code, std::string_view path) {
  return SysError::failed("document " + std::string(code) + ": " + std::string(path));
}

SysError coded(const SysError& e, std::string_view path) {
  if (e.message().ends_with(kByteLimitMessage)) return SysError::failed(std::string(kByteLimitMessage));
  return doc_failure(document_code(e), path);
}

bool path_text_ok(std::string_view path) {
  if (!path.starts_with("doc:/")) return false;
  std::string_view rest = path.substr(5);
  if (rest.ends_with('/')) rest.remove_suffix(1);
  if (rest.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = rest.find('/', start);
    std::string_view s = rest.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (s.empty() || s == "." || s == ".." || s.find('\\') != std::string_view::npos ||
        s.find('\0') != std::string_view::npos)
      return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool is_read(FsOp op) { return fs_op_info(op).family == FsFamily::Read; }
bool is_write(FsOp op) { return fs_op_info(op).family == FsFamily::Write; }

// The leaf's parent (the segments but the last walked) and the leaf name.
SysResult<std::pair<UniqueFd, std::string>> walk(int folder, const std::vector<std::string>& segments) {
  int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return std::unexpected(os_error(errno));
  UniqueFd current(copy);
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    auto next = open_at(current.get(), segments[i], O_RDONLY | O_DIRECTORY, 0);
    if (!next) return std::unexpected(next.error());
    current = std::move(*next);
  }
  return std::make_pair(std::move(current), segments.empty() ? std::string() : segments.back());
}

SysResult<FsResult> below(FsOp op, int folder, const std::vector<std::string>& segments,
                          std::optional<std::string_view> data) {
  std::string_view bytes = data ? *data : std::string_view();
  if (op == FsOp::Mkdir) {
    UniqueFd current(::fcntl(folder, F_DUPFD_CLOEXEC, 3));
    for (const auto& s : segments) {
      if (::mkdirat(current.get(), s.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(os_error(errno));
      auto next = open_at(current.get(), s, O_RDONLY | O_DIRECTORY, 0);
      if (!next) return std::unexpected(next.error());
      current = std::move(*next);
    }
    return std::monostate{};
  }
  auto parent = walk(folder, segments);
  if (!parent) return std::unexpected(parent.error());
  int dir = parent->first.get();
  const std::string& leaf = parent->second;
  switch (op) {
    case FsOp::ReadFile:
    case FsOp::ReadRange: {
      RootedPath rooted{UniqueFd(::fcntl(folder, F_DUPFD_CLOEXEC, 3)), "document", segments};
      return run_rooted_op(op, rooted, nullptr, data, -1);
    }
    case FsOp::WriteFile:
    case FsOp::AppendFile: {
      if (leaf.empty()) return std::unexpected(os_error(EISDIR));
      auto fd = open_at(dir, leaf, O_WRONLY | O_NONBLOCK | O_CREAT | (op == FsOp::AppendFile ? O_APPEND : 0), 0666);
      if (!fd) return std::unexpected(fd.error());
      struct stat st;
      if (::fstat(fd->get(), &st) != 0) return std::unexpected(os_error(errno));
      if (S_ISDIR(st.st_mode)) return std::unexpected(os_error(EISDIR));
      if (!S_ISREG(st.st_mode)) return std::unexpected(io_error("document must be a regular file"));
      if (op == FsOp::WriteFile && ::ftruncate(fd->get(), 0) != 0) return std::unexpected(os_error(errno));
      if (auto w = durable::write_all(fd->get(), bytes); !w) return std::unexpected(w.error());
      return std::monostate{};
    }
    case FsOp::AtomicWriteFile: {
      if (leaf.empty()) return std::unexpected(os_error(EISDIR));
      struct stat st;
      if (::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode)) return std::unexpected(io_error("document must be a regular file"));
      } else if (errno != ENOENT) {
        return std::unexpected(os_error(errno));
      }
      auto w = write_atomically(dir, dir, leaf, bytes);
      if (!w) return std::unexpected(w.error());
      return std::monostate{};
    }
    case FsOp::Readdir: {
      UniqueFd target;
      if (leaf.empty()) {
        target = std::move(parent->first);
      } else {
        auto fd = open_at(dir, leaf, O_RDONLY | O_DIRECTORY, 0);
        if (!fd) return std::unexpected(fd.error());
        target = std::move(*fd);
      }
      auto names = list_dir_sorted(target.get());
      if (!names) return std::unexpected(names.error());
      return *names;
    }
    case FsOp::Rm: {
      if (leaf.empty()) return std::unexpected(io_error("cannot remove the chosen directory"));
      struct stat st;
      if (::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(os_error(errno));
      if (S_ISLNK(st.st_mode)) return std::unexpected(os_error(ELOOP));
      if (::unlinkat(dir, leaf.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
        return std::unexpected(os_error(errno));
      return std::monostate{};
    }
    case FsOp::Stat: {
      struct stat st;
      int r = leaf.empty() ? ::fstat(dir, &st) : ::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW);
      if (r != 0) return std::unexpected(os_error(errno));
      if (S_ISLNK(st.st_mode)) return std::unexpected(os_error(ELOOP));
      FileFacts facts = file_facts(st);
      facts.is_symbolic_link = false;
      return facts;
    }
    case FsOp::Realpath: {
      struct stat st;
      int r = leaf.empty() ? ::fstat(dir, &st) : ::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW);
      if (r != 0) return std::unexpected(os_error(errno));
      if (S_ISLNK(st.st_mode)) return std::unexpected(os_error(ELOOP));
      char buffer[1025];
      std::string proc = "/proc/self/fd/" + std::to_string(folder);
      ssize_t n = ::readlink(proc.c_str(), buffer, 1024);
      if (n <= 0) return std::unexpected(os_error(n < 0 ? errno : EIO));
      std::string folder_path(buffer, static_cast<std::size_t>(n));
      int again = ::open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (again < 0) return std::unexpected(os_error(errno));
      UniqueFd again_fd(again);
      struct stat a, b;
      if (::fstat(again, &a) != 0 || ::fstat(folder, &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino)
        return std::unexpected(os_error(ENOENT));
      for (const auto& s : segments) folder_path += "/" + s;
      return FsText{folder_path};
    }
    default:
      return std::unexpected(io_error("operation is not available on a document"));
  }
}

}  // namespace

std::string document_code(const SysError& e) {
  if (e.message().find("ECHANGED: file changed since it was read") != std::string::npos) return "ECHANGED";
  switch (e.os_error()) {
    case ENOENT: return "ENOENT";
    case EACCES: case EPERM: return "EACCES";
    case EINVAL: return e.message().find("document must be a regular file") != std::string::npos ||
                        e.message().find("cannot remove the chosen directory") != std::string::npos ||
                        e.message().find("read needs a regular file") != std::string::npos ||
                        e.message().find("not available on a document") != std::string::npos
                    ? "EIO"
                    : "EINVAL";
    case ENOTSUP: return "ENOTSUP";
    case EISDIR: return "EISDIR";
    case ENOTDIR: return "ENOTDIR";
    case ENOTEMPTY: return "ENOTEMPTY";
    case EEXIST: return "EEXIST";
    default: return "EIO";
  }
}

SysResult<FsResult> document_op(const grants::GrantTable& table, const DocumentService* service, FsOp op,
                                std::string_view path, std::optional<std::string_view> data) {
  auto granted = [&](grants::RequestKind kind) {
    return grants::grants_allow(table, grants::GrantRequest::named(kind, path));
  };
  bool two = op == FsOp::Rename || op == FsOp::CopyFile;
  if ((is_read(op) || two) && !granted(grants::RequestKind::FsRead)) return std::unexpected(SysError::denied("fs.read"));
  if (((is_write(op) && op != FsOp::Unlock) || two) && !granted(grants::RequestKind::FsWrite))
    return std::unexpected(SysError::denied("fs.write"));
  if (!path_text_ok(path)) return std::unexpected(doc_failure("EINVAL", path));
  if (two) return std::unexpected(doc_failure("ENOTSUP", path));
  if (op == FsOp::ReadRange) {
    // The range is checked before anything is resolved.
    RootedPath none{UniqueFd(), "document", {}};
    auto check = run_rooted_op(FsOp::ReadRange, none, nullptr, data, -1);
    if (!check && check.error().message().find("readRange needs") != std::string::npos)
      return std::unexpected(doc_failure("EINVAL", path));
    if (!check && check.error().message().ends_with(kByteLimitMessage))
      return std::unexpected(SysError::failed(std::string(kByteLimitMessage)));
  }
  if (service == nullptr) return std::unexpected(doc_failure("ENOTSUP", path));
  auto target = service->resolve(path);
  if (!target) return std::unexpected(coded(target.error(), path));
  SysResult<FsResult> result = std::unexpected(SysError::failed(""));
  switch (target->kind) {
    case DocumentTarget::Kind::FileRoot:
      if (op == FsOp::Readdir) return FsNames{target->file_name};
      if (op == FsOp::Stat) {
        FileFacts facts;
        facts.is_directory = true;
        return facts;
      }
      return std::unexpected(doc_failure("EACCES", path));
    case DocumentTarget::Kind::Folder:
      if (op == FsOp::Rm && target->segments.empty()) return std::unexpected(doc_failure("EACCES", path));
      result = below(op, target->folder.get(), target->segments, data);
      break;
    case DocumentTarget::Kind::File:
      if (!target->segments.empty() || op == FsOp::Rm) return std::unexpected(doc_failure("EACCES", path));
      if (op == FsOp::Mkdir) return std::unexpected(doc_failure("EEXIST", path));
      if (op == FsOp::Readdir) return std::unexpected(doc_failure("ENOTDIR", path));
      result = below(op, target->folder.get(), {target->file_name}, data);
      break;
  }
  if (!result) return std::unexpected(coded(result.error(), path));
  return result;
}

SysResult<FsResult> document_copy(const grants::GrantTable& table, const AppDirectories* dirs,
                                  const DocumentService* service, std::string_view source,
                                  std::string_view destination) {
  if (!grants::grants_allow(table, grants::GrantRequest::named(grants::RequestKind::FsRead, source)))
    return std::unexpected(SysError::denied("fs.read"));
  if (!path_text_ok(source)) return std::unexpected(doc_failure("EINVAL", source));
  if (dirs == nullptr) return std::unexpected(SysError::failed("app directories are not configured"));
  if (service == nullptr) return std::unexpected(doc_failure("ENOTSUP", source));
  auto parsed = AppPath::parse(destination);
  if (!parsed) return std::unexpected(parsed.error());
  if (!grants::grants_allow(table, grants::GrantRequest::named(grants::RequestKind::FsWrite, destination)))
    return std::unexpected(SysError::denied("fs.write"));
  auto parent = open_parent(*dirs, destination);
  if (!parent) return std::unexpected(parent.error());
  auto target = service->resolve(source);
  if (!target) return std::unexpected(coded(target.error(), source));
  std::vector<std::string> segments = target->segments;
  if (target->kind == DocumentTarget::Kind::File) segments = {target->file_name};
  if (target->kind == DocumentTarget::Kind::FileRoot || segments.empty())
    return std::unexpected(doc_failure("EISDIR", source));
  auto leaf_parent = walk(target->folder.get(), segments);
  if (!leaf_parent) return std::unexpected(coded(leaf_parent.error(), source));
  auto file = open_at(leaf_parent->first.get(), leaf_parent->second, O_RDONLY | O_NONBLOCK, 0);
  if (!file) return std::unexpected(coded(file.error(), source));
  auto copied = copy_into(file->get(), parent->dir.get(), parent->leaf, false);
  if (!copied) return std::unexpected(copied.error());
  return std::monostate{};
}

SysResult<FsResult> run_storage_fs_op_with_documents(const grants::GrantTable& table, const AppDirectories* dirs,
                                                     const DocumentService* documents, FsOp op, std::string_view path,
                                                     std::optional<std::string_view> second,
                                                     std::optional<std::string_view> data) {
  StorageLimitScope budget(kDefaultStorageLimit);
  SysResult<FsResult> result = std::unexpected(SysError::failed(""));
  if (path.starts_with("doc:/")) {
    if (second) {
      if (op != FsOp::CopyFile || !second->starts_with("app:/"))
        return std::unexpected(SysError::failed("unsupported: two-path document operation"));
      result = document_copy(table, dirs, documents, path, *second);
    } else {
      result = document_op(table, documents, op, path, data);
    }
    if (result && fs_result_json_size(*result) > kDefaultStorageLimit)
      return std::unexpected(SysError::failed(std::string(kByteLimitMessage)));
    return result;
  }
  return run_storage_fs_op(table, dirs, op, path, second, data);
}

}  // namespace vorn
