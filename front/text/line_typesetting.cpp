#include "front/text/line_typesetting.h"

#include <algorithm>
#include <cmath>

namespace front::text {

namespace {

double hanging(const Line& line, int mode, const AttributedText& text, const BreakTest& test, double width) {
  // The engine's test for a zero width space without a break test: none of
  // them carries room.
  auto content = [&](std::size_t i) { return test ? test(i) : false; };
  return platform::text::hanging_trailing_width(line, text, mode, width, content);
}

}  // namespace

Line justified_line(Line line, const AttributedText& text, TextRange range, double width) {
  if (!std::isfinite(width) || range.length < 1 || range.location < 0) return line;
  const bool last = range.end() >= static_cast<std::int64_t>(text.size());
  if (last) return line;
  if (auto stretched = platform::text::justified_line(line, text, width, false)) return std::move(*stretched);
  return line;
}

Line typeset_line(const AttributedText& text, TextRange range, double justify_width, bool skip_justify,
                  const InlineBoxLine& inline_boxes) {
  const std::size_t start = static_cast<std::size_t>(std::clamp<std::int64_t>(range.location, 0, text.size()));
  const std::size_t length =
      static_cast<std::size_t>(std::clamp<std::int64_t>(range.length, 0, static_cast<std::int64_t>(text.size() - start)));
  Line line = platform::text::line_for_range(text, start, length);
  if (inline_boxes) line = inline_boxes(std::move(line), text, range);
  if (!skip_justify) line = justified_line(std::move(line), text, range, justify_width);
  return line;
}

double line_end_room(const Line& line, int mode, const AttributedText& text, const BreakTest& test, double width,
                     const LineRooms& rooms) {
  return hanging(line, mode, text, test, width) + rooms.breakRoomAtEnd - rooms.inlineRoom;
}

double line_origin(const Line& line, bool rtl, int mode, const AttributedText* text, double flush, double width,
                   const LineRooms& rooms) {
  const double room = rooms.inlineRoom;
  if (flush == 0 && !rtl) return room;
  double trailing = 0;
  if (text) trailing = std::max(0.0, line.trailing_whitespace - hanging(line, mode, *text, {}, width));
  const double far = line.pen_offset_for_flush(1, width);
  if (far - room - trailing < 0) return room + (rtl ? far - room : 0);
  const double breakRoom = !rtl && text ? rooms.breakRoomAtEnd : 0;
  return (1 - flush) * room + flush * breakRoom + (rtl ? trailing : 0) + line.pen_offset_for_flush(flush, width) -
         flush * trailing;
}

platform::text::Run scaled(const platform::text::Run& run, float factor) {
  if (factor == 1.0f) return run;
  auto scale = [factor](double value) { return static_cast<double>(static_cast<float>(value) * factor); };
  platform::text::Run out = run;
  out.size = scale(run.size);
  out.letter_spacing = scale(run.letter_spacing);
  if (run.line_height) out.line_height = scale(*run.line_height);
  return out;
}

}  // namespace front::text
