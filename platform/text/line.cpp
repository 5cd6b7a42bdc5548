#include "platform/text/line.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <unicode/ubidi.h>
#include <unicode/utf16.h>

#include "base/fault.h"
#include "platform/text/hb_font.h"
#include "platform/text/measure.h"

namespace platform::text {

namespace {

struct BidiRun {
  std::size_t start = 0;  // absolute
  std::size_t length = 0;
  bool rtl = false;
};

bool needs_bidi(std::u16string_view text, bool rtl) {
  if (rtl) return true;
  // Nothing below the Hebrew block can be right-to-left.
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x0590; });
}

// The directional runs of a range, in visual order.
std::vector<BidiRun> bidi_runs(std::u16string_view text, std::size_t start, std::size_t length,
                               bool rtl) {
  const auto stretch = text.substr(start, length);
  if (!needs_bidi(stretch, rtl)) return {{start, length, false}};
  struct Closer {
    void operator()(UBiDi* b) const { ubidi_close(b); }
  };
  std::unique_ptr<UBiDi, Closer> bidi(ubidi_open());
  UErrorCode status = U_ZERO_ERROR;
  ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(stretch.data()), int32_t(stretch.size()),
                rtl ? 1 : 0, nullptr, &status);
  if (U_FAILURE(status)) return {{start, length, rtl}};
  const int32_t count = ubidi_countRuns(bidi.get(), &status);
  if (U_FAILURE(status)) return {{start, length, rtl}};
  std::vector<BidiRun> out;
  for (int32_t i = 0; i < count; ++i) {
    int32_t logical = 0, n = 0;
    const UBiDiDirection d = ubidi_getVisualRun(bidi.get(), i, &logical, &n);
    out.push_back({start + std::size_t(logical), std::size_t(n), d == UBIDI_RTL});
  }
  return out;
}

// The rooms of inline elements inside a run go to the last glyph of the
// cluster that holds their character.
void add_rooms(const AttributedText& text, GlyphRun& run) {
  if (text.rooms.empty() || run.glyphs.empty()) return;
  for (auto it = text.rooms.lower_bound(run.start);
       it != text.rooms.end() && it->first < run.start + run.length; ++it) {
    std::optional<std::size_t> best;
    for (std::size_t g = 0; g < run.clusters.size(); ++g)
      if (run.clusters[g] <= it->first && (!best || run.clusters[g] >= run.clusters[*best])) best = g;
    if (best) run.advances[*best] += it->second;
  }
}

void shape_stretch(const AttributedText& text, const TextStyle& style, GlyphRun& run) {
  if (style.box) {
    // An inline box is one blank glyph of the box's width.
    run.box = style.box;
    run.glyphs.push_back(0);
    run.clusters.push_back(run.start);
    run.advances.push_back(style.box->width + style.letter_spacing);
    run.x_offsets.push_back(0);
    run.y_offsets.push_back(0);
    add_rooms(text, run);
    return;
  }
  HbFont hb(style.font);
  HbBuffer buffer;
  hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const std::uint16_t*>(text.text.data()),
                      int(text.text.size()), unsigned(run.start), int(run.length));
  hb_buffer_set_direction(buffer.get(), run.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buffer.get());
  const auto features = hb_features(style.font);
  hb_shape(hb.get(), buffer.get(), features.data(), unsigned(features.size()));
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
  for (unsigned i = 0; i < count; ++i) {
    base::check(info[i].cluster >= run.start && info[i].cluster < run.start + run.length,
                "a shaped cluster lies outside its run");
    run.glyphs.push_back(info[i].codepoint);
    run.clusters.push_back(info[i].cluster);
    run.advances.push_back(pos[i].x_advance / kHbScale + style.letter_spacing);
    run.x_offsets.push_back(pos[i].x_offset / kHbScale);
    run.y_offsets.push_back(pos[i].y_offset / kHbScale);
  }
  add_rooms(text, run);
}

// The caret x of `index` within one run, from the run's left edge.
double caret_in_run(const GlyphRun& run, std::size_t index) {
  double x = 0;
  for (std::size_t g = 0; g < run.glyphs.size(); ++g)
    if (run.rtl ? run.clusters[g] >= index : run.clusters[g] < index) x += run.advances[g];
  return x;
}

}  // namespace

bool is_trailing_white_space(char16_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20 ||
         c == 0x85 || c == 0x1680 || (c >= 0x2000 && c <= 0x2006) ||
         (c >= 0x2008 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x205F ||
         c == 0x3000;
}

double GlyphRun::width() const {
  double w = 0;
  for (double a : advances) w += a;
  return w;
}

std::size_t Line::glyph_count() const {
  std::size_t n = 0;
  for (const auto& r : runs) n += r.glyphs.size();
  return n;
}

std::optional<Rect> Line::glyph_bounds() const {
  double left = std::numeric_limits<double>::infinity(), right = -left;
  double top = -std::numeric_limits<double>::infinity(), bottom = -top;
  double x = 0;
  for (const auto& run : runs) {
    if (run.box) {
      x += run.width();
      continue;
    }
    HbFont hb(run.font);
    for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
      hb_glyph_extents_t e{};
      if (hb_font_get_glyph_extents(hb.get(), run.glyphs[g], &e) && e.width != 0 && e.height != 0) {
        const double gx = x + run.x_offsets[g] + e.x_bearing / kHbScale;
        const double gy = run.y_offsets[g] + run.baseline_offset + e.y_bearing / kHbScale;
        left = std::min(left, gx);
        right = std::max(right, gx + e.width / kHbScale);
        top = std::max(top, gy);
        bottom = std::min(bottom, gy + e.height / kHbScale);
      }
      x += run.advances[g];
    }
  }
  if (!(left <= right)) return std::nullopt;
  return Rect{left, bottom, right - left, top - bottom};
}

double Line::offset_for(std::size_t index) const {
  double x = 0;
  for (const auto& run : runs) {
    if (index >= run.start && index < run.start + run.length) return x + caret_in_run(run, index);
    x += run.width();
  }
  // The line's end: after the last logical character.
  if (!runs.empty()) {
    double at = 0;
    for (const auto& run : runs) {
      if (run.start + run.length == start + length) return run.rtl ? at : at + run.width();
      at += run.width();
    }
  }
  return x;
}

std::size_t Line::index_for(double x) const {
  std::size_t best = start;
  double distance = std::numeric_limits<double>::infinity();
  for (std::size_t i = start; i <= start + length; ++i) {
    const double d = std::fabs(offset_for(i) - x);
    if (d < distance) {
      distance = d;
      best = i;
    }
  }
  return best;
}

double Line::pen_offset_for_flush(double factor, double available) const {
  return factor * (available - (width - trailing_whitespace));
}

Line make_line(const AttributedText& text, std::size_t start, std::size_t length) {
  base::check(start + length <= text.size(), "a line lies outside its text");
  Line line;
  line.start = start;
  line.length = length;
  if (length == 0 || text.styles.empty()) return line;
  for (const auto& bidi : bidi_runs(text.text, start, length, text.rtl_at(start))) {
    // Style stretches of the directional run, in logical order, then visual.
    std::vector<GlyphRun> stretches;
    std::size_t at = bidi.start;
    const std::size_t end = bidi.start + bidi.length;
    while (at < end) {
      const std::size_t s = *text.style_index(at);
      const std::size_t slice_end = std::min(end, std::max(text.ends[s], at + 1));
      const TextStyle& style = text.styles[s];
      GlyphRun run{.font = style.font, .start = at, .length = slice_end - at, .rtl = bidi.rtl,
                   .baseline_offset = style.baseline_offset, .truncation = style.truncation};
      shape_stretch(text, style, run);
      stretches.push_back(std::move(run));
      at = slice_end;
    }
    if (bidi.rtl) std::reverse(stretches.begin(), stretches.end());
    for (auto& p : stretches) line.runs.push_back(std::move(p));
  }
  // Tabs move the pen to the next multiple of the tab interval.
  if (text.tab_interval && *text.tab_interval > 0) {
    double x = 0;
    for (auto& run : line.runs)
      for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
        if (!run.box && text.text[run.clusters[g]] == u'\t') {
          const double interval = *text.tab_interval;
          run.advances[g] = interval - std::fmod(x, interval);
        }
        x += run.advances[g];
      }
  }
  for (const auto& run : line.runs) {
    if (run.box) {
      line.ascent = std::max(line.ascent, run.box->ascent);
      line.descent = std::max(line.descent, run.box->descent);
    } else {
      const LineMetrics m = line_metrics(run.font);
      line.ascent = std::max(line.ascent, m.ascent);
      line.descent = std::max(line.descent, m.descent);
      line.leading = std::max(line.leading, m.gap);
    }
    line.width += run.width();
  }
  std::size_t trailing = start + length;
  while (trailing > start && is_trailing_white_space(text.text[trailing - 1])) --trailing;
  if (trailing < start + length)
    for (const auto& run : line.runs)
      for (std::size_t g = 0; g < run.glyphs.size(); ++g)
        if (run.clusters[g] >= trailing) line.trailing_whitespace += run.advances[g];
  return line;
}

Line line_for_range(const AttributedText& text, std::size_t start, std::size_t length) {
  const std::size_t end = start + length;
  if (length >= 1 && end <= text.size() && text.text[end - 1] == 0x00AD) {
    AttributedText copy = text.prefix(end);
    copy.replace(end - 1, u'-');
    return make_line(copy, start, length);
  }
  return make_line(text, start, length);
}

std::optional<Line> truncate_line(const AttributedText& text, const Line& line, double width,
                                  const TextStyle& token_style) {
  auto with_token = [&](std::size_t keep) {
    AttributedText t = text.prefix(line.start + keep);
    t.append(u"\u2026", token_style);
    return make_line(t, line.start, keep + 1);
  };
  // The longest kept prefix (never splitting a surrogate pair) that fits.
  std::size_t lo = 0, hi = line.length;
  std::optional<Line> best;
  while (lo <= hi) {
    const std::size_t probe = lo + (hi - lo) / 2;
    std::size_t mid = probe;
    if (mid > 0 && mid < line.length && U16_IS_TRAIL(text.text[line.start + mid])) --mid;
    Line candidate = with_token(mid);
    if (candidate.width <= width + 1e-9) {
      best = std::move(candidate);
      lo = probe + 1;
    } else {
      if (probe == 0) break;
      hi = probe - 1;
    }
  }
  return best;
}

}  // namespace platform::text
