#include "platform/text/lines.h"

#include <algorithm>
#include <cmath>

#include "base/fault.h"
#include "platform/text/glyphs.h"

namespace platform::text {

// ---- Ink index -----------------------------------------------------------------

ParagraphInkIndex::ParagraphInkIndex(const std::vector<Line>& lines,
                                     const std::vector<double>& baselines)
    : count_(lines.size()) {
  leaves_ = 1;
  if (count_ >= 2)
    while (leaves_ < count_) leaves_ *= 2;
  spans_.assign(2 * leaves_, Span{});
  for (std::size_t i = 0; i < count_; ++i) {
    const Line& line = lines[i];
    const auto bounds = line.glyph_bounds();
    const double lead = std::max(line.leading, 0.0);
    const double b = std::round(i < baselines.size() ? baselines[i] : 0.0);
    const double up = std::max(line.ascent + lead, bounds ? bounds->y + bounds->height : 0.0);
    const double down = std::max(line.descent + lead, bounds ? -bounds->y : 0.0);
    Span span{b - up - 2, b + down + 2};
    if (!std::isfinite(span.top) || !std::isfinite(span.bottom))
      span = {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    spans_[leaves_ + i] = span;
  }
  for (std::size_t k = leaves_ - 1; k >= 1; --k) {
    spans_[k] = {std::min(spans_[2 * k].top, spans_[2 * k + 1].top),
                 std::max(spans_[2 * k].bottom, spans_[2 * k + 1].bottom)};
  }
}

void ParagraphInkIndex::for_each_line(
    double top, double bottom, const std::function<void(std::size_t, const Span&)>& visit) const {
  walk(1, top, bottom, visit);
}

void ParagraphInkIndex::walk(std::size_t node, double top, double bottom,
                             const std::function<void(std::size_t, const Span&)>& visit) const {
  const Span& span = spans_[node];
  if (!(span.top <= bottom && top <= span.bottom)) return;
  if (node >= leaves_) {
    if (node - leaves_ < count_) visit(node - leaves_, span);
    return;
  }
  walk(2 * node, top, bottom, visit);
  walk(2 * node + 1, top, bottom, visit);
}

// ---- Paragraph -------------------------------------------------------------------

Paragraph::Paragraph(std::vector<Line> lines_in, std::vector<double> baselines_in,
                     std::vector<double> origins_in, double flow_line_height_in, double width_in,
                     double height_in, std::vector<double> line_bottoms_in,
                     std::shared_ptr<const ShapedText> shape_in)
    : lines(std::move(lines_in)),
      baselines(std::move(baselines_in)),
      origins(std::move(origins_in)),
      flow_line_height(flow_line_height_in),
      width(width_in),
      height(height_in),
      line_bottoms(std::move(line_bottoms_in)),
      shape(std::move(shape_in)) {
  std::int64_t glyphs = 0;
  for (const auto& l : lines) glyphs += std::int64_t(l.glyph_count());
  estimate_bytes = 64 * glyphs + 256 * std::int64_t(lines.size());
}

LineGeometry Paragraph::geometry() const {
  LineGeometry g;
  for (const auto& l : lines) g.ranges.push_back({std::int64_t(l.start), std::int64_t(l.length)});
  if (clamped_range && !g.ranges.empty()) g.ranges.back() = *clamped_range;
  g.baselines = baselines;
  g.clamped = clamped_range;
  return g;
}

const ParagraphInkIndex& Paragraph::ink_index() {
  if (!ink_) ink_.emplace(lines, baselines);
  return *ink_;
}

std::int64_t Paragraph::retained_bytes() const {
  std::int64_t bytes =
      8 * std::int64_t(lines.size() + baselines.size() + line_bottoms.size() + origins.size());
  if (ink_) bytes += 16 * std::int64_t(ink_->spans().size());
  return bytes;
}

std::int64_t Paragraph::retained_bytes_with_ink() const {
  std::size_t leaves = 1;
  if (lines.size() >= 2)
    while (leaves < lines.size()) leaves *= 2;
  return 8 * std::int64_t(lines.size() + baselines.size() + line_bottoms.size() + origins.size()) +
         32 * std::int64_t(leaves);
}

const Line& Paragraph::display_line(std::size_t index, double w) {
  base::check(index < lines.size(), "a display line past the paragraph's lines");
  const Line& line = lines[index];
  if (!(w + 0.5 < line.width - line.trailing_whitespace) || !shape ||
      shape->attributed.styles.empty())
    return line;
  if (!truncated_ || truncated_->width != w) truncated_ = Truncations{w, {}};
  if (const auto it = truncated_->lines.find(index); it != truncated_->lines.end())
    return it->second;
  const AttributedText& text = shape->attributed;
  const std::size_t end = std::min(line.start + line.length, text.size());
  const std::size_t last = end > line.start ? end - 1 : line.start;
  TextStyle token = text.style_at(last);
  token.truncation = true;
  token.box.reset();
  token.box_run.reset();
  auto cut = truncate_line(text, line, w, token);
  return truncated_->lines.emplace(index, cut ? std::move(*cut) : line).first->second;
}

double Paragraph::origin_x(std::size_t i, int alignment, double w) const {
  base::check(i < lines.size(), "the origin of a line past the paragraph's lines");
  if (i < origins.size()) return origins[i];
  const Line& line = lines[i];
  const auto s = std::int64_t(line.start);
  const auto [pen, inset] = insets.line_start(s);
  const bool r = insets.rtl_at(s);
  const double room = 0;  // the room inset of the line's inline-room markers
  const double f = alignment == 1 ? 0.5 : alignment == 2 ? 1.0 : 0.0;
  if (f == 0 && !r) return pen + room;
  const double available = w - inset;
  double g = 0;
  if (shape)
    g = std::max(line.trailing_whitespace -
                     hanging_trailing_width(line, shape->attributed, shape->spec.white_space,
                                            available, insets),
                 0.0);
  const double h = line.pen_offset_for_flush(1.0, available) - room;
  if (h - g < 0) return pen + room + (r ? h : 0);
  const double m = 0;  // the break room before the line's end
  const double flush = line.pen_offset_for_flush(f, available);
  return pen + (1 - f) * room + f * m + (r ? g : 0) + flush - f * g;
}

std::optional<std::size_t> Paragraph::line_index(double x, double y, int alignment,
                                                 double w) const {
  if (lines.empty()) return std::nullopt;
  std::size_t row = lines.size() - 1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double bottom = i < line_bottoms.size() ? line_bottoms[i] : height;
    if (bottom > y) {
      row = i;
      break;
    }
  }
  std::optional<std::size_t> best;
  double nearest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i >= baselines.size() || row >= baselines.size() || baselines[i] != baselines[row]) {
      if (i != row) continue;
    }
    const double o = origin_x(i, alignment, w);
    const double d = std::max(o - x, x - o - lines[i].width);
    if (d < 0) return i;
    if (d < nearest) {
      nearest = d;
      best = i;
    }
  }
  return best;
}

std::int64_t Paragraph::character_index(std::size_t i, double x) const {
  base::check(i < lines.size(), "a character of a line past the paragraph's lines");
  return std::int64_t(lines[i].index_for(x));
}

std::vector<std::pair<std::size_t, Rect>> Paragraph::line_rects(std::int64_t a, std::int64_t n,
                                                                int alignment, const Rect& frame,
                                                                const Rect& visible) const {
  std::vector<std::pair<std::size_t, Rect>> out;
  if (a < 0 || n <= 0 || lines.empty()) return out;
  const double scale = line_scale > 0 ? line_scale : 1.0;
  for (std::size_t i = 0; i < lines.size() && i < baselines.size(); ++i) {
    const Line& line = lines[i];
    const auto s = std::int64_t(line.start), e = s + std::int64_t(line.length);
    if (!(std::max(a, s) < std::min(e, a + n))) continue;
    const double y = frame.y + std::round(baselines[i] * scale) / scale;
    if (!(visible.y <= y + line.descent && visible.y + visible.height >= y - line.ascent)) continue;
    out.push_back({i, Rect{frame.x + origin_x(i, alignment, frame.width), y - line.ascent, 0,
                           line.ascent + line.descent}});
  }
  return out;
}

std::vector<std::pair<std::size_t, Rect>> Paragraph::selection_rects_by_line(
    std::int64_t a, std::int64_t n, int alignment, const Rect& frame, const Rect& visible) const {
  std::vector<std::pair<std::size_t, Rect>> out;
  for (const auto& [i, rect] : line_rects(a, n, alignment, frame, visible))
    for (const auto& [lo, hi] : selection_extents(lines[i], a, a + n))
      out.push_back({i, Rect{rect.x + lo, rect.y, std::max(hi - lo, 1.0), rect.height}});
  return out;
}

std::vector<Rect> Paragraph::selection_rects(std::int64_t a, std::int64_t n, int alignment,
                                             const Rect& frame, const Rect& visible) const {
  std::vector<Rect> out;
  for (const auto& [i, rect] : selection_rects_by_line(a, n, alignment, frame, visible))
    out.push_back(rect);
  return out;
}

// ---- Free functions ----------------------------------------------------------------

bool needs_truncation(const Line& line, std::int64_t location, std::int64_t length,
                      std::int64_t text_length, double width) {
  if (location + length < text_length) return true;
  if (!std::isfinite(width)) return false;
  return width + 0.5 < line.width - line.trailing_whitespace;
}

std::optional<Line> clamped_line(const AttributedText& text, std::int64_t location,
                                 std::int64_t length, double width) {
  if (text.styles.empty() || location < 0 || location + length > std::int64_t(text.size()))
    return std::nullopt;
  auto e = std::size_t(location + length);
  const auto loc = std::size_t(location);
  auto dropped = [](char16_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20 || c == 0x2028 || c == 0x2029;
  };
  while (e > loc && dropped(text.text[e - 1])) --e;
  AttributedText copy = text.prefix(e);
  TextStyle token = text.clamp_style ? *text.clamp_style : text.style_at(0);
  token.truncation = true;
  token.box.reset();
  token.box_run.reset();
  copy.append(u"\u2026", token);
  Line whole = make_line(copy, loc, e - loc + 1);
  if (whole.width <= width + 1e-9) return whole;
  return truncate_line(copy, make_line(copy, loc, e - loc), width, token);
}

double hanging_trailing_width(const Line& line, const AttributedText& text, int white_space,
                              double available,
                              const std::function<bool(std::size_t)>& zwsp_has_room) {
  double w = 0;
  if (white_space != 4) {
    w = line.trailing_whitespace;
    if (w != 0) {
      for (std::size_t i = line.start + line.length; i > line.start; --i) {
        const char16_t c = text.text[i - 1];
        if (is_trailing_white_space(c)) continue;
        if (c == 0x200B) {
          if (!zwsp_has_room(i - 1)) continue;
          double after = 0;
          for (const auto& run : line.runs)
            for (std::size_t g = 0; g < run.glyphs.size(); ++g)
              if (run.clusters[g] >= i) after += run.advances[g];
          w = std::min(w, after);
        }
        break;
      }
      const std::size_t end = line.start + line.length;
      if (white_space == 1 && end > 0 && end <= text.size()) {
        const char16_t last = text.text[end - 1];
        const bool newline = last == 0x0A || last == 0x0B || last == 0x0C || last == 0x0D ||
                             last == 0x85 || last == 0x2028 || last == 0x2029;
        if (end == text.size() || newline) {
          const double o = line.width - available;
          if (o >= 0)
            w = std::min(o, w);
          else if (w > 0)
            w = 0;
        }
      }
    }
  }
  return w;  // plus the break room before the end, less the room inset: none here
}

double hanging_trailing_width(const Line& line, const AttributedText& text, int white_space,
                              double available, const LineInsets& insets) {
  return hanging_trailing_width(line, text, white_space, available, [&](std::size_t i) {
    const auto at = std::int64_t(i);
    const bool quiet = (i > 0 || insets.text_indent == 0) && insets.start_room(at) == 0 &&
                       insets.clone_start(at) == 0;
    return !quiet;
  });
}

std::vector<std::pair<double, double>> selection_extents(const Line& line, std::int64_t from,
                                                         std::int64_t to) {
  if (!(from < to)) return {};
  const auto runs = selection_runs(line);
  return merged_extents(selection_spans(from, to - from, runs, [&](std::int64_t at) {
    return line.offset_for(std::size_t(std::max<std::int64_t>(at, 0)));
  }));
}

}  // namespace platform::text
