#include "kernel/svg/style.h"

#include <string_view>

#include "base/fault.h"
#include "kernel/arena/style_copy.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/keywords.h"
#include "kernel/style/parser.h"
#include "kernel/style/value.h"

namespace kernel::svg {
namespace {

constexpr std::string_view kInherited[] = {
    "direction", "caret_color", "font_size", "font_weight", "font_style", "font_family", "text_align", "line_height",
    "letter_spacing", "font_variant_numeric", "text_color", "white_space", "overflow_wrap", "interpolate_size", "fill",
    "stroke", "stroke_width", "stroke_linecap", "stroke_linejoin", "stroke_miterlimit", "stroke_dasharray",
    "stroke_dashoffset", "fill_opacity", "stroke_opacity", "fill_rule", "visibility", "paint_order", "clip_rule",
    "text_anchor", "dominant_baseline", "pointer_events", "marker_start", "marker_mid", "marker_end",
    "color_interpolation_filters", "text_transform", "accent_color", "text_shadow", "text_stroke_width",
    "text_stroke_color", "symbol_rendering", "symbol_palette", "cursor", "text_indent", "hyphens", "widows", "orphans",
    "dynamic_range_limit", "color_scheme", "text_box_edge", "text_wrap_style", "mode", "font_stretch",
    "font_variation_settings", "font_optical_sizing", "font_smoothing", "font_variant_ligatures",
    "font_feature_settings", "image_rendering", "list_style_type", "text_underline_offset",
};

int lighter(int w) {
  if (w < 100) return w;
  if (w < 550) return 100;
  if (w < 750) return 400;
  return 700;
}
int bolder(int w) {
  if (w < 350) return 400;
  if (w < 550) return 700;
  if (w <= 900) return 900;
  return w;
}

}  // namespace

const kernel::style::PropertySet& svg_inherited_properties() {
  static const kernel::style::PropertySet set = [] {
    kernel::style::PropertySet s;
    for (std::string_view name : kInherited) {
      const auto id = kernel::style::property_by_name(name);
      if (!id) base::internal_fault("the style table has the SVG inherited properties");
      s.set(*id);
    }
    return s;
  }();
  return set;
}

kernel::style::StyleRecord derive_svg_style(const kernel::style::StyleRecord& node_style,
                                            const arena::AttributeList& attributes,
                                            const kernel::style::StyleRecord& parent) {
  kernel::style::StyleRecord out = node_style;
  kernel::style::PropertySet inherit;
  const auto& all = svg_inherited_properties();
  for (int w = 0; w < 6; ++w) inherit.words[w] = all.words[w] & ~node_style.declared.words[w];
  arena::copy_set_properties(out, parent, inherit);
  if (const auto* rel = attributes.find(kernel::attributes::key::svgRelativeFontWeight)) {
    const auto text = rel->as_text();
    if (text && (*text == "lighter" || *text == "bolder")) {
      const auto v = kernel::style::computed_property_value(parent.style, kernel::style::prop::font_weight);
      const int w = static_cast<int>(v.number);
      arena::override_property_number(out, kernel::style::prop::font_weight,
                                      static_cast<float>(*text == "lighter" ? lighter(w) : bolder(w)));
    }
  }
  return out;
}

std::string_view keyword_of(const style::StyleRecord& s, style::PropertyId p) {
  return style::computed_property_value(s.style, p).keyword;
}

std::uint8_t keyword_byte(const style::StyleRecord& s, style::PropertyId p) {
  return style::parse_keyword(p, keyword_of(s, p));
}

float number_of(const style::StyleRecord& s, style::PropertyId p) {
  return static_cast<float>(style::computed_property_value(s.style, p).number);
}

}  // namespace kernel::svg
