#pragma once
// A paragraph as one plain text: its runs' texts and its inline images'
// accessibility labels joined, white space collapsed as the paragraph's
// white_space asks; the accessible variant leaves out what is hidden from
// accessibility. Also the content of a button: title, spoken title,
// subtitle, symbol or image, label and item badge.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kernel/arena/arena.h"
#include "kernel/style/color.h"

namespace kernel::arena {

struct CollapseRemoval {
  std::uint64_t utf8_offset = 0, utf16_offset = 0, removed = 0;
  friend bool operator==(const CollapseRemoval&, const CollapseRemoval&) = default;
};
struct Collapsed {
  std::vector<std::string> pieces;
  std::vector<CollapseRemoval> removals;
};
// White space: normal 0, pre-wrap 1, nowrap 2, pre-line 3, pre 4. None when
// nothing changes.
std::optional<Collapsed> collapse_white_space(const std::vector<std::string>& pieces, std::uint8_t white_space);

std::string paragraph_text(const Arena& arena, std::uint32_t slot);
std::string paragraph_accessible_text(const Arena& arena, std::uint32_t slot);
std::optional<std::string> accessibility_label_text(const Arena& arena, std::uint32_t slot);
// 0 false, 1 true, 2 absent or not a boolean.
std::uint8_t bool_attribute(const AttributeList& attributes, AttributeKey key);

struct ItemBadge {
  std::optional<std::string> accessibility_text, text;
  style::Color background;
  std::optional<style::Color> foreground;
  std::uint32_t node = 0;
};
struct ButtonImage {
  std::string source;
  bool known = false;
  float natural_width = 0, natural_height = 0;
  std::uint32_t view = 0;
};
struct ButtonContent {
  std::optional<std::string> title, spoken_title, subtitle, symbol;
  std::optional<ButtonImage> image;
  std::optional<std::string> label, badge;
  std::optional<ItemBadge> item_badge;
  bool raster = false, leading = false, fits = true;
  std::uint8_t placement = 0;
};
bool hidden_within_button(const Arena& arena, std::uint32_t slot);
bool is_badge_element(const Arena& arena, std::uint32_t button, std::uint32_t child);
std::optional<ButtonContent> button_content(const Arena& arena, std::uint32_t slot);

}  // namespace kernel::arena
