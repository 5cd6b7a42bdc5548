#pragma once
// What the layout engine reads of one node: the LayoutStyle, its lengths as
// 64-bit CompactLength words, and the shared block of rarely set fields
// (LayoutExtras) that also keeps the node's calculation handles alive.

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "morle/records.h"

namespace kernel::arena {

// One length word: the low byte is the tag, a number sits in the high 32
// bits as an f32. A word whose low three bits are 100 is a calculation
// handle (handle + 4).
class CompactLength {
 public:
  enum Tag : std::uint8_t {
    Length = 1,
    Auto = 3,
    Percent = 5,
    MinContent = 11,
    FitContentPercent = 15,
    Fr = 19,
    MaxContent = 27,
    OtherKeyword = 35,
    FitContentLength = 43,
    SecondKeyword = 59,
  };

  constexpr CompactLength() : word_(Auto) {}
  static constexpr CompactLength from_word(std::uint64_t w) { return CompactLength(w); }
  static constexpr CompactLength tagged(Tag tag, float v = 0) {
    return CompactLength((std::uint64_t{std::bit_cast<std::uint32_t>(v)} << 32) | tag);
  }
  static constexpr CompactLength length(float px) { return tagged(Length, px); }
  // A fraction: 0.5 for 50%.
  static constexpr CompactLength percent(float fraction) { return tagged(Percent, fraction); }
  static constexpr CompactLength automatic() { return tagged(Auto); }
  // `handle` has its three low bits clear.
  static constexpr CompactLength calc(std::uint64_t handle) { return CompactLength(handle + 4); }

  constexpr std::uint64_t word() const { return word_; }
  constexpr std::uint8_t tag() const { return static_cast<std::uint8_t>(word_ & 0xff); }
  constexpr float value() const { return std::bit_cast<float>(static_cast<std::uint32_t>(word_ >> 32)); }
  constexpr bool is_percent() const { return tag() == Percent; }
  constexpr bool is_length() const { return tag() == Length; }
  constexpr bool is_auto() const { return tag() == Auto; }
  constexpr bool is_calc() const { return (word_ & 3) == 0; }
  // The calculation handle (bits 1 and 2 cleared).
  constexpr std::uint64_t handle() const { return word_ & ~std::uint64_t{6}; }

  friend constexpr bool operator==(CompactLength, CompactLength) = default;

 private:
  explicit constexpr CompactLength(std::uint64_t w) : word_(w) {}
  std::uint64_t word_;
};

// A length that only layout can resolve. Keys compare and hash field by
// field; keys of different forms never compare equal.
struct CalcKey {
  enum Form : std::uint8_t { Linear = 0, Expression = 1 };
  Form form = Linear;
  std::uint8_t clamp_base = 0;
  std::uint8_t clamp_result = 0;
  float percentage = 0;  // Linear: percent units (50 for 50%)
  float length = 0;      // Linear: px
  float offset = 0;      // px
  std::uint64_t expression_id = 0;  // Expression
  friend bool operator==(const CalcKey& a, const CalcKey& b);
};

class CalcRegistration;
using CalcPin = std::shared_ptr<const CalcRegistration>;

// ---- LayoutStyle -----------------------------------------------------------

// Engine codes.
enum class EngineDisplay : std::uint8_t { Block = 0, IsolatedBlock = 1, Flex = 2, Grid = 3, None = 4 };
enum class EnginePosition : std::uint8_t { Static = 0, Relative = 1, Absolute = 2, Fixed = 3 };
enum class EngineOverflow : std::uint8_t { Visible = 0, Clip = 1, Hidden = 2, Scroll = 3 };

struct TrackPair {
  CompactLength lower, upper;
  friend bool operator==(const TrackPair&, const TrackPair&) = default;
};
struct TrackRepetition {
  enum Kind : std::uint8_t { Count = 0, AutoFill = 1, AutoFit = 2 };
  Kind kind = Count;
  std::uint16_t count = 0;
  std::vector<TrackPair> tracks;
  std::vector<std::vector<std::string>> line_names;
  friend bool operator==(const TrackRepetition&, const TrackRepetition&) = default;
};
struct LoweredTrack {
  bool repeated = false;
  TrackPair single;
  TrackRepetition repetition;
  friend bool operator==(const LoweredTrack&, const LoweredTrack&) = default;
};
struct GridLine {
  enum Kind : std::uint16_t { Auto = 0, Line = 1, Named = 2, Span = 3, NamedSpan = 4 };
  Kind kind = Auto;
  std::int16_t number = 0;
  std::string name;
  friend bool operator==(const GridLine&, const GridLine&) = default;
};
struct GridPlacement {
  GridLine start, end;
  friend bool operator==(const GridPlacement&, const GridPlacement&) = default;
};
struct OptionalTriple {
  std::uint32_t present = 0;
  float values[3] = {0, 0, 0};
  friend bool operator==(const OptionalTriple&, const OptionalTriple&) = default;
};

// The rarely set fields, shared between copies and copied on first write.
// A LayoutStyle without extras reads `default_layout_extras()`.
struct LayoutExtras {
  std::vector<CalcPin> pinned;  // keeps the node's calculation handles alive
  std::vector<LoweredTrack> row_tracks, column_tracks;
  std::vector<TrackPair> auto_rows, auto_columns;
  std::vector<std::vector<std::string>> column_line_names, row_line_names;
  GridPlacement row_placement, column_placement;
  // Bar geometry, copied from the bar record by the assembly.
  OptionalTriple bar_geometry[4];
  // A natural size the host reported for the node.
  std::optional<float> natural_width, natural_height;
  // Region insets and safe-area edge insets: left, right, top, bottom.
  float region_insets[4] = {};
  float safe_area_edges[4] = {};
  // The paddings before the safe-area reduction.
  CompactLength pre_safe_area_padding[4] = {CompactLength::length(0), CompactLength::length(0),
                                            CompactLength::length(0), CompactLength::length(0)};
  float safe_area_reach[2] = {};
  float child_bar_insets[4] = {};
  // Multi-column metrics: whether the width is a length, the width, the
  // count and the gap.
  struct Columns {
    std::uint32_t width_is_length = 0;
    std::optional<std::uint16_t> count;
    float width = 0, gap = 0;
    friend bool operator==(const Columns&, const Columns&) = default;
  };
  std::optional<Columns> columns;
  std::optional<std::uint8_t> safe_area_bar_edge;
  std::uint8_t horizontal_placement = 0, vertical_placement = 0;
  // Read by the engine's dispatch: no baseline, a container of bars.
  std::uint8_t no_baseline = 0, bars_container = 0;
  std::uint8_t fit_scale_flag = 0;
  std::uint16_t fit_scale_floor = 10000;
  // Ignores the safe area, has child bars, scrolls, bar region, flow
  // position, fixed containing block.
  std::uint8_t flags[6] = {};
};
const LayoutExtras& default_layout_extras();
// Field by field; pinned registrations by identity.
bool layout_extras_equal(const LayoutExtras& a, const LayoutExtras& b);

// One node's style as the engine reads it. Rectangles are in the engine's
// side order: left, right, top, bottom.
struct LayoutStyle {
  std::uint32_t aspect_ratio_present = 0;
  float aspect_ratio = 0;
  CompactLength inset[4];
  CompactLength size[2];  // width, height
  CompactLength min_size[2];
  CompactLength max_size[2];
  CompactLength margin[4] = {CompactLength::length(0), CompactLength::length(0),
                             CompactLength::length(0), CompactLength::length(0)};
  CompactLength padding[4] = {CompactLength::length(0), CompactLength::length(0),
                              CompactLength::length(0), CompactLength::length(0)};
  CompactLength border[4] = {CompactLength::length(0), CompactLength::length(0),
                             CompactLength::length(0), CompactLength::length(0)};
  CompactLength gap[2] = {CompactLength::length(0), CompactLength::length(0)};  // column, row
  CompactLength flex_basis;
  std::shared_ptr<LayoutExtras> extras;  // none: the default extras
  float scrollbar_width = 0;
  float flex_grow = 0, flex_shrink = 1;
  std::uint8_t align_items[2] = {0, 0};  // mode, value
  std::uint8_t justify_items[2] = {0, 0};
  std::uint8_t align_content[2] = {0, 0};
  std::uint8_t justify_content[2] = {0, 0};
  EngineOverflow overflow_x = EngineOverflow::Visible, overflow_y = EngineOverflow::Visible;
  std::uint8_t align_self[2] = {255, 0};
  std::uint8_t reserved[2] = {255, 0};
  std::uint8_t form_control[2] = {0, 0};
  std::uint8_t replaced = 0;
  std::uint8_t further[2] = {0, 0};
  std::uint8_t box_sizing = 0;  // engine: 0 border-box, 1 content-box
  std::uint8_t direction = 0;   // 0 ltr, 1 rtl
  std::uint8_t content_aspect = 0;
  std::uint8_t flex_wrap = 0;
  std::uint8_t spare = 0;
  std::uint8_t flex_direction = 0;
  std::uint8_t grid_auto_flow = 0;
  EngineDisplay display = EngineDisplay::Block;
  EnginePosition position = EnginePosition::Relative;
  std::uint8_t measured_with_children = 0;

  const LayoutExtras& extras_or_default() const {
    return extras ? *extras : default_layout_extras();
  }
  // Write access to the extras: a private copy when they are shared.
  LayoutExtras& extras_make_mut();
};

}  // namespace kernel::arena
