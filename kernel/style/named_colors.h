#pragma once
// Platform colours ("-loram-platform-color(...)") registered in one
// process-wide table, the session's overrides of the system colour roles,
// and the accent colour keywords.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/style/color.h"
#include "kernel/style/computed.h"

namespace kernel::style {

struct NamedColorEntry {
  std::string text;  // the canonical "-loram-platform-color(" form
  std::optional<std::string> ios_name, macos_name, web_text;
  Color fallback;
};
inline constexpr std::size_t kNamedColorLimit = 1024;

std::shared_ptr<const NamedColorEntry> named_color_entry(std::uint16_t index);
std::size_t named_color_count();
bool is_platform_color_name(std::string_view text);
// A Named colour (or, with a full table, the fallback colour), or nothing.
std::optional<Color> parse_platform_color(std::string_view text);

// One session's overrides of the system colour roles.
struct SessionColorRoles {
  std::vector<std::pair<std::uint8_t, Color>> overrides;
};
// Binds a session's roles to this thread for the scope's life.
class ScopedSessionRoles {
 public:
  explicit ScopedSessionRoles(const SessionColorRoles* roles);
  ~ScopedSessionRoles();
  ScopedSessionRoles(const ScopedSessionRoles&) = delete;
  ScopedSessionRoles& operator=(const ScopedSessionRoles&) = delete;

 private:
  const SessionColorRoles* previous_;
};
std::optional<Color> session_role_override(std::uint8_t role);

// A colour text naming a system role, the accent forms included.
std::optional<std::uint8_t> parse_accent_color_keyword(std::string_view text);

// The shared default record of segmented controls.
const StyleRecord& segmented_control_record();

}  // namespace kernel::style
