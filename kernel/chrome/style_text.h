#pragma once
// Style values written as canonical CSS text, for the style interning key
// (roles resolved) and for the JSON reports of the view tree (roles kept).
// The same value always gives the same text; empty lists collapse to a
// keyword. Single-precision numbers are written with the shortest digits of
// the 32-bit float; "widened" numbers with those of the float widened to 64
// bits (0.1f is 0.10000000149011612).

#include <optional>
#include <string>
#include <vector>

#include "kernel/style/computed.h"

namespace kernel::chrome {

struct BackdropFilterItem {
  std::uint32_t kind = 0;  // 0 blur, anything else saturate
  float amount = 0;
};

std::string text_shadow_css(const style::TextShadow& shadow, bool resolve_roles);
std::string box_shadow_css(const style::BoxShadowList& list, bool resolve_roles);
std::string paint_css(const style::Paint& paint, bool resolve_roles);
std::string color_list_css(const std::vector<style::Color>& colors, bool resolve_roles);
std::string number_list_css(const std::vector<float>& numbers);
std::string paint_order_css(const style::PaintOrderValue& order);
std::string font_variations_css(const style::FontVariations& v);
std::string font_features_css(const style::FontFeatures& f);
std::string aspect_ratio_css(const style::AspectRatio& a);
std::string backdrop_filter_css(const std::vector<BackdropFilterItem>& items);
std::string transform_list_css(const style::TransformList& list);
std::string origin_css(const style::LengthPair& origin);
std::string svg_mask_css(const style::MarkerRef& mask);
std::string corner_shape_css(const style::CornerShapeValue& shape);
std::string rotate_axis_css(const style::Axis& axis);
std::string decoration_thickness_css(const style::DecorationThickness& t);
std::string lift_shape_css(const style::LiftShape& shape);
std::string object_position_css(const style::LengthPair& position);
std::string safe_area_properties_css(const style::SafeAreaProperties& list);
std::string safe_area_aspect_fit_css(const style::AspectFit& fit);

// The writer of a property whose value has one of the forms above, applied
// to a computed style; none for any other property.
std::optional<std::string> property_css(const style::ComputedStyle& style, style::PropertyId p,
                                        bool resolve_roles);

}  // namespace kernel::chrome
