#include "front/inline/flat_paint.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

namespace front::inline_text {

namespace {

using core::BatchValue;
using core::ValueMap;

constexpr std::array<std::string_view, 84> kNeutralKeys = {
    "width", "height", "min_width", "min_height", "max_width", "max_height", "padding_top",
    "padding_right", "padding_bottom", "padding_left", "margin_top", "margin_right",
    "margin_bottom", "margin_left", "flex_direction", "flex_wrap", "justify_content",
    "align_items", "align_self", "align_content", "flex_grow", "flex_shrink", "flex_basis", "top",
    "right", "bottom", "left", "row_gap", "column_gap", "aspect_ratio", "box_sizing",
    "grid_auto_flow", "grid_template_columns", "grid_template_rows", "grid_column", "grid_row",
    "justify_items", "direction", "font_size", "font_weight", "font_style", "font_stretch",
    "font_variation_settings", "font_family", "line_height", "letter_spacing",
    "font_variant_numeric", "font_variant_ligatures", "font_feature_settings", "line_clamp",
    "white_space", "text_wrap_style", "font_smoothing", "field_sizing", "overflow_wrap",
    "border_style_top", "border_style_right", "border_style_bottom", "border_style_left",
    "text_transform", "text_color", "text_shadow", "text_stroke_width", "text_stroke_color",
    "text_align", "text_overflow", "text_decoration_line", "text_decoration_style",
    "text_decoration_color", "text_decoration_thickness", "text_underline_offset",
    "interpolate_size", "border_radius_top_left", "border_radius_top_right",
    "border_radius_bottom_right", "border_radius_bottom_left", "color_scheme", "written",
    "scroll_snap_align", "scroll_snap_stop", "scroll_margin_top", "scroll_margin_right",
    "scroll_margin_bottom", "scroll_margin_left"};

constexpr std::array<std::string_view, 4> kRadiusKeys = {
    "border_radius_top_left", "border_radius_top_right", "border_radius_bottom_right",
    "border_radius_bottom_left"};

constexpr std::array<std::string_view, 5> kBorderWidthKeys = {
    "border_width", "border_width_top", "border_width_right", "border_width_bottom",
    "border_width_left"};

constexpr std::array<std::string_view, 4> kBorderColorKeys = {
    "border_color_top", "border_color_right", "border_color_bottom", "border_color_left"};

bool one_of(std::string_view key, std::span<const std::string_view> keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The text of a value: a string, or the name of a profile.
std::optional<std::string> text_of(const BatchValue& v) { return v.string_value(); }

bool four_numbers(const BatchValue& v) {
  auto list = v.array();
  return list && list->size() == 4 &&
         std::all_of(list->begin(), list->end(), [](const BatchValue& e) { return e.number(); });
}

bool is_pair_list(const BatchValue& v) {
  auto list = v.array();
  return list && list->size() == 2 && four_numbers((*list)[0]) && four_numbers((*list)[1]);
}

bool shadows_admitted(const BatchValue& v) {
  auto list = v.array();
  if (!list) return false;
  for (const BatchValue& shadow : *list) {
    auto m = shadow.object();
    if (!m || m->contains("i")) return false;
    auto c = m->find("c");
    if (!c || !(four_numbers(*c) || is_pair_list(*c))) return false;
  }
  return true;
}

bool key_admitted(std::string_view key, const BatchValue& value) {
  if (key.starts_with("border_radius_")) return value.number() != nullptr;
  if (is_paint_neutral_key(key)) return true;
  if (key == "position_type") {
    auto t = text_of(value);
    return t && (*t == "static" || *t == "relative" || *t == "absolute");
  }
  if (key == "box_shadow") return shadows_admitted(value);
  if (key == "background_color") return four_numbers(value) || is_pair_list(value);
  if (one_of(key, kBorderWidthKeys)) return value.number() && *value.number() == 0;
  if (one_of(key, kBorderColorKeys)) return true;
  if (key == "display") return text_of(value) != std::optional<std::string>("none");
  if (key == "overflow_x" || key == "overflow_y") {
    auto t = text_of(value);
    return !(t && (*t == "auto" || *t == "scroll" || *t == "hidden"));
  }
  if (key == "touch_action") {
    auto t = text_of(value);
    return !t || *t == "auto";
  }
  return false;
}

bool clips_axis(const ValueMap& style, std::string_view key) {
  auto v = style.find(key);
  if (!v) return false;
  auto t = text_of(*v);
  return t && *t != "visible";
}

}  // namespace

bool is_paint_neutral_key(std::string_view key) { return one_of(key, kNeutralKeys); }

std::shared_ptr<const FillColor> FlatPaint::fill(
    const std::optional<std::vector<double>>& components) {
  if (!components || components->size() < 4) return nullptr;
  const auto& c = *components;
  if (!(c[3] > 0)) return nullptr;
  return std::make_shared<const FillColor>(
      FillColor{c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0});
}

std::optional<FlatPaint> FlatPaint::from_style(const ValueMap& style,
                                               const FlatColorResolver& resolve) {
  for (const auto& [key, value] : style)
    if (!key_admitted(key, value)) return std::nullopt;

  FlatPaint paint;
  if (auto bg = style.find("background_color")) {
    paint.light = resolve(*bg, false);
    paint.dark = resolve(*bg, true);
  }
  if (auto shadows = style.find("box_shadow"); shadows && !shadows->array()->empty()) {
    paint.shadow = *shadows;
    for (const BatchValue& s : *shadows->array()) {
      const BatchValue& c = *s.object()->find("c");
      if (resolve(c, false) != resolve(c, true)) {
        paint.shadow_paired = true;
        break;
      }
    }
  }
  const bool backgrounds_differ = paint.light != paint.dark;
  if (paint.shadow_paired || backgrounds_differ) {
    if (auto scheme = style.find("color_scheme")) {
      auto t = text_of(*scheme);
      if (t && (*t == "light" || *t == "dark")) return std::nullopt;
    }
  }
  paint.light_fill = fill(paint.light);
  paint.dark_fill = backgrounds_differ ? fill(paint.dark) : paint.light_fill;
  for (std::size_t i = 0; i < kRadiusKeys.size(); ++i) {
    auto v = style.find(kRadiusKeys[i]);
    const double r = v && v->number() ? *v->number() : 0;
    paint.radii[i] = r > 0 ? r : 0;
  }
  if (auto d = style.find("display")) paint.hidden = text_of(*d) == std::optional<std::string>("none");
  if (auto p = style.find("position_type")) {
    auto t = text_of(*p);
    paint.positioned = t && (*t == "relative" || *t == "absolute");
  }
  paint.clips = clips_axis(style, "overflow_x") || clips_axis(style, "overflow_y");
  return paint;
}

bool FlatPaint::operator==(const FlatPaint& other) const {
  const bool shadows_equal = shadow.has_value() == other.shadow.has_value() &&
                             (!shadow || shadow->is_equal(*other.shadow));
  return light == other.light && dark == other.dark && radii == other.radii &&
         hidden == other.hidden && shadows_equal && positioned == other.positioned &&
         clips == other.clips;
}

}  // namespace front::inline_text
