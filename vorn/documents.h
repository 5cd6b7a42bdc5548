#pragma once
// Document operations: file operations on "doc:/" paths, the files and
// folders the user chose or opened. The data layer's document service turns
// a path into open handles; every failure is reported in one errno-style
// form, "document {code}: {path}".
#include <string>
#include <string_view>
#include <vector>

#include "grants/grant_table.h"
#include "vorn/app_dirs.h"
#include "vorn/error.h"
#include "vorn/fd.h"
#include "vorn/fs.h"

namespace vorn {

struct DocumentTarget {
  enum class Kind : std::uint8_t { FileRoot, Folder, File };
  Kind kind = Kind::Folder;
  UniqueFd folder;                    // Folder and File: the folder's handle (a duplicate the caller owns)
  std::vector<std::string> segments;  // Folder: the segments below it
  std::string file_name;              // FileRoot and File
};

class DocumentService {
 public:
  virtual ~DocumentService() = default;
  // Failures carry their kind as an error number (ENOENT, EINVAL, ENOTDIR).
  virtual SysResult<DocumentTarget> resolve(std::string_view path) const = 0;
};

// The document error code of a failure.
std::string document_code(const SysError& error);

SysResult<FsResult> document_op(const grants::GrantTable& grants, const DocumentService* service, FsOp op,
                                std::string_view path, std::optional<std::string_view> data);
SysResult<FsResult> document_copy(const grants::GrantTable& grants, const AppDirectories* dirs,
                                  const DocumentService* service, std::string_view source,
                                  std::string_view destination);

// The storage entry with a document service for "doc:/" paths.
SysResult<FsResult> run_storage_fs_op_with_documents(const grants::GrantTable& grants, const AppDirectories* dirs,
                                                     const DocumentService* documents, FsOp op, std::string_view path,
                                                     std::optional<std::string_view> second,
                                                     std::optional<std::string_view> data);

}  // namespace vorn
