#pragma once
// Line typesetting: stateless operations on typeset lines that the text
// display, its region workers, the rasterizer and the text area build on.
// Making the line for a character range (a soft hyphen at the break shown as
// a hyphen, inline boxes, justification), where a line starts inside its box,
// how much room its end takes, the extents a selected range covers, the
// selection geometry of one glyph run, and scaling a run's metrics. They keep
// no state and may run on any thread.
//
// Lines come from a `Typesetter`; `ShapedTypesetter` makes them with the
// platform text engine's shaping (one font, left to right).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/fonts.h"
#include "platform/text/paragraph.h"

namespace front::text {

// A range of UTF-16 units.
struct CharRange {
  std::int64_t location = 0;
  std::int64_t length = 0;
  std::int64_t end() const { return location + length; }
  bool operator==(const CharRange&) const = default;
};

// A closed range of x positions.
struct Extent {
  double lower = 0;
  double upper = 0;
  bool operator==(const Extent&) const = default;
};

// The inline room a glyph run carries: the room's number and its left room.
struct InlineRoomRun {
  std::int64_t index = 0;
  double left = 0;
};

// One glyph run of a line: each glyph's string index, x position and advance.
struct GlyphRun {
  CharRange range;
  std::vector<std::int64_t> indices;
  std::vector<double> positions;
  std::vector<double> advances;
  bool rtl = false;
  std::optional<InlineRoomRun> room;
};

// A paragraph's text with the attributes the line operations read.
struct AttributedText {
  std::u16string text;
  // The break room after a character, by its index.
  std::map<std::int64_t, double> breakRoom;
  // Zero width spaces whose inline room run has room at them: content, not
  // white space, when a line's trailing space is measured.
  std::set<std::int64_t> roomAt;
  std::int64_t length() const { return static_cast<std::int64_t>(text.size()); }
};

class Line {
 public:
  virtual ~Line() = default;
  virtual CharRange range() const = 0;
  virtual const std::vector<GlyphRun>& runs() const = 0;
  virtual double typographic_width() const = 0;
  // The width of the white space at the line's end.
  virtual double trailing_whitespace_width() const = 0;
  // Where the pen starts to align the line by `flush` (0 left, 0.5 centre,
  // 1 right) in `width`; below zero for a line wider than the width.
  virtual double pen_offset(double flush, double width) const = 0;
  // The x of a string index on the line (its primary edge).
  virtual double offset_of(std::int64_t index) const = 0;
  // Whether this line was made with an offset (tests and diagnostics).
  virtual std::optional<double> made_offset() const { return std::nullopt; }
};
using LinePtr = std::shared_ptr<const Line>;

class Typesetter {
 public:
  virtual ~Typesetter() = default;
  // The line for `range` of `text`, laid out at `offset` when one is given.
  virtual LinePtr line(const AttributedText& text, CharRange range, std::optional<double> offset) const = 0;
  // A copy of `line` stretched to `width` (full justification), or null
  // when the line cannot be stretched.
  virtual LinePtr stretched(const LinePtr& line, const AttributedText& text, double width) const = 0;
};

// Decides whether the zero width space at an index counts as content.
using BreakTest = std::function<bool(std::int64_t index)>;
// Re-typesets a line whose range holds inline boxes whose edges a break
// clones; the line itself when nothing applies.
using InlineBoxLine = std::function<LinePtr(const LinePtr& line, const AttributedText& text, CharRange range)>;

// The selection geometry of one glyph run.
struct TextSelectionRun {
  CharRange range;
  double start = 0;  // the edge where the run's writing direction begins
  double end = 0;
  bool rtl = false;
  std::int64_t firstGlyph = 0;  // lowest and highest string index of the glyphs
  std::int64_t lastGlyph = 0;
  Extent last;  // the extent of the glyphs of the highest string index
  // None for a run without glyphs.
  static std::optional<TextSelectionRun> make(const GlyphRun& run);
};

struct TextSelectionSpan {
  std::int64_t from = 0;
  std::int64_t to = 0;
  Extent extent;
  bool rtl = false;
  bool containsStart = false;
  bool containsEnd = false;
};

// White-space modes of the layout (0 normal, 1 pre-wrap, 4 pre, ...).
inline constexpr int kWhiteSpacePreWrap = 1;
inline constexpr int kWhiteSpacePre = 4;

// The break room after the character before `index`; 0 at the ends.
double break_room(std::int64_t index, const AttributedText& text);
// The left rooms of the line's inline rooms, each room counted once (a later
// run with the same room number replaces the earlier value).
double inline_room(const Line& line);
// The part of the line's trailing white space that hangs (is left out when
// the line is aligned).
double hanging_trailing_width(const Line& line, int mode, const AttributedText& text, const BreakTest& test,
                              double width);
// The selection spans of the characters [location, location + length), sorted
// by their extents' lower bounds.
std::vector<TextSelectionSpan> selection_spans(std::int64_t location, std::int64_t length,
                                               const std::vector<TextSelectionRun>& runs,
                                               const std::function<double(std::int64_t)>& offset);
// Merges the spans' extents in the order they come: a span that starts at or
// before the last extent's upper bound extends it; others start a new one.
std::vector<Extent> merge_extents(const std::vector<TextSelectionSpan>& spans);

// The line for a range that ends with a soft hyphen, typeset with a "-" in
// its place; the given line otherwise.
LinePtr hyphenated_line(const Typesetter& typesetter, const LinePtr& line, const AttributedText& text,
                        CharRange range, double offset);
// The line stretched to `width` when it is a full line of a justified
// paragraph; the given line otherwise.
LinePtr justified_line(const Typesetter& typesetter, const LinePtr& line, const AttributedText& text,
                       CharRange range, double width);
// Hyphenated, then inline boxes, then justified unless `skip_justify`.
LinePtr typeset_line(const Typesetter& typesetter, const LinePtr& line, const AttributedText& text, CharRange range,
                     double justify_width, bool skip_justify, const InlineBoxLine& inline_boxes, double offset);
// The room the line's end takes: hanging trailing space plus the break room
// at its end, less its inline room.
double line_end_room(const Line& line, int mode, const AttributedText& text, const BreakTest& test, double width);
// The x at which the line is drawn in `width` for a flush factor.
double line_origin(const Line& line, bool rtl, int mode, const AttributedText* text, double flush, double width);
// The extents the characters [location, location + length) cover on the line.
std::vector<Extent> selection_extents(const Line& line, std::int64_t location, std::int64_t length);

// A run's metrics scaled by a single-precision factor.
platform::text::Run scaled(const platform::text::Run& run, float factor);

// Lines shaped by the platform text engine in one font, left to right: one
// glyph per cluster, every glyph in one run.
class ShapedTypesetter final : public Typesetter {
 public:
  explicit ShapedTypesetter(platform::text::Font font) : font_(std::move(font)) {}
  LinePtr line(const AttributedText& text, CharRange range, std::optional<double> offset) const override;
  LinePtr stretched(const LinePtr& line, const AttributedText& text, double width) const override;

 private:
  platform::text::Font font_;
};

}  // namespace front::text
