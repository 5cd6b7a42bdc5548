#pragma once
// The platforms the runtime can present, in their fixed numbering, and their
// words ("android", "ios", ...), shared by the start-up and the automation
// override rules.

#include <cstdint>
#include <optional>
#include <string_view>

namespace runner {

// The ten platforms, in their fixed numbering.
enum class Platform : std::uint8_t {
  Android = 0,
  Ios = 1,
  Linux = 2,
  Macos = 3,
  Terminal = 4,
  Tvos = 5,
  Web = 6,
  Windows = 7,
  Watchos = 8,
  Headless = 9,
};
std::string_view platform_name(Platform p);
// The platform a word names: exact, case-sensitive and in full.
std::optional<Platform> platform_named(std::string_view name);

}  // namespace runner
