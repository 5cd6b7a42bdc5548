#pragma once
// The control fonts the host reports in its style session: the base group
// (field, text area, button), the bar font, and the button and field fonts
// by control size. The chrome turns them into the arena's control and bar
// text records.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kernel::arena {

struct ControlFontRow {
  std::string name;
  float size = 0;
  std::uint16_t family = 0xFFFF;
  std::uint16_t weight = 400;
  std::uint8_t italic = 0;
  friend bool operator==(const ControlFontRow&, const ControlFontRow&) = default;
};

struct ControlFonts {
  struct Base {
    ControlFontRow field, text_area, button;
  };
  using BySize = std::array<std::optional<ControlFontRow>, 4>;  // mini, small, medium, large
  std::optional<Base> base;
  std::optional<ControlFontRow> bar;
  std::optional<BySize> button_sizes;
  std::optional<BySize> field_sizes;
};

}  // namespace kernel::arena
