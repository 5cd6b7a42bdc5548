#include "runner/vm/platform.h"

#include <array>
#include <cstddef>

namespace runner {

namespace {

constexpr std::array<std::string_view, 10> kPlatformNames = {
    "android", "ios", "linux", "macos", "terminal", "tvos", "web", "windows", "watchos", "headless"};

}  // namespace

std::string_view platform_name(Platform p) { return kPlatformNames[static_cast<std::size_t>(p)]; }

std::optional<Platform> platform_named(std::string_view name) {
  for (std::size_t i = 0; i < kPlatformNames.size(); ++i)
    if (kPlatformNames[i] == name) return static_cast<Platform>(i);
  return std::nullopt;
}

}  // namespace runner
