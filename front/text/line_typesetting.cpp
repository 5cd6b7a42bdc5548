#include "front/text/line_typesetting.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/text/measure.h"

namespace front::text {

namespace {

bool is_trailing_space(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x1680 || (c >= 0x2000 && c <= 0x2006) ||
         (c >= 0x2008 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

bool is_line_break(char16_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool is_space_separator(char16_t c) { return u_charType(c) == U_SPACE_SEPARATOR; }

// The sum of the advances of the glyphs at or after a string index.
double advance_after(const Line& line, std::int64_t index) {
  double sum = 0;
  for (const auto& run : line.runs())
    for (std::size_t g = 0; g < run.indices.size(); ++g)
      if (run.indices[g] >= index) sum += run.advances[g];
  return sum;
}

// Whether a line of a justified paragraph is stretched: a full line (not the
// last, not before a hard break) whose text, trimmed, holds a space or an
// ideograph.
bool stretches(const AttributedText& text, CharRange range, double width) {
  if (!std::isfinite(width) || range.length < 1 || range.location < 0) return false;
  if (range.end() >= text.length()) return false;
  const char16_t last = text.text[static_cast<std::size_t>(range.end() - 1)];
  if (last == 0x0A || last == 0x0D || last == 0x2028 || last == 0x2029) return false;
  auto blank = [](char16_t c) { return c == 0x09 || is_space_separator(c); };
  std::int64_t lo = range.location, hi = range.end();
  while (lo < hi && blank(text.text[static_cast<std::size_t>(lo)])) ++lo;
  while (hi > lo && blank(text.text[static_cast<std::size_t>(hi - 1)])) --hi;
  for (std::int64_t i = lo; i < hi; ++i) {
    const char16_t c = text.text[static_cast<std::size_t>(i)];
    if (is_space_separator(c) || u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC)) return true;
  }
  return false;
}

}  // namespace

double break_room(std::int64_t index, const AttributedText& text) {
  if (index <= 0 || index >= text.length()) return 0;
  auto it = text.breakRoom.find(index - 1);
  return it == text.breakRoom.end() ? 0 : it->second;
}

double inline_room(const Line& line) {
  std::map<std::int64_t, double> rooms;
  for (const auto& run : line.runs())
    if (run.room && run.room->left != 0) rooms[run.room->index] = run.room->left;
  double sum = 0;
  for (const auto& [index, left] : rooms) sum += left;
  return sum;
}

double hanging_trailing_width(const Line& line, int mode, const AttributedText& text, const BreakTest& test,
                              double width) {
  if (mode == kWhiteSpacePre) return 0;
  double w = line.trailing_whitespace_width();
  if (w == 0) return 0;
  const CharRange r = line.range();
  const std::int64_t end = std::min(r.end(), text.length());
  for (std::int64_t i = end - 1; i >= std::max<std::int64_t>(r.location, 0); --i) {
    const char16_t c = text.text[static_cast<std::size_t>(i)];
    if (c == 0x200B) {
      const bool content = test ? test(i) : text.roomAt.contains(i);
      if (content) {
        w = std::min(w, advance_after(line, i + 1));
        break;
      }
      continue;
    }
    if (!is_trailing_space(c)) break;
  }
  if (mode == kWhiteSpacePreWrap && end > 0 &&
      (r.end() >= text.length() || is_line_break(text.text[static_cast<std::size_t>(end - 1)]))) {
    w = std::min(w, std::max(0.0, line.typographic_width() - width));
  }
  return w;
}

std::optional<TextSelectionRun> TextSelectionRun::make(const GlyphRun& run) {
  const std::size_t count = std::min({run.indices.size(), run.positions.size(), run.advances.size()});
  if (count == 0) return std::nullopt;
  TextSelectionRun s;
  s.range = run.range;
  s.rtl = run.rtl;
  s.firstGlyph = *std::min_element(run.indices.begin(), run.indices.begin() + static_cast<std::ptrdiff_t>(count));
  s.lastGlyph = *std::max_element(run.indices.begin(), run.indices.begin() + static_cast<std::ptrdiff_t>(count));
  double left = std::numeric_limits<double>::infinity(), right = -left;
  double lastLeft = left, lastRight = right;
  for (std::size_t g = 0; g < count; ++g) {
    const double a = run.positions[g], b = run.positions[g] + run.advances[g];
    left = std::min({left, a, b});
    right = std::max({right, a, b});
    if (run.indices[g] == s.lastGlyph) {
      lastLeft = std::min({lastLeft, a, b});
      lastRight = std::max({lastRight, a, b});
    }
  }
  s.last = {lastLeft, lastRight};
  s.start = run.rtl ? right : left;
  s.end = run.rtl ? left : right;
  return s;
}

std::vector<TextSelectionSpan> selection_spans(std::int64_t location, std::int64_t length,
                                               const std::vector<TextSelectionRun>& runs,
                                               const std::function<double(std::int64_t)>& offset) {
  const std::int64_t s = location, e = location + length;
  std::vector<TextSelectionSpan> all;
  for (const auto& run : runs) {
    const std::int64_t from = std::max(s, run.range.location), to = std::min(e, run.range.end());
    if (from >= to) continue;
    const double lo = std::min(run.start, run.end), hi = std::max(run.start, run.end);
    // The offset of an index inside the run, when the run's glyphs place it.
    auto inner = [&](std::int64_t index) -> std::optional<double> {
      const double x = std::clamp(offset(index), lo, hi);
      if (index <= run.lastGlyph || (x > run.last.lower && x < run.last.upper)) return x;
      return std::nullopt;
    };
    double a = run.start;
    if (from > run.firstGlyph) a = inner(from).value_or(run.end);
    double b;
    if (to <= run.firstGlyph) {
      b = run.start;
    } else if (to < run.range.end()) {
      b = inner(to).value_or(run.end);
    } else {
      b = run.end;
    }
    all.push_back({from, to, {std::min(a, b), std::max(a, b)}, run.rtl, false, false});
  }
  std::vector<TextSelectionSpan> kept;
  for (const auto& span : all)
    if (span.extent.lower < span.extent.upper) kept.push_back(span);
  if (kept.empty()) kept = all;
  if (!kept.empty()) {
    const bool startsAtS = std::any_of(all.begin(), all.end(), [&](const auto& x) { return x.from == s; });
    const bool endsAtE = std::any_of(all.begin(), all.end(), [&](const auto& x) { return x.to == e; });
    if (startsAtS)
      std::min_element(kept.begin(), kept.end(), [](const auto& x, const auto& y) { return x.from < y.from; })
          ->containsStart = true;
    if (endsAtE) {
      std::int64_t most = kept.front().to;
      for (const auto& span : kept) most = std::max(most, span.to);
      for (auto& span : kept)
        if (span.to == most) span.containsEnd = true;
    }
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& x, const auto& y) { return x.extent.lower < y.extent.lower; });
  return kept;
}

std::vector<Extent> merge_extents(const std::vector<TextSelectionSpan>& spans) {
  std::vector<Extent> merged;
  for (const auto& span : spans) {
    if (!merged.empty() && span.extent.lower <= merged.back().upper) {
      merged.back().upper = std::max(merged.back().upper, span.extent.upper);
    } else {
      merged.push_back(span.extent);
    }
  }
  return merged;
}

LinePtr hyphenated_line(const Typesetter& typesetter, const LinePtr& line, const AttributedText& text,
                        CharRange range, double offset) {
  const std::int64_t end = range.end();
  if (range.length < 1 || range.location < 0 || end > text.length() ||
      text.text[static_cast<std::size_t>(end - 1)] != u'\u00AD') {
    return line;
  }
  AttributedText copy;
  copy.text = text.text.substr(0, static_cast<std::size_t>(end));
  copy.text[static_cast<std::size_t>(end - 1)] = u'-';
  for (const auto& [index, room] : text.breakRoom)
    if (index < end) copy.breakRoom.emplace(index, room);
  for (std::int64_t index : text.roomAt)
    if (index < end) copy.roomAt.insert(index);
  return typesetter.line(copy, range, offset != 0 ? std::optional<double>(offset) : std::nullopt);
}

LinePtr justified_line(const Typesetter& typesetter, const LinePtr& line, const AttributedText& text,
                       CharRange range, double width) {
  if (!line || !stretches(text, range, width)) return line;
  LinePtr stretched = typesetter.stretched(line, text, width);
  return stretched ? stretched : line;
}

LinePtr typeset_line(const Typesetter& typesetter, const LinePtr& line, const AttributedText& text, CharRange range,
                     double justify_width, bool skip_justify, const InlineBoxLine& inline_boxes, double offset) {
  LinePtr made = hyphenated_line(typesetter, line, text, range, offset);
  if (inline_boxes) made = inline_boxes(made, text, range);
  if (!skip_justify) made = justified_line(typesetter, made, text, range, justify_width);
  return made;
}

double line_end_room(const Line& line, int mode, const AttributedText& text, const BreakTest& test, double width) {
  return hanging_trailing_width(line, mode, text, test, width) + break_room(line.range().end(), text) -
         inline_room(line);
}

double line_origin(const Line& line, bool rtl, int mode, const AttributedText* text, double flush, double width) {
  const double room = inline_room(line);
  if (flush == 0 && !rtl) return room;
  double trailing = 0;
  if (text) trailing = std::max(0.0, line.trailing_whitespace_width() - hanging_trailing_width(line, mode, *text, {}, width));
  const double far = line.pen_offset(1, width);
  if (far - room - trailing < 0) return room + (rtl ? far - room : 0);
  const double breakRoom = !rtl && text ? break_room(line.range().end(), *text) : 0;
  return (1 - flush) * room + flush * breakRoom + (rtl ? trailing : 0) + line.pen_offset(flush, width) -
         flush * trailing;
}

std::vector<Extent> selection_extents(const Line& line, std::int64_t location, std::int64_t length) {
  std::vector<TextSelectionRun> runs;
  for (const auto& run : line.runs())
    if (auto s = TextSelectionRun::make(run)) runs.push_back(*s);
  return merge_extents(selection_spans(location, length, runs, [&](std::int64_t i) { return line.offset_of(i); }));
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

// ---- Shaped lines -------------------------------------------------------------

namespace {

class ShapedLine final : public Line {
 public:
  ShapedLine(CharRange range, GlyphRun run, double trailing, std::optional<double> offset)
      : range_(range), runs_{std::move(run)}, trailing_(trailing), offset_(offset) {
    for (double a : runs_[0].advances) width_ += a;
  }
  CharRange range() const override { return range_; }
  const std::vector<GlyphRun>& runs() const override { return runs_; }
  double typographic_width() const override { return width_; }
  double trailing_whitespace_width() const override { return trailing_; }
  double pen_offset(double flush, double width) const override { return (width - (width_ - trailing_)) * flush; }
  double offset_of(std::int64_t index) const override {
    const GlyphRun& run = runs_[0];
    const double origin = offset_.value_or(0);
    double x = origin;
    for (std::size_t g = 0; g < run.indices.size(); ++g) {
      if (run.indices[g] >= index) return run.positions[g];
      x = run.positions[g] + run.advances[g];
    }
    return x;
  }
  std::optional<double> made_offset() const override { return offset_; }

 private:
  CharRange range_;
  std::vector<GlyphRun> runs_;
  double trailing_ = 0;
  std::optional<double> offset_;
  double width_ = 0;
};

// The trailing white space of a range: the advances of its last spaces.
double trailing_width(const GlyphRun& run, const AttributedText& text) {
  double sum = 0;
  for (std::size_t g = run.indices.size(); g-- > 0;) {
    const char16_t c = text.text[static_cast<std::size_t>(run.indices[g])];
    if (!is_trailing_space(c) && c != 0x200B) break;
    sum += run.advances[g];
  }
  return sum;
}

}  // namespace

LinePtr ShapedTypesetter::line(const AttributedText& text, CharRange range, std::optional<double> offset) const {
  range.location = std::clamp<std::int64_t>(range.location, 0, text.length());
  range.length = std::clamp<std::int64_t>(range.length, 0, text.length() - range.location);
  const std::u16string_view part =
      std::u16string_view(text.text).substr(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length));
  const std::vector<float> advances = platform::text::advances(font_, part);
  GlyphRun run;
  run.range = range;
  double x = offset.value_or(0);
  for (std::size_t i = 0; i < part.size(); ++i) {
    // A cluster's advance sits on its first unit; the units after it are
    // part of the same glyph.
    if (i > 0 && advances[i] == 0) continue;
    run.indices.push_back(range.location + static_cast<std::int64_t>(i));
    run.positions.push_back(x);
    run.advances.push_back(advances[i]);
    x += advances[i];
  }
  const double trailing = trailing_width(run, text);
  return std::make_shared<ShapedLine>(range, std::move(run), trailing, offset);
}

LinePtr ShapedTypesetter::stretched(const LinePtr& line, const AttributedText& text, double width) const {
  if (!line || line->runs().size() != 1) return nullptr;
  GlyphRun run = line->runs()[0];
  const double trailing = line->trailing_whitespace_width();
  const double extra = width - (line->typographic_width() - trailing);
  // The spaces inside the line, before its trailing white space.
  std::size_t content = run.indices.size();
  while (content > 0 && is_trailing_space(text.text[static_cast<std::size_t>(run.indices[content - 1])])) --content;
  std::vector<std::size_t> spaces;
  for (std::size_t g = 0; g < content; ++g)
    if (is_space_separator(text.text[static_cast<std::size_t>(run.indices[g])])) spaces.push_back(g);
  if (extra <= 0 || spaces.empty()) return nullptr;
  for (std::size_t g : spaces) run.advances[g] += extra / static_cast<double>(spaces.size());
  double x = line->made_offset().value_or(0);
  for (std::size_t g = 0; g < run.indices.size(); ++g) {
    run.positions[g] = x;
    x += run.advances[g];
  }
  return std::make_shared<ShapedLine>(line->range(), std::move(run), trailing, line->made_offset());
}

}  // namespace front::text
