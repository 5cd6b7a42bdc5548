#include "platform/text/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>


#include <unicode/uchar.h>

#include "base/fault.h"
#include "platform/text/breaking.h"
#include "platform/text/shaping_extras.h"
#include "platform/text/measure.h"

namespace platform::text {

namespace {

constexpr double kHuge = std::numeric_limits<double>::max();

const Font& run_font(FontSet& fonts, const Run& run) {
  return fonts.font(run.size, run.weight, run.family, run.italic, std::uint32_t(run.numeric),
                    std::uint32_t(run.ligatures), run.stretch, run.features, run.variations);
}

bool is_hard_break(char16_t c) { return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029; }

bool same_font_run(const Run& a, const Run& b) {
  return a.size == b.size && a.weight == b.weight && a.family == b.family &&
         a.italic == b.italic && a.line_height == b.line_height && std::isfinite(a.size) &&
         a.line_height && std::isfinite(*a.line_height);
}

}  // namespace

void TextLineBox::include(const TextLineBox& o) {
  if (o.above > above) {
    above = o.above;
    above_explicit = o.above_explicit;
  } else if (o.above == above) {
    above_explicit = above_explicit && o.above_explicit;
  }
  if (o.below > below) {
    below = o.below;
    below_explicit = o.below_explicit;
  } else if (o.below == below) {
    below_explicit = below_explicit && o.below_explicit;
  }
  baseline = std::max(baseline, o.baseline);
}

TextLineBox font_line_box(const Font& font, std::optional<double> line_height, double scale) {
  const double s = std::max(scale, 1.0);
  const LineMetrics m = line_metrics(font);
  const double ascent = std::round(s * m.ascent);
  const double descent = std::round(s * m.descent);
  TextLineBox box;
  if (!line_height) {
    const double h = std::round(s * m.gap) * 0.5;
    box.above = (ascent + std::floor(h)) / s;
    box.below = (descent + std::ceil(h)) / s;
  } else if (!std::isfinite(*line_height)) {
    box.above = ascent / s;
    box.below = descent / s;
  } else {
    box.above = (ascent + std::floor((s * *line_height - ascent - descent) * 0.5)) / s;
    box.below = *line_height - box.above;
  }
  box.baseline = box.above;
  box.above_explicit = box.below_explicit = line_height.has_value();
  return box;
}

std::shared_ptr<const ShapedText> shape_text(FontSet& fonts, const Spec& spec, double line_scale) {
  return std::make_shared<const ShapedText>(ShapedText{spec, attributed_text(fonts, spec, line_scale)});
}

std::optional<Line> justified_line(const Line& line, const AttributedText& text, double width,
                                   bool last) {
  if (!std::isfinite(width) || last || line.length == 0) return std::nullopt;
  const std::size_t end = line.start + line.length;
  if (end >= text.size() || is_hard_break(text.text[end - 1])) return std::nullopt;
  auto space = [](char16_t c) { return c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR; };
  std::size_t lo = line.start, hi = end;
  while (lo < hi && space(text.text[lo])) ++lo;
  while (hi > lo && space(text.text[hi - 1])) --hi;
  std::size_t spaces = 0, ideographs = 0;
  for (std::size_t i = lo; i < hi; ++i) {
    spaces += u_charType(text.text[i]) == U_SPACE_SEPARATOR ? 1 : 0;
    ideographs += u_hasBinaryProperty(text.text[i], UCHAR_IDEOGRAPHIC) ? 1 : 0;
  }
  const double extra = width - (line.width - line.trailing_whitespace);
  if ((spaces == 0 && ideographs == 0) || !(extra > 0)) return std::nullopt;
  // Spaces take the extra width; text without them spreads it between
  // its clusters.
  std::vector<std::pair<std::size_t, std::size_t>> stretch;  // (run, glyph)
  for (std::size_t r = 0; r < line.runs.size(); ++r) {
    const auto& run = line.runs[r];
    for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
      const std::size_t c = run.clusters[g];
      if (c < lo || c >= hi || run.advances[g] == 0) continue;
      const bool gap = spaces > 0 ? u_charType(text.text[c]) == U_SPACE_SEPARATOR : c + 1 < hi;
      if (gap) stretch.emplace_back(r, g);
    }
  }
  if (stretch.empty()) return std::nullopt;
  Line out = line;
  const double each = extra / double(stretch.size());
  for (const auto& [r, g] : stretch) out.runs[r].advances[g] += each;
  out.width += extra;
  return out;
}

Paragraph layout(FontSet& fonts, const std::shared_ptr<const ShapedText>& shape, double width,
                 const LayoutOptions& options) {
  base::check(shape != nullptr, "a layout without a shaped text");
  const Spec& spec = shape->spec;
  const AttributedText& text = shape->attributed;
  const std::size_t T = text.size();
  const double scale = options.line_scale;

  LineInsets insets = line_insets(spec);

  // The strut: the spec's own, else the first run.
  const Run* strut = spec.strut ? &*spec.strut : spec.runs.empty() ? nullptr : &spec.runs.front();
  TextLineBox strut_box, strut_natural;
  bool strut_explicit = false;
  if (strut) {
    const Font& f = run_font(fonts, *strut);
    strut_box = font_line_box(f, strut->line_height, scale);
    strut_natural = font_line_box(f, std::nullopt, spec.text_kit_lines ? 1 : scale);
    strut_explicit = strut->line_height.has_value();
  }
  // The end offset of every run, for finding the runs of a glyph run.
  std::vector<std::size_t> run_ends;
  {
    std::size_t at = 0;
    for (const auto& run : spec.runs) {
      at += utf16_of(run.text).size();
      run_ends.push_back(at);
    }
  }

  const double W = std::isfinite(width) ? width : kHuge;
  const bool wraps = spec.white_space != 4 && spec.white_space != 2 && std::isfinite(width);
  const Typesetter typesetter(text);
  std::optional<LineBreakPlan> plan;
  if (T > 0 && wraps && options.known_ranges.empty()) {
    plan.emplace();
    plan->boundaries = break_boundaries(text.text);
    plan->fill(text.text, spec.emergency_breaks, spec.text_kit_lines, zero_width_space_test(insets));
  }
  std::optional<BalancedLines> balanced;
  if (plan && spec.line_clamp == 0 && spec.balance && width > 0)
    balanced = balanced_lines(typesetter, spec, insets, *plan, W);

  std::vector<Line> lines;
  std::vector<double> baselines, bottoms;
  double top = 0, widest = 0;
  bool any_explicit = false;
  std::optional<TextRange> clamped;
  const auto clamp = spec.line_clamp > 0 ? std::size_t(spec.line_clamp) : 0;
  std::size_t p = 0;
  while (p < T) {
    if (clamp > 0 && lines.size() == clamp) break;
    const std::size_t number = lines.size();
    std::size_t n = 0;
    if (number < options.known_ranges.size()) {
      n = std::size_t(std::max<std::int64_t>(options.known_ranges[number].length, 0));
    } else if (spec.white_space == 4) {
      n = typesetter.suggest_line_break(p, kHuge);
    } else if (spec.white_space == 2 || !plan) {
      n = T - p;
    } else if (balanced && number < balanced->lengths.size()) {
      n = std::size_t(balanced->lengths[number]);
    } else {
      const double available = W - insets.line_start(std::int64_t(p)).inset;
      n = std::size_t(std::max<std::int64_t>(
          plan->next_line_length(typesetter, std::int64_t(p), spec.overflow_wrap != 0,
                                 std::int64_t(T), insets, available, width),
          0));
    }
    if (n < 1 || p + n > T) n = T - p;
    const double a = insets.line_start(std::int64_t(p)).inset;
    const double D = W - a;
    // A space edge's room moves to the next line when this line overflows.
    if (spec.white_space != 4 && spec.white_space != 2)
      insets.move_space_edge(std::int64_t(p), std::int64_t(p + n), std::int64_t(T), false,
                             snap_width(D), [&](std::int64_t from, std::int64_t to) {
                               const Line l = make_line(text, std::size_t(from), std::size_t(to - from));
                               return l.width - l.trailing_whitespace;
                             });

    Line line = line_for_range(text, p, n);
    const Line natural = line;
    bool truncated = false;
    if (clamp > 0 && number + 1 == clamp &&
        (p + n < T || (std::isfinite(D) && D + 0.5 < line.width - line.trailing_whitespace))) {
      if (auto cut = clamped_line(text, std::int64_t(p), std::int64_t(n), D)) line = std::move(*cut);
      truncated = true;
      clamped = TextRange{std::int64_t(p), std::int64_t(n)};
    }
    const double used = truncated && p + n == T
                            ? natural.width
                            : line.width - hanging_trailing_width(line, text, spec.white_space, D,
                                                                  insets);
    const double reach = std::max(a + used, 0.0);
    if (spec.align == 3 && !truncated && std::isfinite(width))
      if (auto j = justified_line(line, text, D, p + n == T)) line = std::move(*j);

    // The line box: the strut, then every glyph run's contribution.
    TextLineBox box = strut ? strut_box : TextLineBox{};
    if (strut && spec.text_kit_lines && !strut_explicit) box = {};
    if (!strut_explicit) box.above_explicit = box.below_explicit = false;
    for (const auto& glyphs : line.runs) {
      auto r = std::size_t(std::upper_bound(run_ends.begin(), run_ends.end(), glyphs.start) -
                           run_ends.begin());
      if (r >= spec.runs.size()) {
        // Past the last run (an ellipsis): by its own font, or the strut's.
        if (!strut || !strut_explicit) {
          box.include(font_line_box(glyphs.font, std::nullopt, scale));
        } else {
          box.include(font_line_box(run_font(fonts, *strut), strut->line_height, scale));
        }
        continue;
      }
      bool by_glyph_font = false;
      for (; r < spec.runs.size(); ++r) {
        const std::size_t run_start = r == 0 ? 0 : run_ends[r - 1];
        if (run_start >= glyphs.start + glyphs.length) break;
        const Run& run = spec.runs[r];
        if (run.box && glyphs.box) {
          TextLineBox b{glyphs.box->ascent, glyphs.box->descent, glyphs.box->ascent, false, false};
          box.include(b);
        } else if (run.line_height) {
          if (strut && strut->line_height && same_font_run(run, *strut)) {
            box.include(strut_box);
          } else {
            box.include(font_line_box(run_font(fonts, run), run.line_height, scale));
          }
        } else if (spec.text_kit_lines) {
          auto b = font_line_box(run_font(fonts, run), std::nullopt, 1);
          box.include(b);
        } else {
          by_glyph_font = true;
        }
      }
      if (by_glyph_font && !glyphs.box) {
        TextLineBox b = font_line_box(glyphs.font, std::nullopt, scale);
        if (glyphs.baseline_offset != 0) {
          b.below = std::max(b.below - glyphs.baseline_offset, 0.0);
          b.above = std::max(b.above + glyphs.baseline_offset, 0.0);
          b.baseline = b.above;
        }
        box.include(b);
      }
    }
    const bool empty = box.above + box.below == 0;
    baselines.push_back(top + (empty ? strut_natural.above : box.baseline));
    top += empty ? strut_natural.above + strut_natural.below : box.above + box.below;
    bottoms.push_back(top);
    if (!empty && (box.above_explicit || box.below_explicit)) any_explicit = true;
    widest = std::max(widest, reach);
    lines.push_back(std::move(line));
    p += n;
  }
  if (balanced) widest = std::max(widest, balanced->widest);
  const double paragraph_width = std::ceil(std::max(widest, 0.0) * 64.0) / 64.0;
  double height = top;
  if (!any_explicit && !spec.text_kit_lines) {
    const double s = std::max(scale, 1.0);
    height = std::ceil(height * s - 1e-9) / s;
  }
  trim_text_box(fonts, spec, lines.size(), baselines, bottoms, height, 0);
  Paragraph paragraph(std::move(lines), std::move(baselines), {}, 0, paragraph_width, height,
                      std::move(bottoms), shape);
  paragraph.insets = std::move(insets);
  paragraph.clamped_range = clamped;
  paragraph.line_scale = scale;
  return paragraph;
}

}  // namespace platform::text
