#pragma once
// The backgrounds painted behind one laid-out line: inline elements' colours
// with their padding, rounded corners, borders and opacity, sliced at line
// breaks or cloned on every line, and padded empty elements.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "front/core/inline_text.h"
#include "front/inline/inline_records.h"
#include "front/inline/raster_geometry.h"
#include "platform/text/lines.h"

namespace front::inline_text {

// The inline boxes of one paragraph; a box index names the same box on
// every line.
struct InlineBoxes {
  struct Box {
    std::uint32_t id = 0;
    platform::text::TextRange extent;
    std::vector<core::InlineRadius> radii;  // top-left, top-right, bottom-right, bottom-left
    Color color;
    std::int64_t depth = 0;
    double before = 0, after = 0, above = 0, below = 0;
    std::optional<InlineBorder> border;
    std::vector<InlineOpacity> opacity;
    bool clone = false;
    bool operator==(const Box&) const = default;
  };
  std::vector<Box> boxes;
  bool rtl = false;
  bool operator==(const InlineBoxes&) const = default;
};

struct InlineBackground {
  Color color;
  double ascent = 0, descent = 0;
  std::uint32_t box = 0;
  std::vector<core::InlineRadius> radii;
  std::array<double, 4> reach{};  // before, after, above, below
  std::optional<InlineBorder> border;
  // The backgrounds of the enclosing inline elements, outermost last.
  std::vector<std::shared_ptr<const InlineBackground>> outer;
  std::shared_ptr<const InlineBoxes> boxes;
  std::vector<InlineOpacity> opacity;
  bool clone = false;
  std::vector<InlineCloneReach> clone_reaches;
  bool operator==(const InlineBackground& o) const;
  // Colour, metrics and box id only: backgrounds differing elsewhere may
  // hash alike.
  std::size_t hash() const;
  // A copy that reads its box geometry from `boxes` only: colour, metrics,
  // opacity, clone and clone reaches kept; no box, radii, reach, border or
  // outer backgrounds.
  std::shared_ptr<const InlineBackground> with_boxes(std::shared_ptr<const InlineBoxes> boxes) const;
};

struct EmptyBoxes {
  std::shared_ptr<const InlineBackground> fill;
  std::vector<std::int64_t> boxes;  // indices into the fill's box list
  double past = 0;
};

// Room the engine placed on a line for an inline element's edge.
struct PlacedRoom {
  enum class Kind : std::uint8_t { start, end, clone_start, clone_end, join_start, join_end };
  std::int64_t run_index = 0;
  platform::text::TextRange run_range;
  Kind kind = Kind::start;
  double width = 0, x = 0;
  bool text_left = false;
};

struct FillGlyph {
  double x = 0, advance = 0;
  std::int64_t index = 0;  // string index
};

// A glyph run of the line with the attributes the fills read.
struct FillRun {
  std::vector<FillGlyph> glyphs;
  platform::text::TextRange range;
  bool rtl = false;
  std::shared_ptr<const InlineBackground> background;
  std::vector<EmptyBoxes> empty_boxes;
  std::optional<std::int64_t> room_run;  // the run's room-run index
  bool truncation = false;
  double edge_room = 0;
};

struct FillLine {
  std::vector<FillRun> runs;
  bool rtl = false;  // the paragraph's base direction at the line
  double typographic_width = 0;
  double trailing_whitespace = 0;
  std::vector<PlacedRoom> rooms;
};

using CornerRadius = std::pair<double, double>;  // width, height

struct LineFill {
  RasterRect rect;
  // Rounded corners, when some radius is not zero; the box painter builds
  // the path from them.
  std::optional<std::array<CornerRadius, 4>> corners;
  Color color;
  std::vector<InlineOpacity> opacity;
  struct Border {
    std::array<double, 4> widths{};
    std::vector<Color> colors;
    std::vector<std::string> styles;
    std::array<CornerRadius, 4> radii{};
  };
  std::optional<Border> border;
};

// A radius resolved against a basis: its calc, else px plus a percentage;
// never negative.
double resolve_radius(const core::InlineRadius& r, double basis);

// The fills behind `line` with its origin at (ox, oy) in the caller's
// flipped space, in paint order: outer boxes first, then left to right.
std::vector<LineFill> line_fills(const FillLine& line, double ox, double oy);

}  // namespace front::inline_text
