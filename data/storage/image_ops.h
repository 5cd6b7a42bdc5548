#pragma once
// The image storage operations ("fs.compressImage", "fs.transformImage") and
// the image work behind them: paths, grants and limits checked, one work
// registered, the source read within its limit and deadline, the codec run,
// its output checked and published through the staging area.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "data/image/options.h"
#include "grants/grant_table.h"
#include "vorn/app_dirs.h"
#include "vorn/error.h"

namespace data::storage {

struct ImageWorkOutcome {
  std::optional<std::string> path;
  std::uint64_t size = 0;
  std::uint32_t width = 0, height = 0;
  std::optional<std::string> report;
};

vorn::SysResult<ImageWorkOutcome> run_image_work(const grants::GrantTable& grants, const vorn::AppDirectories* dirs,
                                                 std::uint64_t window, std::string_view source,
                                                 std::string_view destination, image::ImageJobRequest request);

// The reply (JSON text) or the message.
std::expected<std::string, std::string> image_storage_op(const grants::GrantTable& grants,
                                                         const vorn::AppDirectories* dirs, std::uint64_t window,
                                                         bool transform, const rapidjson::Value& args);

}  // namespace data::storage
