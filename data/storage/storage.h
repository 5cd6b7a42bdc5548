#pragma once
// The storage service's request side: a small JSON request naming one
// operation and its arguments, answered with a compact JSON reply (the
// result, or {"error": text}). The file system work itself is the system
// library's.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "grants/grant_table.h"
#include "vorn/app_dirs.h"
#include "vorn/documents.h"
#include "vorn/fs.h"

namespace data::storage {

inline constexpr std::size_t kStorageLimit = 16777216;

struct StorageConfig {
  std::string data;
  std::string cache;
  std::string tmp;
};

// A reply, or the failure of the request itself (a result past the limit).
struct StorageAnswer {
  std::optional<std::string> reply;
  std::optional<std::string> request_failure;
};

// Argument readers; "args" that is not an object reads as an empty one.
std::expected<std::string_view, std::string> string_arg(const rapidjson::Value& args, const char* key);
std::expected<std::uint64_t, std::string> nonnegative_integer_arg(const rapidjson::Value& args, const char* key);
std::expected<std::int64_t, std::string> safe_whole_arg(const rapidjson::Value& args, const char* key);
std::expected<std::uint64_t, std::string> plain_whole_arg(const rapidjson::Value& args, const char* key);

bool is_app_or_doc_path(std::string_view path);
bool uses_host_files(std::string_view request);
// Answers an "fs.readRange" at once when it would fail on its grants, path or range.
std::optional<std::string> precheck_read_range(std::string_view grant_text, std::string_view request);

std::expected<vorn::SharedAppDirectories, std::string> open_app_storage_root(const std::optional<StorageConfig>& config);

struct FileOp {
  vorn::FsOp kind{};
  std::optional<std::string> second;
  std::optional<std::string> bytes;
};
std::expected<FileOp, std::string> parse_file_op(std::string_view op, const rapidjson::Value& args);
std::expected<std::string, std::string> parse_range_argument(const rapidjson::Value& args);
std::expected<std::string, std::string> data_arg(const rapidjson::Value& args);

// The reply value of a result, as compact JSON.
std::string file_result_value(const vorn::FsResult& result);

bool write_touches_read_grant(const grants::GrantTable& grants, std::string_view op, const rapidjson::Value& args,
                              const rapidjson::Value* result);

// The whole request: the envelope, the grants, the operation and its reply.
// `changed` is set (release ordering) when a write touched a path the app
// reads under a grant.
StorageAnswer run_storage_request(std::string_view grant_text, const std::optional<StorageConfig>& config,
                                  const vorn::DocumentService* documents, std::string_view request,
                                  std::atomic<std::uint8_t>* changed);

// The same for the window on whose behalf the request runs: its documents
// and its app's kept documents are reachable.
StorageAnswer run_window_storage_request(std::string_view grant_text, const std::optional<StorageConfig>& config,
                                         std::uint64_t window, std::string_view request,
                                         std::atomic<std::uint8_t>* changed);

}  // namespace data::storage
