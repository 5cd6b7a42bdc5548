#pragma once
// Adjustments of layout-style lengths (host insets added or taken away,
// size keywords, percentages without a basis, table defaults), multi-column
// metrics, and the view box of a node.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "kernel/arena/arena.h"
#include "kernel/arena/layout_style.h"
#include "kernel/arena/length_context.h"

namespace kernel::arena {

// Each may register a calculation handle: call inside a lowering scope.
CompactLength length_plus_px(CompactLength w, float x);
CompactLength length_minus_px_floor(CompactLength w, float x);
CompactLength length_auto_plus_px(CompactLength w, float x);
CompactLength size_compact_length(const style::StyleLength& v, const LengthContext& context);
void resolve_auto_lengths(CompactLength& a, CompactLength& b, CompactLength& c);
style::StyleLength core_length_property(const style::StyleRecord& r, style::PropertyId p);
std::optional<std::string> length_to_css_text(const style::StyleLength& resolved);
std::optional<CompactLength> max_length_of_properties(const style::StyleRecord& r,
                                                      const LengthContext& context,
                                                      style::PropertyId p, style::PropertyId q);
void min_size_from_sizes(const style::StyleRecord& r, const LengthContext& context, LayoutStyle& style);
// `left` of kNoSide leaves the paddings alone.
inline constexpr style::PropertyId kNoSide = 65535;
void mark_unset_insets(const style::StyleRecord& r, style::PropertyId left, style::PropertyId right,
                       bool cell_mode, LayoutStyle& style);
std::pair<float, float> border_spacing_pair(const style::StyleRecord& r, bool cell_mode);
float add_resolved_length(bool include, float base, const style::StyleLength& value,
                          const LengthContext& context);

struct ColumnMetrics {
  std::uint32_t width_is_length = 0;
  float width = 0;
  std::uint32_t carried_a = 0;
  float carried_b = 0;
  std::uint32_t carried_c = 0;
  std::uint8_t carried_d[16] = {};
  std::uint16_t count_present = 0;
  std::uint16_t count = 0;
  float gap = 0;
};
bool is_multicol_container(const style::StyleRecord& r);
std::optional<ColumnMetrics> column_layout_for(const Arena& arena, std::uint32_t slot);

struct ViewBox {
  float min_x = 0, min_y = 0, width = 0, height = 0;
  friend bool operator==(const ViewBox&, const ViewBox&) = default;
};
std::optional<ViewBox> parse_view_box_attribute(const AttributeList& attributes);

}  // namespace kernel::arena
