#pragma once
// A paragraph (a Text node that is not inside a Text node, or a TextInput)
// gathered into styled runs: one per piece of text and one per inline
// image, each with the font values it is drawn with and the inline insets
// of the spans around it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/arena/arena.h"
#include "kernel/arena/text_transform.h"

namespace kernel::arena {

// The resolved font values carried down the walk.
struct TextStyle {
  style::LineHeight line_height;
  float font_size = 16, font_stretch = 100;
  style::FontVariations font_variation_settings;
  float letter_spacing = 0;
  style::FontFeatures font_feature_settings;
  std::uint16_t font_weight = 400, font_family = 0;
  std::uint8_t font_style = 0, font_optical_sizing = 0;
  std::uint32_t font_variant_numeric = 0, font_variant_ligatures = 0;
  style::PropertySet resolved;
  std::uint8_t hyphens = 1;  // none 0, manual 1, auto 2
  std::uint8_t text_transform = 0;
};
TextStyle text_style_from_core(const style::StyleRecord& record);
void apply_text_properties(TextStyle& style, const style::StyleRecord& record, const style::PropertySet& set);

struct TextRun {
  MaybeOwned text{std::string_view{}};
  style::LineHeight line_height;
  float font_size = 0, font_stretch = 100;
  style::FontVariations font_variation_settings;
  float letter_spacing = 0;
  style::FontFeatures font_feature_settings;
  std::uint16_t font_weight = 400, font_family = 0;
  std::uint8_t font_style = 0, font_optical_sizing = 0, bold_text = 0;
  std::uint32_t font_variant_numeric = 0, font_variant_ligatures = 0;
  float image_width = 0, image_height = 0, image_baseline_shift = 0;
  std::uint8_t image_vertical_align = 255;  // 255: a text run
  float inline_start = 0, inline_end = 0, clone_start = 0, clone_end = 0, break_start = 0,
        break_end = 0;
};

inline constexpr std::string_view kObjectReplacement = "\xEF\xBF\xBC";
inline constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";
inline constexpr std::string_view kFieldSizingText = "00000000000000000000";
inline constexpr std::string_view kAreaSizingText =
    "00000000000000000000\n00000000000000000000";

std::uint16_t bolder_weight(std::uint16_t w);
std::uint16_t bold_text_weight(std::uint16_t w);
bool is_strong_without_weight(const Arena& arena, std::uint32_t slot);
bool text_weight_from_default(const Arena& arena, std::uint16_t family);
bool is_text_style_family(const Arena& arena, std::uint16_t family);

bool is_inline_image(const Arena& arena, std::uint32_t slot);
bool is_displayed_inline_image(const Arena& arena, std::uint32_t slot);
bool has_markdown_markup(const Arena& arena, std::uint32_t slot);
bool has_atoms(const Arena& arena, std::uint32_t slot);

// (start, end) insets of a span, each the sum of its padding, border and
// margin on that side; start and end follow the paragraph's direction.
std::pair<float, float> inline_edge_insets(const Arena& arena, std::uint32_t slot);
struct InlineImageBox {
  float padding[4] = {0, 0, 0, 0};  // left, top, right, bottom
  float border[4] = {0, 0, 0, 0};
  float margin_left = 0, margin_top = 0;
  float border_box_width = 0, border_box_height = 0, outer_width = 0, outer_height = 0;
  float baseline_shift = 0;
  std::uint8_t vertical_align = 0;
};
InlineImageBox inline_image_box(const Arena& arena, std::uint32_t slot);

float paragraph_root_factor(const Arena& arena, std::uint32_t slot);
void append_text_run(const Arena& arena, std::uint32_t slot, std::vector<TextRun>& runs, float factor);
void append_paragraph_runs(const Arena& arena, std::uint32_t slot, std::vector<TextRun>& runs);
void collect_run_nodes(const Arena& arena, std::uint32_t slot, std::vector<std::uint32_t>& slots);

}  // namespace kernel::arena
