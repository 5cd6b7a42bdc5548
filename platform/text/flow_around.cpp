#include "platform/text/flow_around.h"

#include <algorithm>
#include <cmath>

#include <unicode/unistr.h>

#include "platform/text/breaking.h"
#include "platform/text/shaping_extras.h"
#include "textflow/flow.h"
#include "textflow/shape.h"
#include "textflow/walker.h"

namespace platform::text {

namespace {

float number(const std::map<std::string, TextFlowShape::Property>& p, const char* key) {
  const auto it = p.find(key);
  if (it == p.end()) return 0;
  if (const double* d = std::get_if<double>(&it->second)) return float(*d);
  return 0;
}

std::vector<std::pair<float, float>> pairs_of(const std::map<std::string, TextFlowShape::Property>& p,
                                              const char* key) {
  std::vector<std::pair<float, float>> out;
  const auto it = p.find(key);
  if (it == p.end()) return out;
  if (const auto* list = std::get_if<std::vector<std::vector<double>>>(&it->second))
    for (const auto& entry : *list)
      if (entry.size() == 2) out.emplace_back(float(entry[0]), float(entry[1]));
  return out;
}

textflow::ExclusionShape exclusion(const TextFlowShape& s) {
  using textflow::ExclusionShape;
  switch (s.kind) {
    case 0: return ExclusionShape{ExclusionShape::Circle{s.x, s.y, s.a}};
    case 1: return ExclusionShape{ExclusionShape::Ellipse{s.x, s.y, s.a, s.b}};
    case 2: return ExclusionShape{ExclusionShape::RoundRect{s.x, s.y, s.a, s.b, s.radius}};
    case 4: {
      std::vector<textflow::SpanRow> rows;
      for (const auto& [l, r] : s.pairs) rows.push_back({l, r});
      return textflow::make_spans(s.x, s.y, s.a, std::move(rows));
    }
    default: {
      std::vector<textflow::Point> points;
      for (const auto& [px, py] : s.pairs) points.push_back({px, py});
      return textflow::make_polygon(s.kind == 5 ? textflow::FillRule::EvenOdd : textflow::FillRule::NonZero,
                                    std::move(points));
    }
  }
}

bool collapsible(char16_t c, int white_space) {
  if (c == 0x0A) return white_space != 3;
  return c == 0x20 || c == 0x09 || c == 0x0D || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Widths for the walker: byte offsets of the UTF-8 text mapped to UTF-16.
struct Measure {
  const Typesetter* ts;
  std::vector<std::size_t> unit_of_byte;  // size: bytes + 1
};

float measure(void* context, std::uint64_t start, std::uint64_t end) {
  const auto* m = static_cast<const Measure*>(context);
  const std::size_t a = m->unit_of_byte[std::min<std::size_t>(start, m->unit_of_byte.size() - 1)];
  const std::size_t b = m->unit_of_byte[std::min<std::size_t>(end, m->unit_of_byte.size() - 1)];
  if (b <= a) return 0;
  return float(m->ts->width(a, b - a));
}

}  // namespace

std::optional<TextFlowShape> TextFlowShape::from_properties(const std::map<std::string, Property>& p) {
  const auto it = p.find("kind");
  if (it == p.end()) return std::nullopt;
  const std::string* kind = std::get_if<std::string>(&it->second);
  if (kind == nullptr) return std::nullopt;
  TextFlowShape s;
  if (*kind == "Circle") {
    s = {0, number(p, "cx"), number(p, "cy"), number(p, "r"), 0, 0, {}};
  } else if (*kind == "Ellipse") {
    s = {1, number(p, "cx"), number(p, "cy"), number(p, "rx"), number(p, "ry"), 0, {}};
  } else if (*kind == "RoundRect") {
    s = {2, number(p, "x"), number(p, "y"), number(p, "width"), number(p, "height"), number(p, "radius"), {}};
  } else if (*kind == "Polygon" || *kind == "Spans") {
    const bool polygon = *kind == "Polygon";
    std::uint32_t k = 4;
    if (polygon) {
      const auto rule = p.find("fill_rule");
      const auto* text = rule == p.end() ? nullptr : std::get_if<std::string>(&rule->second);
      k = text != nullptr && *text == "evenodd" ? 5 : 3;
    }
    s = {k, number(p, "x"), number(p, "y"), number(p, "row_height"), 0, 0,
         pairs_of(p, polygon ? "points" : "rows")};
  } else {
    return std::nullopt;
  }
  return s;
}

TextFlowShape TextFlowShape::offset(float dx, float dy) const {
  TextFlowShape out = *this;
  if (kind == 3 || kind == 5) {
    for (auto& [px, py] : out.pairs) {
      px += dx;
      py += dy;
    }
  } else {
    out.x += dx;
    out.y += dy;
  }
  return out;
}

std::u16string collapse_for_flow(std::u16string_view text, int white_space) {
  std::u16string out(text);
  if (white_space == 1 || white_space == 4) return out;
  bool in_run = false;
  for (auto& c : out) {
    if (collapsible(c, white_space)) {
      c = in_run ? u'\u200B' : u' ';
      in_run = true;
    } else {
      in_run = false;
    }
  }
  return out;
}

Paragraph flow_paragraph(FontSet& fonts, const std::shared_ptr<const ShapedText>& shape,
                         const std::vector<TextFlowShape>& shapes, double width) {
  const Spec& spec = shape->spec;
  auto plain = [&] {
    Paragraph p = layout(fonts, shape, width);
    p.flow_incomplete = true;
    return p;
  };
  // The text with collapsed white space keeps its length and attributes.
  AttributedText text = shape->attributed;
  text.text = collapse_for_flow(text.text, spec.white_space);
  const Typesetter ts(text);
  std::string utf8;
  icu::UnicodeString(false, text.text.data(), int32_t(text.size())).toUTF8String(utf8);
  Measure m{&ts, std::vector<std::size_t>(utf8.size() + 1, text.size())};
  {
    std::size_t byte = 0;
    for (std::size_t unit = 0; unit < text.size(); ++unit) {
      const char16_t c = text.text[unit];
      if (c >= 0xDC00 && c <= 0xDFFF) continue;  // the pair's lead counted it
      const std::size_t n = c < 0x80 ? 1 : c < 0x800 ? 2 : (c >= 0xD800 && c <= 0xDBFF) ? 4 : 3;
      for (std::size_t k = 0; k < n && byte + k < utf8.size(); ++k) m.unit_of_byte[byte + k] = unit;
      byte += n;
    }
  }
  const double hyphen = text.styles.empty() ? 0 : [&] {
    AttributedText h;
    h.append(u"-", text.style_at(0));
    return make_line(h, 0, 1).width;
  }();
  auto walk = textflow::prepare_walk(
      utf8, textflow::walk_options(float(hyphen), std::uint8_t(spec.white_space), std::uint8_t(spec.overflow_wrap)),
      {}, &m, measure);
  if (!walk) return plain();
  // Every flowed line gets the strut's line box.
  const Run* strut = spec.strut ? &*spec.strut : spec.runs.empty() ? nullptr : &spec.runs.front();
  TextLineBox box;
  if (strut != nullptr) {
    box = font_line_box(fonts.font(strut->size, strut->weight, strut->family, strut->italic,
                                   std::uint32_t(strut->numeric), std::uint32_t(strut->ligatures),
                                   strut->stretch, strut->features, strut->variations),
                        strut->line_height, 1);
  }
  const double line_height = box.above + box.below;
  std::vector<textflow::ExclusionShape> exclusions;
  for (const auto& s : shapes) exclusions.push_back(exclusion(s));
  textflow::FlowParams params{float(width), float(line_height), 0,
                              std::uint32_t(std::max(spec.line_clamp, 0)), spec.direction == 1};
  std::vector<textflow::LineFragment> fragments;
  const auto outcome = textflow::flow_lines(*walk, exclusions, params, fragments);
  if (!(line_height > 0) || (fragments.empty() && text.size() > 0)) return plain();

  std::vector<Line> lines;
  std::vector<double> origins, baselines, bottoms;
  double widest = 0;
  for (std::size_t i = 0; i < fragments.size(); ++i) {
    const auto& f = fragments[i];
    const std::size_t a = m.unit_of_byte[std::min<std::size_t>(f.start, utf8.size())];
    const std::size_t b = m.unit_of_byte[std::min<std::size_t>(f.end, utf8.size())];
    Line line = b > a ? line_for_range(text, a, b - a) : make_line(text, a, 0);
    if (i + 1 == fragments.size() && spec.line_clamp > 0 && f.end < utf8.size()) {
      TextStyle token = text.clamp_style ? *text.clamp_style : text.style_at(0);
      token.truncation = true;
      if (auto cut = truncate_line(text, line, f.width, token)) line = std::move(*cut);
    }
    const double f_align = spec.align == 1 ? 0.5 : spec.align == 2 ? 1.0 : 0.0;
    const double t = std::max(line.trailing_whitespace - hanging_trailing_width(line, text, spec.white_space,
                                                                                 f.width, LineInsets{}),
                              0.0);
    double e = 0;
    const bool rtl = spec.direction == 1;
    if (f_align > 0 || rtl) {
      // Placed within the band the fragment was given.
      const double slot = f.width;
      const double p1 = line.pen_offset_for_flush(1.0, slot);
      if (p1 - t >= 0)
        e = (rtl ? t : 0) + line.pen_offset_for_flush(f_align, slot) - f_align * t;
      else if (rtl)
        e = p1;
    }
    origins.push_back(e + f.x);
    baselines.push_back(box.baseline + f.y);
    bottoms.push_back(line_height + f.y);
    widest = std::max(widest, e + f.x + line.width);
    lines.push_back(std::move(line));
  }
  double height = outcome.height;
  Paragraph p(std::move(lines), std::move(baselines), std::move(origins), line_height,
              std::ceil(widest * 64) / 64, height, std::move(bottoms), shape);
  trim_text_box(fonts, spec, p.lines.size(), p.baselines, p.line_bottoms, p.height,
                fragments.empty() ? 0 : fragments.front().y);
  p.flow_incomplete = !outcome.complete && spec.line_clamp == 0;
  return p;
}

}  // namespace platform::text
