#include "platform/text/measure.h"

#include <cmath>
#include <memory>

#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/fault.h"

namespace platform::text {

namespace {

constexpr double kScale = 1024.0;  // HarfBuzz positions in 1/1024 point

struct HbFont {
  hb_font_t* font;
  explicit HbFont(const Font& f) : font(hb_font_create(f.face.hb())) {
    const int scale = int(std::lround(f.size * kScale));
    hb_font_set_scale(font, scale, scale);
    if (!f.variations.empty()) {
      std::vector<hb_variation_t> vars;
      for (const auto& [tag, value] : f.variations) vars.push_back({tag, value});
      hb_font_set_variations(font, vars.data(), unsigned(vars.size()));
    }
  }
  HbFont(const HbFont&) = delete;
  HbFont& operator=(const HbFont&) = delete;
  ~HbFont() { hb_font_destroy(font); }
};

struct HbBuffer {
  hb_buffer_t* buffer = hb_buffer_create();
  HbBuffer() = default;
  HbBuffer(const HbBuffer&) = delete;
  HbBuffer& operator=(const HbBuffer&) = delete;
  ~HbBuffer() { hb_buffer_destroy(buffer); }
};

bool is_hanging_space(char16_t c) {
  return c == u' ' || c == u'\t' || c == 0x3000 || c == u'\n' || c == u'\r' || c == 0x2028 ||
         c == 0x2029;
}

}  // namespace

LineMetrics line_metrics(const Font& font) {
  HbFont hb(font);
  hb_font_extents_t extents{};
  hb_font_get_h_extents(hb.font, &extents);
  return {extents.ascender / kScale, -extents.descender / kScale, extents.line_gap / kScale};
}

std::vector<float> advances(const Font& font, std::u16string_view text) {
  std::vector<float> out(text.size(), 0.0f);
  if (text.empty()) return out;
  HbFont hb(font);
  HbBuffer buffer;
  hb_buffer_add_utf16(buffer.buffer, reinterpret_cast<const std::uint16_t*>(text.data()),
                      int(text.size()), 0, int(text.size()));
  hb_buffer_set_direction(buffer.buffer, HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buffer.buffer);
  std::vector<hb_feature_t> features;
  for (const auto& f : font.features) {
    hb_feature_t feature{};
    if (f.tag.size() != 4) continue;
    feature.tag = HB_TAG(f.tag[0], f.tag[1], f.tag[2], f.tag[3]);
    feature.value = f.value;
    feature.start = HB_FEATURE_GLOBAL_START;
    feature.end = HB_FEATURE_GLOBAL_END;
    features.push_back(feature);
  }
  hb_shape(hb.font, buffer.buffer, features.data(), unsigned(features.size()));
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.buffer, &count);
  for (unsigned i = 0; i < count; ++i) {
    base::check(info[i].cluster < out.size(), "a shaped cluster lies outside its text");
    out[info[i].cluster] += float(pos[i].x_advance / kScale);
  }
  return out;
}

MeasuredParagraph measure_paragraph(const Font& font, std::u16string_view text, double width) {
  const LineMetrics metrics = line_metrics(font);
  MeasuredParagraph result;
  result.baseline = metrics.ascent;
  const auto adv = advances(font, text);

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
    result.lines.push_back(line);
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
  if (line.start < text.size() || result.lines.empty()) finish(text.size());

  double widest = 0;
  for (const auto& l : result.lines) widest = std::max(widest, l.width);
  result.width = std::ceil(widest * 64.0) / 64.0;
  result.height = metrics.height() * double(result.lines.size());
  return result;
}

}  // namespace platform::text
