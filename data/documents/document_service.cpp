#include "data/documents/document_service.h"

#include <fcntl.h>

#include <cerrno>

#include "data/documents/registry.h"

namespace data::documents {

vorn::SysResult<vorn::DocumentTarget> RegistryDocumentService::resolve(std::string_view path) const {
  auto resolved = resolve_document_path(path, window_, false);
  if (!resolved) {
    int code = resolved.error().category == DocError::Category::NotFound        ? ENOENT
               : resolved.error().category == DocError::Category::NotADirectory ? ENOTDIR
               : resolved.error().category == DocError::Category::InvalidInput  ? EINVAL
                                                                                 : EIO;
    return std::unexpected(vorn::SysError::failed(resolved.error().message).with_os_error(code));
  }
  vorn::DocumentTarget target;
  if (auto* name = std::get_if<std::string>(&*resolved)) {
    target.kind = vorn::DocumentTarget::Kind::FileRoot;
    target.file_name = *name;
    return target;
  }
  const auto& location = std::get<DocumentLocation>(*resolved);
  int copy = ::fcntl(location.folder->fd.get(), F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return std::unexpected(vorn::os_error(errno));
  target.folder.reset(copy);
  if (location.name) {
    target.kind = vorn::DocumentTarget::Kind::File;
    target.file_name = location.relative;
    return target;
  }
  target.kind = vorn::DocumentTarget::Kind::Folder;
  std::size_t start = 0;
  while (start < location.relative.size()) {
    std::size_t slash = location.relative.find('/', start);
    if (slash == std::string::npos) slash = location.relative.size();
    target.segments.push_back(location.relative.substr(start, slash - start));
    start = slash + 1;
  }
  return target;
}

}  // namespace data::documents
