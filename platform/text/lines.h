// A laid-out paragraph: its lines with their baselines and line bottoms, its
// size, the insets the layout used, and the small operations that belong to
// it: line geometry for the caches, the ink index that finds the lines in a
// vertical band, display truncation, hanging trailing white space, line
// origins and hit testing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/text/attributed.h"
#include "platform/text/insets.h"
#include "platform/text/line.h"
#include "platform/text/paragraph.h"

namespace platform::text {

struct TextRange {
  std::int64_t location = 0;
  std::int64_t length = 0;
  std::int64_t end() const { return location + length; }
  bool operator==(const TextRange&) const = default;
};

// The text a paragraph was laid out from: its spec and attributed text.
struct ShapedText {
  Spec spec;
  AttributedText attributed;
};

struct LineGeometry {
  std::vector<TextRange> ranges;
  std::vector<double> baselines;
  std::optional<TextRange> clamped;
  bool operator==(const LineGeometry&) const = default;
};

// A segment tree over the lines' vertical ink extents (root at index 1).
class ParagraphInkIndex {
 public:
  struct Span {
    double top = std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();
  };
  ParagraphInkIndex(const std::vector<Line>& lines, const std::vector<double>& baselines);

  const std::vector<Span>& spans() const { return spans_; }
  std::size_t leaves() const { return leaves_; }
  std::size_t count() const { return count_; }
  // Visits, in ascending order, the lines whose ink meets [top, bottom].
  void for_each_line(double top, double bottom,
                     const std::function<void(std::size_t, const Span&)>& visit) const;

 private:
  void walk(std::size_t node, double top, double bottom,
            const std::function<void(std::size_t, const Span&)>& visit) const;
  std::vector<Span> spans_;
  std::size_t leaves_ = 1;
  std::size_t count_ = 0;
};

class Paragraph {
 public:
  Paragraph(std::vector<Line> lines, std::vector<double> baselines, std::vector<double> origins,
            double flow_line_height, double width, double height, std::vector<double> line_bottoms,
            std::shared_ptr<const ShapedText> shape);

  std::vector<Line> lines;
  std::vector<double> baselines;
  std::vector<double> origins;
  LineInsets insets;
  bool flow_incomplete = false;
  std::optional<TextRange> clamped_range;
  double line_scale = 1.0;
  double flow_line_height = 0;
  double width = 0;
  double height = 0;
  std::vector<double> line_bottoms;
  std::shared_ptr<const ShapedText> shape;
  std::int64_t estimate_bytes = 0;  // what the lines hold, estimated

  LineGeometry geometry() const;
  const ParagraphInkIndex& ink_index();
  bool has_ink_index() const { return ink_.has_value(); }
  std::int64_t retained_bytes() const;
  std::int64_t retained_bytes_with_ink() const;

  // The line, truncated with an ellipsis when it does not fit `width`.
  const Line& display_line(std::size_t index, double width);

  // Geometry; alignment 0 left, 1 centre, 2 right, 3 justify.
  double origin_x(std::size_t index, int alignment, double width) const;
  std::optional<std::size_t> line_index(double x, double y, int alignment, double width) const;
  std::int64_t character_index(std::size_t index, double x) const;
  std::vector<std::pair<std::size_t, Rect>> line_rects(std::int64_t location, std::int64_t length,
                                                       int alignment, const Rect& frame,
                                                       const Rect& visible) const;
  std::vector<std::pair<std::size_t, Rect>> selection_rects_by_line(std::int64_t location,
                                                                    std::int64_t length,
                                                                    int alignment, const Rect& frame,
                                                                    const Rect& visible) const;
  std::vector<Rect> selection_rects(std::int64_t location, std::int64_t length, int alignment,
                                    const Rect& frame, const Rect& visible) const;

 private:
  std::optional<ParagraphInkIndex> ink_;
  struct Truncations {
    double width = 0;
    std::map<std::size_t, Line> lines;
  };
  std::optional<Truncations> truncated_;
};

// Whether a clamped last line needs its ellipsis: text follows it, or it
// overflows a finite width by more than half a point.
bool needs_truncation(const Line& line, std::int64_t location, std::int64_t length,
                      std::int64_t text_length, double width);

// The last line of a clamped paragraph: its text without trailing white
// space, then an ellipsis in the clamp style, cut to `width`.
std::optional<Line> clamped_line(const AttributedText& text, std::int64_t location,
                                 std::int64_t length, double width);

// The width of a line's trailing white space that may hang past its end.
// `zwsp_has_room(i)` tells whether the ZERO WIDTH SPACE at i carries room
// (it then ends the hanging white space).
double hanging_trailing_width(const Line& line, const AttributedText& text, int white_space,
                              double available,
                              const std::function<bool(std::size_t)>& zwsp_has_room);
// The layout's form: the insets decide whether a ZERO WIDTH SPACE carries room.
double hanging_trailing_width(const Line& line, const AttributedText& text, int white_space,
                              double available, const LineInsets& insets);

// The merged x extents of the characters [from, to) on a line.
std::vector<std::pair<double, double>> selection_extents(const Line& line, std::int64_t from,
                                                         std::int64_t to);

}  // namespace platform::text
