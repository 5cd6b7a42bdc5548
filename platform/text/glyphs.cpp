#include "platform/text/glyphs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <hb-ot.h>

#include "platform/text/hb_font.h"

namespace platform::text {

namespace {

constexpr std::size_t kMostMeasuredUnits = 1024;

void join(std::optional<Rect>& into, const Rect& r) {
  if (!into) {
    into = r;
    return;
  }
  const double left = std::min(into->x, r.x), bottom = std::min(into->y, r.y);
  const double right = std::max(into->x + into->width, r.x + r.width);
  const double top = std::max(into->y + into->height, r.y + r.height);
  into = Rect{left, bottom, right - left, top - bottom};
}

}  // namespace

bool has_color_glyphs(const Face& face) {
  hb_face_t* f = face.hb();
  return hb_ot_color_has_png(f) || hb_ot_color_has_layers(f) || hb_ot_color_has_svg(f);
}

std::optional<Rect> glyph_ink(const std::vector<MeasuredGlyphs::Run>& runs) {
  std::optional<Rect> ink;
  for (const auto& run : runs) {
    if (run.glyphs.empty()) continue;
    HbFont hb(run.font);
    for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
      hb_glyph_extents_t e{};
      if (!hb_font_get_glyph_extents(hb.get(), run.glyphs[g], &e) || e.width == 0 || e.height == 0)
        continue;
      join(ink, Rect{run.positions[g] + e.x_bearing / kHbScale, (e.y_bearing + e.height) / kHbScale,
                     e.width / kHbScale, -e.height / kHbScale});
    }
  }
  return ink;
}

Rect MeasuredGlyphs::Line::ink() const {
  if (cached_ink) return *cached_ink;
  return glyph_ink(runs).value_or(Rect{});
}

MeasuredGlyphs::Line MeasuredGlyphs::Line::with_ink() const {
  Line out = *this;
  if (!out.cached_ink) out.cached_ink = glyph_ink(runs).value_or(Rect{});
  return out;
}

std::int64_t MeasuredGlyphs::estimated_bytes() const {
  std::int64_t bytes = 32;
  for (const auto& line : lines) {
    bytes += 128;
    for (const auto& run : line.runs) bytes += 280 + 18 * std::int64_t(run.glyphs.size());
  }
  return bytes;
}

std::optional<MeasuredGlyphs::Line> measure_line(const Line& line, bool allow_color,
                                                 bool defer_ink, double origin) {
  MeasuredGlyphs::Line out;
  double pen = 0;
  for (const auto& run : line.runs) {
    if (run.box) return std::nullopt;  // an inline box is no glyph
    const bool color = has_color_glyphs(run.font.face);
    if (color && !allow_color) return std::nullopt;
    MeasuredGlyphs::Run measured{.font = run.font, .glyphs = run.glyphs, .positions = {}};
    for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
      if (run.y_offsets[g] != 0 || run.baseline_offset != 0) return std::nullopt;
      measured.positions.push_back(pen + run.x_offsets[g]);
      pen += run.advances[g];
    }
    out.has_color_glyphs = out.has_color_glyphs || color;
    out.runs.push_back(std::move(measured));
  }
  out.box = Rect{0, -line.ascent, line.width, line.ascent + line.descent};
  if (!defer_ink || out.has_color_glyphs) out.cached_ink = line.glyph_bounds().value_or(Rect{});
  out.origin = origin;
  return out;
}

std::optional<MeasuredGlyphs> measure_glyphs(Paragraph& paragraph, double width) {
  if (!paragraph.shape) return std::nullopt;
  const Spec& spec = paragraph.shape->spec;
  if (spec.line_clamp != 0 || spec.ellipsis || spec.align == 3) return std::nullopt;
  for (const auto& run : spec.runs)
    if (run.box) return std::nullopt;
  if (paragraph.shape->attributed.size() > kMostMeasuredUnits) return std::nullopt;
  MeasuredGlyphs out;
  for (std::size_t i = 0; i < paragraph.lines.size(); ++i) {
    auto line = measure_line(paragraph.lines[i], true, true, paragraph.origin_x(i, spec.align, width));
    if (!line) return std::nullopt;
    out.has_color_glyphs = out.has_color_glyphs || line->has_color_glyphs;
    out.lines.push_back(std::move(*line));
  }
  const auto& insets = paragraph.insets;
  out.fixed_origin = !spec.text_kit_lines && spec.align == 0 && !insets.rtl &&
                     std::none_of(insets.bases.begin(), insets.bases.end(),
                                  [](const LineInsets::Base& b) { return b.rtl; });
  return out;
}

std::vector<TextSelectionRun> selection_runs(const Line& line) {
  std::vector<TextSelectionRun> out;
  double pen = 0;
  for (const auto& run : line.runs) {
    if (run.glyphs.empty()) continue;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    std::int64_t first = std::numeric_limits<std::int64_t>::max(), highest = -1;
    for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
      const double x = pen, x2 = pen + run.advances[g];
      lo = std::min({lo, x, x2});
      hi = std::max({hi, x, x2});
      first = std::min(first, std::int64_t(run.clusters[g]));
      highest = std::max(highest, std::int64_t(run.clusters[g]));
      pen = x2;
    }
    double last_lo = std::numeric_limits<double>::infinity(), last_hi = -last_lo;
    double x = pen - run.width();
    for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
      if (std::int64_t(run.clusters[g]) == highest) {
        last_lo = std::min({last_lo, x, x + run.advances[g]});
        last_hi = std::max({last_hi, x, x + run.advances[g]});
      }
      x += run.advances[g];
    }
    out.push_back({TextRange{std::int64_t(run.start), std::int64_t(run.length)}, run.rtl ? hi : lo,
                   run.rtl ? lo : hi, run.rtl, {first, highest}, {last_lo, last_hi}});
  }
  return out;
}

std::vector<TextSelectionSpan> selection_spans(std::int64_t s, std::int64_t length,
                                               const std::vector<TextSelectionRun>& runs,
                                               const std::function<double(std::int64_t)>& offset) {
  const std::int64_t e = s + length;
  struct Entry {
    std::int64_t from, to;
    double lower, upper;
    bool rtl;
  };
  std::vector<Entry> entries;
  for (const auto& run : runs) {
    const std::int64_t from = std::max(s, run.range.location), to = std::min(e, run.range.end());
    if (!(from < to)) continue;
    const double lo = std::min(run.start, run.end), hi = std::max(run.start, run.end);
    auto inside = [&](std::int64_t at) {
      const double x = std::clamp(offset(at), lo, hi);
      const bool allowed = at <= run.glyphs.second || (x > run.last.first && x < run.last.second);
      return std::pair{allowed, x};
    };
    double a = run.end;
    if (from <= run.glyphs.first) {
      a = run.start;
    } else if (auto [ok, x] = inside(from); ok) {
      a = x;
    }
    double b = run.start;
    if (to > run.glyphs.first && to < run.range.end()) {
      auto [ok, x] = inside(to);
      b = ok ? x : run.end;
    } else if (to > run.glyphs.first) {
      b = run.end;
    }
    entries.push_back({from, to, std::min(a, b), std::max(a, b), run.rtl});
  }
  const bool any_extent =
      std::any_of(entries.begin(), entries.end(), [](const Entry& x) { return x.lower < x.upper; });
  std::vector<Entry> kept;
  for (const auto& x : entries)
    if (!any_extent || x.lower < x.upper) kept.push_back(x);
  std::vector<TextSelectionSpan> out;
  for (const auto& x : kept) out.push_back({{x.lower, x.upper}, x.rtl, false, false});
  const bool starts = std::any_of(entries.begin(), entries.end(), [&](const Entry& x) { return x.from == s; });
  const bool ends = std::any_of(entries.begin(), entries.end(), [&](const Entry& x) { return x.to == e; });
  if (!kept.empty()) {
    if (starts) {
      std::size_t first = 0;
      for (std::size_t i = 1; i < kept.size(); ++i)
        if (kept[i].from < kept[first].from) first = i;
      out[first].contains_start = true;
    }
    if (ends) {
      std::int64_t last = kept.front().to;
      for (const auto& x : kept) last = std::max(last, x.to);
      for (std::size_t i = 0; i < kept.size(); ++i)
        if (kept[i].to == last) out[i].contains_end = true;
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const TextSelectionSpan& a, const TextSelectionSpan& b) {
    return a.extent.first < b.extent.first;
  });
  return out;
}

std::vector<std::pair<double, double>> merged_extents(const std::vector<TextSelectionSpan>& spans) {
  std::vector<std::pair<double, double>> out;
  for (const auto& span : spans) {
    if (!out.empty() && span.extent.first <= out.back().second)
      out.back().second = std::max(out.back().second, span.extent.second);
    else
      out.push_back(span.extent);
  }
  return out;
}

}  // namespace platform::text
