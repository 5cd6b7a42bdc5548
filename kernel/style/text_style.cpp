#include "kernel/style/text_style.h"

#include <array>
#include <cmath>

#include "base/fault.h"
#include "kernel/style/numbers.h"
#include "kernel/style/parser.h"
#include "kernel/style/text_util.h"

namespace kernel::style {

namespace {

std::atomic<std::uint8_t> g_design_variant{0};

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && ieq(s.substr(0, prefix.size()), prefix);
}

}  // namespace

DesignVariant design_variant() {
  return static_cast<DesignVariant>(g_design_variant.load(std::memory_order_acquire));
}

void set_design_variant(DesignVariant v) {
  g_design_variant.store(static_cast<std::uint8_t>(v), std::memory_order_seq_cst);
}

std::optional<TextStyle> parse_text_style_keyword(std::string_view text) {
  std::string_view t = trim_blanks(text);
  if (starts_with_ci(t, "-loram-")) {
    std::string_view rest = t.substr(7);
    for (std::size_t i = 0; i < kTextStyleCount; ++i)
      if (ieq(rest, kTextStyles[i].name)) return static_cast<TextStyle>(i);
    // A hyphen before the last character: title-1 for title1.
    std::size_t hyphen = rest.find('-');
    for (std::size_t i = 0; i < kTextStyleCount; ++i) {
      std::string_view name = kTextStyles[i].name;
      if (rest.size() != name.size() + 1 || hyphen != name.size() - 1) continue;
      if (ieq(rest.substr(0, hyphen), name.substr(0, name.size() - 1)) &&
          rest.back() == name.back())
        return static_cast<TextStyle>(i);
    }
    return std::nullopt;
  }
  for (std::size_t i = 0; i < kTextStyleCount; ++i)
    if (!kTextStyles[i].apple_alias.empty() && ieq(t, kTextStyles[i].apple_alias))
      return static_cast<TextStyle>(i);
  return std::nullopt;
}

float interpolate_text_size(const float (&ladder)[13], float x) {
  const float(&axis)[13] = kTextStyles[5].size_ladder;  // the body row
  if (x < 13) return x * ladder[0] / 13;
  if (x > 53) return x * ladder[12] / 53;
  std::size_t i = 0;
  while (i < 13 && !(x <= axis[i]))
    ++i;
  if (i >= 13) return ladder[12];  // NaN body size
  if (x == axis[i]) return ladder[i];
  return ladder[i - 1] + (x - axis[i - 1]) / (axis[i] - axis[i - 1]) * (ladder[i] - ladder[i - 1]);
}

namespace {

struct TextStyleTable {
  std::array<StyleRecord, kTextStyleCount * 4> records;
};

const TextStyleTable& static_table() {
  static const TextStyleTable* table = [] {
    auto* t = new TextStyleTable();
    constexpr int kWeightOfVariant[4] = {0, 2, 3, 4};
    for (std::size_t row = 0; row < kTextStyleCount; ++row) {
      for (int k = 0; k < 4; ++k) {
        StyleRecord& r = t->records[row * 4 + static_cast<std::size_t>(k)];
        write_field(r.style, prop::font_weight) =
            Field(static_cast<std::uint32_t>(kTextStyles[row].weights[kWeightOfVariant[k]]));
        float m = kTextStyles[row].line_heights[k];
        LineHeight lh;
        if (m != 0) lh = LineHeight{LineHeight::Multiplier, m, m};
        write_field(r.style, prop::line_height) = Field(lh);
        r.declared.set(prop::font_weight);
        r.declared.set(prop::line_height);
      }
    }
    return t;
  }();
  return *table;
}

}  // namespace

const StyleRecord* text_style_record(TextStyle style) {
  if (style >= kTextStyleCount) return nullptr;
  // The adaptive table of the iOS design belongs to a document's arena; the
  // static variants serve here.
  std::size_t variant = design_variant() == DesignVariant::Mac ? 1 : 0;
  return &static_table().records[style * 4u + variant];
}

FontSizeSource own_font_size_declaration(const StyleRecord& record,
                                         std::optional<std::uint8_t> font_shorthand) {
  if (!record.declared.has(prop::font_size)) return {};
  const Declaration* found = nullptr;
  for (const auto& d : record.declarations)
    if (d.property == prop::font_size) {
      found = &d;
      break;
    }
  if (!found || found->value.tag != DeclaredValue::Relative) return {};
  const RelativeLength& r = found->value.relative;
  if (r.kind != RelativeLength::TextStyle) return {r.payload, 2};
  return {r.payload, font_shorthand.value_or(0)};
}

TextStyleSource text_style_source(const std::vector<StyleChainLink>& chain, PropertyId property) {
  if (property != prop::font_weight && property != prop::line_height) return {0, nullptr};
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const StyleChainLink& link = chain[i];
    FontSizeSource own = own_font_size_declaration(*link.record, link.font_shorthand);
    if (own.kind != 0) continue;
    const StyleRecord* styled = text_style_record(own.style);
    if (styled && styled->declared.has(property) && !link.record->second.has(property))
      return {i, styled};
  }
  return {chain.empty() ? 0 : chain.size() - 1, nullptr};
}

std::optional<NamedMetric> parse_named_metric(std::string_view text) {
  std::string_view t = trim_blanks(text);
  if (!starts_with_ci(t, "-loram-")) return std::nullopt;
  std::string_view rest = t.substr(7);
  if (ieq(rest, "hairline")) return NamedMetric{true, 0};
  for (std::size_t i = 0; i < std::size(kNamedMetrics); ++i)
    if (ieq(rest, kNamedMetrics[i].name)) return NamedMetric{false, static_cast<std::uint8_t>(i)};
  return std::nullopt;
}

std::optional<CappedTextStyle> parse_capped_text_style(std::string_view text) {
  std::string_view t = trim_blanks(text);
  if (!starts_with_ci(t, "min(") || t.back() != ')') return std::nullopt;
  std::string_view inside = t.substr(4, t.size() - 5);
  std::size_t comma = inside.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view a = trim_blanks(inside.substr(0, comma));
  std::string_view b = trim_blanks(inside.substr(comma + 1));
  auto sa = parse_text_style_keyword(a), sb = parse_text_style_keyword(b);
  if (sa.has_value() == sb.has_value()) return std::nullopt;
  std::string_view px_text = sa ? b : a;
  auto px = parse_px_number(px_text);
  if (!px || !std::isfinite(*px) || !(*px > 0)) return std::nullopt;
  return CappedTextStyle{sa ? *sa : *sb, *px};
}

}  // namespace kernel::style
