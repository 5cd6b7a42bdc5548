#pragma once
// Line typesetting: the stateless operations the text display, its region
// workers, the rasterizer and the text area build on, over the text engine's
// lines (platform/text): making the line for a character range (a soft
// hyphen at the break shown as a hyphen, inline boxes, justification), where
// a line starts inside its box, how much room its end takes, and scaling a
// run's metrics. They keep no state and may run on any thread.
//
// The selection geometry of a line is the engine's own (`selection_runs`,
// `selection_spans`, `selection_extents` in platform/text/glyphs.h).

#include <cstddef>
#include <functional>

#include "platform/text/layout.h"
#include "platform/text/lines.h"
#include "platform/text/paragraph.h"

namespace front::text {

using platform::text::AttributedText;
using platform::text::Line;
using platform::text::TextRange;

// White-space modes of the layout (0 normal, 1 pre-wrap, 4 pre, ...).
inline constexpr int kWhiteSpacePreWrap = 1;
inline constexpr int kWhiteSpacePre = 4;

// What the inline layout knows of a line's rooms: the left rooms of its
// inline rooms (each room counted once) and the break room after its last
// character.
struct LineRooms {
  double inlineRoom = 0;
  double breakRoomAtEnd = 0;
};

// Whether the ZERO WIDTH SPACE at an index counts as content.
using BreakTest = std::function<bool(std::size_t index)>;
// Re-typesets a line whose range holds inline boxes whose edges a break
// clones; the line itself when nothing applies.
using InlineBoxLine = std::function<Line(Line line, const AttributedText& text, TextRange range)>;

// The line stretched to `width` when it is a full line of a justified
// paragraph (finite width, a range of at least one unit that is not the
// last); the given line otherwise.
Line justified_line(Line line, const AttributedText& text, TextRange range, double width);
// The line for a range: a soft hyphen at its end drawn as "-", then inline
// boxes, then justified to `justify_width` unless `skip_justify`.
Line typeset_line(const AttributedText& text, TextRange range, double justify_width, bool skip_justify,
                  const InlineBoxLine& inline_boxes);
// The room the line's end takes: its hanging trailing space plus the break
// room at its end, less its inline room.
double line_end_room(const Line& line, int mode, const AttributedText& text, const BreakTest& test, double width,
                     const LineRooms& rooms);
// The x at which the line is drawn in `width` for a flush factor (0 left,
// 0.5 centre, 1 right); `text` (may be null) lets trailing space count.
double line_origin(const Line& line, bool rtl, int mode, const AttributedText* text, double flush, double width,
                   const LineRooms& rooms);

// A run's metrics scaled by a single-precision factor.
platform::text::Run scaled(const platform::text::Run& run, float factor);

}  // namespace front::text
