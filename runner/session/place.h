#pragma once
// The facts the host tells about the window the app lives in, read by name
// from plan code, and the check of the place (locale, time zone, format
// locale, seed) the runtime runs in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plan/value.h"

namespace runner {

struct PageFacts {
  std::uint16_t restores = 0;
  std::uint8_t navigation_type = 0;  // 0 none, 1 navigate, 2 reload, 3 back_forward
  bool hidden = false;
  bool on_line = false;
  bool can_share = false;
  bool can_share_files = false;
  bool can_share_pictures = false;
  bool can_open_files = false;
  bool picture_in_picture_enabled = false;
  bool iframe_partition = false;
  bool has_focus = false;
  bool frozen = false;
  bool persisted = false;
};

// The fact's value, or none for a name that is not a fact.
std::optional<plan::Value> page_fact(const PageFacts& facts, std::string_view name);

struct Place {
  std::string locale;
  std::string time_zone;
  std::optional<std::string> format_locale;
  double seed = 0;
};

inline constexpr std::string_view kInvalidPlace = "InvalidPlace";

// Whether the runtime takes the place. A time zone must also be one the
// system's zone list names, so it is never a path to a file.
bool check_place(const Place& place);

// Whether `name` is in the system's time-zone list.
bool is_system_time_zone(std::string_view name);

}  // namespace runner

namespace runner {

// The class number of the platform a session runs for. The web platform's
// class is the one recorded in the process-wide platform cell.
std::uint8_t platform_class(std::uint8_t platform);

// The process-wide platform cell: set once, on first use, then only read.
std::uint8_t web_platform_class();
// Records the web platform's class before its first use; false when the cell
// already holds one.
bool record_web_platform_class(std::uint8_t cls);

}  // namespace runner
