#pragma once
// The storage operations that touch documents: the kept-documents list
// ("fs.recentDocuments", "fs.forgetDocument") and file operations on "doc:/"
// paths, with the stat a write expects and the kept list following a file
// that an atomic write replaced.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "grants/grant_table.h"
#include "vorn/app_dirs.h"

namespace data::storage {

// Nothing when the request is none of the kept-documents operations;
// otherwise the reply (JSON text).
std::optional<std::string> kept_document_op(std::string_view raw_grants, std::string_view op,
                                            const rapidjson::Value& args, std::uint64_t window);

// The reply of a file operation on a document path (JSON text), or the
// request failure (a result past the limit) in `request_failure`.
std::string document_file_op(const grants::GrantTable& grants, const vorn::AppDirectories* dirs, std::string_view op,
                             const rapidjson::Value& args, std::uint64_t window,
                             std::optional<std::string>& request_failure);

bool has_doc_keep_line(std::string_view raw_grants);

}  // namespace data::storage
