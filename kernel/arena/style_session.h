#pragma once
// The style facts the host supplies for style resolution, held by the arena
// as one record: control fonts, text scale, segment grid, layout rectangle,
// insets, metrics, system colour values and custom values. A change of any
// part is applied by replacing the whole record.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel/arena/control_fonts.h"
#include "kernel/style/color.h"

namespace kernel::arena {

inline constexpr std::size_t kSessionRoleCount = 44;

struct StyleSession {
  std::shared_ptr<const ControlFonts> fonts{};  // null: no control fonts reported
  std::optional<float> text_scale{};
  std::array<std::uint8_t, 2> text_flags{};
  std::uint8_t segment_rows = 1, segment_columns = 1;
  std::vector<std::array<float, 4>> segment_rects{};  // x, y, width, height
  std::array<float, 4> layout_rect{};               // x, y, width, height
  std::array<float, 2> size_pair{};
  std::array<float, 4> metrics{};
  std::optional<std::array<float, 4>> insets{};
  std::optional<std::array<float, 4>> second_group{};
  std::optional<std::array<float, 2>> pair{};
  std::optional<std::array<float, 20>> block{};
  std::array<std::optional<style::Color>, kSessionRoleCount> role_colors{};
  std::vector<std::string> texts{};
  std::shared_ptr<const std::map<std::string, std::string>> custom_values{};
};

}  // namespace kernel::arena
