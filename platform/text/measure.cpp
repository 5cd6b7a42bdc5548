#include "platform/text/measure.h"

#include <cmath>
#include <algorithm>
#include <limits>
#include <memory>

#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/fault.h"
#include "platform/text/breaking.h"
#include "platform/text/hb_font.h"
#include "platform/text/layout.h"
#include "platform/text/shaping_extras.h"

namespace platform::text {

namespace {

bool is_hanging_space(char16_t c) {
  return c == u' ' || c == u'\t' || c == 0x3000 || c == u'\n' || c == u'\r' || c == 0x2028 ||
         c == 0x2029;
}

}  // namespace

LineMetrics line_metrics(const Font& font) {
  HbFont hb(font);
  hb_font_extents_t extents{};
  hb_font_get_h_extents(hb.get(), &extents);
  return {extents.ascender / kHbScale, -extents.descender / kHbScale, extents.line_gap / kHbScale};
}

std::vector<float> advances(const Font& font, std::u16string_view text) {
  std::vector<float> out(text.size(), 0.0f);
  if (text.empty()) return out;
  HbFont hb(font);
  HbBuffer buffer;
  hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const std::uint16_t*>(text.data()),
                      int(text.size()), 0, int(text.size()));
  hb_buffer_set_direction(buffer.get(), HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buffer.get());
  const auto features = hb_features(font);
  hb_shape(hb.get(), buffer.get(), features.data(), unsigned(features.size()));
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
  for (unsigned i = 0; i < count; ++i) {
    base::check(info[i].cluster < out.size(), "a shaped cluster lies outside its text");
    out[info[i].cluster] += float(pos[i].x_advance / kHbScale);
  }
  return out;
}

std::vector<MeasuredLine> break_lines(std::u16string_view text, std::span<const float> adv,
                                     double width) {
  base::check(adv.size() == text.size(), "one advance per UTF-16 unit");
  std::vector<MeasuredLine> lines;
  // Break opportunities with their kind (hard or soft), ending at the text's end.
  std::vector<std::pair<std::size_t, bool>> breaks;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
  base::check(U_SUCCESS(status), "ICU has no line breaker");
  icu::UnicodeString ustr(false, text.data(), int32_t(text.size()));
  it->setText(ustr);
  for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
    const bool hard = it->getRuleStatus() >= UBRK_LINE_HARD && it->getRuleStatus() < UBRK_LINE_HARD_LIMIT;
    breaks.emplace_back(std::size_t(b), hard && std::size_t(b) < text.size());
  }
  if (breaks.empty() || breaks.back().first != text.size()) breaks.emplace_back(text.size(), false);

  MeasuredLine line;
  double content = 0;   // width of the line without its trailing spaces
  double pending = 0;   // trailing spaces at the end of the line so far
  bool has_content = false;
  std::size_t at = 0;
  auto finish = [&](std::size_t end) {
    line.length = end - line.start;
    line.width = content;
    lines.push_back(line);
    line = MeasuredLine{end, 0, 0};
    content = 0;
    pending = 0;
    has_content = false;
  };
  for (const auto& [end, hard] : breaks) {
    double total = 0;
    double trailing = 0;
    for (std::size_t i = at; i < end; ++i) total += adv[i];
    for (std::size_t i = end; i > at && is_hanging_space(text[i - 1]); --i) trailing += adv[i - 1];
    const double segment = total - trailing;
    if (width >= 0 && has_content && content + pending + segment > width + 1e-9) finish(at);
    if (segment > 0 || total > trailing || !has_content) {
      content += pending + segment;
      pending = trailing;
    } else {
      pending += trailing;
    }
    has_content = has_content || segment > 0;
    at = end;
    if (hard) finish(end);
  }
  if (line.start < text.size() || lines.empty()) finish(text.size());
  return lines;
}

namespace {
double widest_of(const std::vector<MeasuredLine>& lines) {
  double widest = 0;
  for (const auto& l : lines) widest = std::max(widest, l.width);
  return std::ceil(widest * 64.0) / 64.0;
}
}  // namespace

MeasuredParagraph measure_paragraph(const Font& font, std::u16string_view text, double width) {
  const LineMetrics metrics = line_metrics(font);
  MeasuredParagraph result;
  result.baseline = metrics.ascent;
  const auto adv = advances(font, text);
  result.lines = break_lines(text, adv, width);
  result.width = widest_of(result.lines);
  result.height = metrics.height() * double(result.lines.size());
  return result;
}

double min_content_width(FontSet& fonts, const Spec& spec) {
  const auto shape = shape_text(fonts, spec);
  const AttributedText& text = shape->attributed;
  if (text.size() == 0) return 0;
  // Text that never wraps is as wide as its one line.
  if (spec.white_space == 2 || spec.white_space == 4)
    return layout(fonts, shape, std::numeric_limits<double>::infinity()).width;
  auto up = [](double w) { return std::ceil(w * 64) / 64; };
  const LineInsets insets = line_insets(spec);
  double widest = 0;
  if (spec.overflow_wrap == 2) {
    // Breaking anywhere: the widest grapheme cluster.
    const Typesetter ts(text);
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t n = std::max<std::size_t>(ts.composed_length(at), 1);
      double w = make_line(text, at, n).width;
      if (at == 0) w += insets.text_indent;
      widest = std::max(widest, up(w));
      at += n;
    }
    return widest;
  }
  // The widest unbreakable segment between the ordinary opportunities.
  auto boundaries = break_boundaries(text.text);
  if (!spec.emergency_breaks.empty()) {
    std::vector<std::int64_t> kept;
    for (auto b : boundaries)
      if (std::find(spec.emergency_breaks.begin(), spec.emergency_breaks.end(), b - 1) ==
          spec.emergency_breaks.end())
        kept.push_back(b);
    boundaries = std::move(kept);
  }
  bool first = true;
  for (const auto& seg : trimmed_segments(text.text, boundaries, zero_width_space_test(insets))) {
    const Line line = seg.soft_hyphen ? line_for_range(text, std::size_t(seg.start), std::size_t(seg.length))
                                      : make_line(text, std::size_t(seg.start), std::size_t(seg.length));
    const double lead = first ? insets.text_indent : 0;
    widest = std::max(widest, insets.start_room(seg.start) + lead + up(line.width));
    first = false;
  }
  return widest;
}

LoramMetrics measure_spec(FontSet& fonts, const Spec& spec, double width) {
  if (spec.runs.empty()) return {};
  // -1 (and any other negative width) is max-content, -2 min-content.
  double layout_width = width;
  if (width == -2.0)
    layout_width = min_content_width(fonts, spec);
  else if (width < 0 || std::isnan(width))
    layout_width = std::numeric_limits<double>::infinity();
  const Paragraph paragraph = layout(fonts, shape_text(fonts, spec), layout_width);
  LoramMetrics answer;
  // Widths are rounded up to the next float, never down.
  answer.width = float(paragraph.width);
  if (std::isfinite(paragraph.width) && double(answer.width) < paragraph.width)
    answer.width = std::nextafter(answer.width, INFINITY);
  answer.height = float(paragraph.height);
  answer.baseline = paragraph.baselines.empty() ? -1.0f : float(paragraph.baselines.front());
  return answer;
}

LoramMetrics measure_cached(FontSet& fonts, TextAnswers& answers, const Spec& spec,
                            double width) {
  const std::string key = answer_key(spec);
  const std::uint64_t bits = width_token(width);
  // A narrower or wider width gives the same lines only where nothing but
  // the breaks depends on the width.
  const bool ranged = width > 0 && spec.line_clamp == 0 && !spec.balance && spec.align != 3 &&
                      spec.text_indent >= 0;
  if (auto hit = answers.metrics(key, bits, ranged ? std::optional(width) : std::nullopt,
                                 spec.hyphens == 2))
    return *hit;
  const LoramMetrics answer = measure_spec(fonts, spec, width);
  answers.offer(key, bits, answer, std::nullopt);
  return answer;
}

}  // namespace platform::text
