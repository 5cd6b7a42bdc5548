#pragma once
// Small kernel services beside the SVG scene: a length resolved to a
// non-negative px value, a node's record by its external id, the value text
// of a node, metric-table and text-style lookups, flag queries, the SVG
// geometry block with its default, and copy-on-write of shared lists.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kernel/arena/arena.h"
#include "kernel/arena/length_context.h"
#include "kernel/style/computed.h"

namespace kernel::svg {

// A length style value in px against the reference length. Plain values
// (auto, px, percentages, relative units, sizing keywords) resolve only to a
// result that is not negative; values that combine parts (a percentage plus
// px, safe-area and segment offsets, calculations) are raised to 0. A value
// waiting for var() or env() is substituted first; a failed substitution,
// like any value that does not resolve, gives none.
std::optional<float> resolve_nonnegative_length(const arena::LengthContext& context, const style::StyleLength& length,
                                                float reference);

// The record of the live node with this external id; none for an id the
// arena does not know.
std::optional<arena::NodeRow> node_record_by_id(const arena::Arena& arena, std::uint32_t external_id);

// A text input's control value; any other node's `value` attribute as
// text; empty when there is none.
std::string node_value_text(const arena::Arena& arena, arena::NodeKind kind, std::uint32_t slot);

// A generated metric table: a column code maps through the 256-entry column
// map to a column (255: no column); each cell of a row names an entry, and
// an entry of kind 0 holds a value, kind 1 none, and kind 2 or more counts
// as 0.
struct MetricEntry {
  std::uint8_t kind = 1;
  float value = 0;
};
struct MetricTable {
  std::array<std::uint8_t, 256> column_of{};  // by column code
  std::size_t columns = 0;
  std::span<const std::uint16_t> cells;  // rows × columns entry indices
  std::span<const MetricEntry> entries;
};
inline constexpr std::uint8_t kNoMetricColumn = 255;
// The value at (row, column code); none for a row or column outside the
// table, a cell naming no entry, or an entry of kind 1.
std::optional<float> metric_table_value(const MetricTable& table, std::size_t row, std::uint8_t column_code);

// What a text style (0 to 10) gives the render-facing derivations: in mode 0
// its first line-height multiplier, in modes 2 and above its third (each
// only when the style has one); in mode 1 the ratio of its line-height
// ladder to its size ladder at the size, clamped to 13..53. None for a
// style outside the table or a size that is not a number.
std::optional<double> text_style_ratio(std::uint8_t text_style, std::uint8_t mode, float size);

// The block holding a node's SVG geometry (cx, cy, r and the other SVG
// lengths), or the shared default block when the node has none of its own.
const style::StyleBlock& svg_geometry_block_or_default(const style::StyleBlock* block);

// A query about a node that host lowering asks of its flag word: kind 0 is
// bit 55 or 56, kind 3 bit 19 or 22, kind 7 bit 21, kind 8 bit 20; every
// other kind answers false.
bool style_flag_query(std::uint64_t flags, const style::ComputedStyle& style, std::uint8_t kind);

// Makes a shared list the caller's own before a change: a list held
// elsewhere too is copied, a missing one created empty.
template <class T>
std::vector<T>& make_shared_list_unique(std::shared_ptr<std::vector<T>>& list) {
  if (!list)
    list = std::make_shared<std::vector<T>>();
  else if (list.use_count() > 1)
    list = std::make_shared<std::vector<T>>(*list);
  return *list;
}

}  // namespace kernel::svg
