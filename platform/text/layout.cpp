#include "platform/text/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "base/fault.h"
#include "platform/text/measure.h"

namespace platform::text {

namespace {

constexpr double kHuge = std::numeric_limits<double>::max();

const Font& run_font(FontSet& fonts, const Run& run) {
  return fonts.font(run.size, run.weight, run.family, run.italic, std::uint32_t(run.numeric),
                    std::uint32_t(run.ligatures), run.stretch, run.features, run.variations);
}

bool is_hard_break(char16_t c) { return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029; }

// Break opportunities after each offset, and whether the break is forced.
struct Breaks {
  std::vector<std::size_t> ends;
  std::vector<bool> hard;
};

Breaks break_opportunities(std::u16string_view text) {
  Breaks out;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
  base::check(U_SUCCESS(status), "ICU has no line breaker");
  icu::UnicodeString ustr(false, text.data(), int32_t(text.size()));
  it->setText(ustr);
  for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
    const int32_t rule = it->getRuleStatus();
    out.ends.push_back(std::size_t(b));
    out.hard.push_back(rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT &&
                       std::size_t(b) < text.size());
  }
  if (out.ends.empty() || out.ends.back() != text.size()) {
    out.ends.push_back(text.size());
    out.hard.push_back(false);
  }
  return out;
}

// The advance of every UTF-16 unit in its style (non-zero at cluster starts).
std::vector<double> unit_advances(const AttributedText& text) {
  std::vector<double> out(text.size(), 0.0);
  std::size_t start = 0;
  for (std::size_t s = 0; s < text.styles.size(); ++s) {
    const std::size_t end = text.ends[s];
    const TextStyle& style = text.styles[s];
    if (style.box) {
      if (end > start) out[start] = style.box->width + style.letter_spacing;
    } else {
      const auto adv = advances(style.font, std::u16string_view(text.text).substr(start, end - start));
      for (std::size_t i = 0; i < adv.size(); ++i)
        if (adv[i] != 0) out[start + i] = adv[i] + style.letter_spacing;
    }
    start = end;
  }
  return out;
}

// The greedy length of the line from p within `available`: the last break
// opportunity whose content fits, at least one opportunity, trailing spaces
// hanging; with `anywhere`, an unbreakable word that overflows breaks
// between characters.
std::size_t next_line_length(std::u16string_view text, const std::vector<double>& adv,
                             const Breaks& breaks, std::size_t p, double available,
                             bool anywhere) {
  const auto first = std::upper_bound(breaks.ends.begin(), breaks.ends.end(), p);
  double width = 0;
  std::size_t chosen = 0;
  for (auto it = first; it != breaks.ends.end(); ++it) {
    const std::size_t end = *it;
    const std::size_t at = it == first ? p : *(it - 1);
    double segment = 0;
    for (std::size_t i = at; i < end; ++i) segment += adv[i];
    double trailing = 0;
    for (std::size_t i = end; i > at && is_trailing_white_space(text[i - 1]); --i)
      trailing += adv[i - 1];
    if (width + segment - trailing > available + 1e-9) {
      if (chosen > 0) return chosen - p;
      if (anywhere) {
        // Fit what fits of this word, at least one character.
        double w = width;
        std::size_t i = at;
        while (i < end && (i == p || w + adv[i] <= available + 1e-9)) {
          w += adv[i];
          ++i;
          while (i < end && adv[i] == 0) ++i;  // keep clusters whole
        }
        return i - p;
      }
      return end - p;
    }
    width += segment;
    chosen = end;
    if (breaks.hard[std::size_t(it - breaks.ends.begin())]) return end - p;
  }
  return (chosen > 0 ? chosen : text.size()) - p;
}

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

Line line_for_range(const AttributedText& text, std::size_t start, std::size_t length) {
  const std::size_t end = start + length;
  if (length >= 1 && end <= text.size() && text.text[end - 1] == 0x00AD) {
    AttributedText copy = text.prefix(end);
    copy.replace(end - 1, u'-');
    return make_line(copy, start, length);
  }
  return make_line(text, start, length);
}

std::optional<Line> justified_line(const Line& line, const AttributedText& text, double width,
                                   bool last) {
  if (last || line.length == 0) return std::nullopt;
  const std::size_t end = line.start + line.length;
  if (is_hard_break(text.text[end - 1])) return std::nullopt;
  std::size_t lo = line.start, hi = end;
  while (lo < hi && is_trailing_white_space(text.text[lo])) ++lo;
  while (hi > lo && is_trailing_white_space(text.text[hi - 1])) --hi;
  std::size_t spaces = 0;
  for (std::size_t i = lo; i < hi; ++i) spaces += text.text[i] == u' ' ? 1 : 0;
  const double extra = width - (line.width - line.trailing_whitespace);
  if (spaces == 0 || !(extra > 0)) return std::nullopt;
  Line out = line;
  const double each = extra / double(spaces);
  for (auto& run : out.runs)
    for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
      const std::size_t c = run.clusters[g];
      if (c >= lo && c < hi && text.text[c] == u' ') {
        run.advances[g] += each;
        out.width += each;
      }
    }
  return out;
}

Paragraph layout(FontSet& fonts, const std::shared_ptr<const ShapedText>& shape, double width,
                 const LayoutOptions& options) {
  base::check(shape != nullptr, "a layout without a shaped text");
  const Spec& spec = shape->spec;
  const AttributedText& text = shape->attributed;
  const std::size_t T = text.size();
  const double scale = options.line_scale;

  LineInsets insets;
  insets.text_indent = spec.text_indent;
  insets.rtl = spec.direction == 1;
  if (spec.natural)
    for (const auto& b : text.bases) insets.bases.push_back({std::int64_t(b.start), b.rtl});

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
  std::vector<double> adv;
  Breaks breaks;
  if (T > 0 && (wraps || spec.white_space == 4) && options.known_ranges.empty()) {
    adv = unit_advances(text);
    breaks = break_opportunities(text.text);
  }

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
      n = next_line_length(text.text, adv, breaks, p, kHuge, false);
    } else if (spec.white_space == 2 || !wraps) {
      n = T - p;
    } else {
      const double available = W - insets.line_start(std::int64_t(p)).inset;
      n = next_line_length(text.text, adv, breaks, p, available, spec.overflow_wrap != 0);
    }
    if (n < 1 || p + n > T) n = T - p;
    const double a = insets.line_start(std::int64_t(p)).inset;
    const double D = W - a;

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
  const double paragraph_width = std::ceil(std::max(widest, 0.0) * 64.0) / 64.0;
  double height = top;
  if (!any_explicit && !spec.text_kit_lines) {
    const double s = std::max(scale, 1.0);
    height = std::ceil(height * s - 1e-9) / s;
  }
  Paragraph paragraph(std::move(lines), std::move(baselines), {}, 0, paragraph_width, height,
                      std::move(bottoms), shape);
  paragraph.insets = std::move(insets);
  paragraph.clamped_range = clamped;
  paragraph.line_scale = scale;
  return paragraph;
}

}  // namespace platform::text
