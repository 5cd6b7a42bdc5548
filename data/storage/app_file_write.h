#pragma once
// Writes a whole file into the app's storage for the runtime: the data
// source's scope checked against the app's grants, the storage directories
// created when missing, the bytes staged and published in one step.
#include <optional>
#include <string>
#include <string_view>

#include "vorn/error.h"

namespace data::storage {

struct AppFileError {
  std::string name;  // "NotAllowedError" or "EncodingError"
  std::string message;
  bool operator==(const AppFileError&) const = default;
};

struct AppStorageDirs {
  std::string data;
  std::string cache;
  std::string temporary;
};

// `target`: the path the failing operation was about.
AppFileError app_file_error(const vorn::SysError& error, std::string_view target);

std::optional<AppFileError> write_app_file(const AppStorageDirs& dirs, std::string_view grant_text,
                                           std::optional<std::string_view> source_scope, std::string_view path,
                                           std::string_view bytes);

}  // namespace data::storage
