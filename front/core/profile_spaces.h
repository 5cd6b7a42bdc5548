#pragma once
// Colour profiles named by batch colour values: "icc:" + asset name (an ICC
// profile shipped as an asset) and "cg:" + a colour space's platform name.
// ICC spaces are cached by the SHA-256 of their bytes, 64 at most, first in
// first out.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "front/core/asset_source.h"
#include "front/core/color_space.h"

namespace front::core {

struct ProfileHandle {
  std::string key;  // "icc-sha256:" + 64 lower-case hex digits
  std::shared_ptr<const ColorSpace> space;
};

namespace profile_spaces {

// Profiles larger than this are refused before any colour library sees them.
inline constexpr std::size_t kMaxProfileBytes = 4u << 20;
inline constexpr std::size_t kCacheCapacity = 64;

std::shared_ptr<const ProfileHandle> handle(std::string_view source, AssetSource* assets);
std::shared_ptr<const ColorSpace> named_space(std::string_view text);
RenderingIntent rendering_intent(const std::optional<std::string>& text);

// Test support: how many handles the cache holds.
std::size_t cached_count();

}  // namespace profile_spaces
}  // namespace front::core
