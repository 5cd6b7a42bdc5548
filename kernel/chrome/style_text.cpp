#include "kernel/chrome/style_text.h"

#include <cmath>
#include <limits>

#include "kernel/style/calc_write.h"
#include "kernel/style/color_text.h"
#include "kernel/style/position.h"
#include "kernel/style/tokenizer.h"
#include "num/float_text.h"

namespace kernel::chrome {

namespace prop = kernel::style::prop;

namespace {

void f32(std::string& out, float v) {
  num::fmt_f32_shortest(out, v);
}
void wide(std::string& out, float v) {
  num::fmt_f64_shortest(out, static_cast<double>(v));
}
void color(std::string& out, const style::Color& c, bool resolve_roles) {
  style::write_color_css(out, c, !resolve_roles);
}
void color_or_current(std::string& out, const style::Color& c, bool resolve_roles) {
  if (c.is_none())
    out += "currentcolor";
  else
    color(out, c, resolve_roles);
}

// A four-byte tag between double quotes, most significant byte first; a byte
// of 128 or more is the character with that code, '"' and '\' escaped.
void quoted_tag(std::string& out, std::uint32_t tag) {
  out += '"';
  for (int shift = 24; shift >= 0; shift -= 8) {
    auto b = static_cast<unsigned char>((tag >> shift) & 0xff);
    if (b == '"' || b == '\\') out += '\\';
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  out += '"';
}

std::string corner_word(const style::CornerShapeValue::Corner& c) {
  if (c.kind == 1) return "-loram-continuous";
  if (c.k == 1) return "round";
  if (c.k == 2) return "squircle";
  if (c.k == 0) return "bevel";
  if (c.k == -1) return "scoop";
  if (c.k == std::numeric_limits<float>::infinity()) return "square";
  if (c.k == -std::numeric_limits<float>::infinity()) return "notch";
  std::string out = "superellipse(";
  f32(out, c.k);
  out += ')';
  return out;
}

void origin_axis(std::string& out, const style::StyleLength& l) {
  if (l.tag == style::LengthTag::Px) {
    wide(out, l.value);
    out += "px";
  } else if (l.tag == style::LengthTag::Percent) {
    wide(out, l.value);
    out += '%';
  } else {
    out += "0px";
  }
}

}  // namespace

std::string text_shadow_css(const style::TextShadow& s, bool resolve_roles) {
  if (s.none) return "none";
  std::string out;
  for (float v : {s.offset_x, s.offset_y, s.blur}) {
    f32(out, v);
    out += "px ";
  }
  color_or_current(out, s.color, resolve_roles);
  return out;
}

std::string box_shadow_css(const style::BoxShadowList& list, bool resolve_roles) {
  if (list.shadows.empty()) return "none";
  std::string out;
  for (std::size_t i = 0; i < list.shadows.size(); ++i) {
    const style::BoxShadow& s = list.shadows[i];
    if (i) out += ", ";
    if (s.inset) out += "inset ";
    for (float v : {s.offset_x, s.offset_y, s.blur, s.spread}) {
      f32(out, v);
      out += "px ";
    }
    color_or_current(out, s.color, resolve_roles);
  }
  return out;
}

std::string paint_css(const style::Paint& p, bool resolve_roles) {
  std::string out;
  switch (p.tag) {
    case style::Paint::None:
      return "none";
    case style::Paint::CurrentColor:
      return "currentcolor";
    case style::Paint::Colour:
      color(out, p.color, resolve_roles);
      return out;
    case style::Paint::Reference:
      break;
  }
  out = "url(#" + p.id + ")";
  switch (p.fallback) {
    case style::Paint::NoFallback:
      break;
    case style::Paint::FallbackNone:
      out += " none";
      break;
    case style::Paint::FallbackCurrent:
      out += " currentcolor";
      break;
    case style::Paint::FallbackColor:
      out += ' ';
      color(out, p.color, resolve_roles);
      break;
  }
  return out;
}

std::string color_list_css(const std::vector<style::Color>& colors, bool resolve_roles) {
  if (colors.empty()) return "none";
  std::string out;
  for (std::size_t i = 0; i < colors.size(); ++i) {
    if (i) out += ' ';
    color(out, colors[i], resolve_roles);
  }
  return out;
}

std::string number_list_css(const std::vector<float>& numbers) {
  if (numbers.empty()) return "none";
  std::string out;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i) out += ' ';
    wide(out, numbers[i]);
  }
  return out;
}

std::string paint_order_css(const style::PaintOrderValue& o) {
  if (o.layers[0] == 0 && o.layers[1] == 1 && o.layers[2] == 2) return "normal";
  static constexpr const char* kNames[3] = {"fill", "stroke", "markers"};
  std::string out;
  for (int i = 0; i < 3; ++i) {
    if (i) out += ' ';
    out += o.layers[i] < 3 ? kNames[o.layers[i]] : "fill";
  }
  return out;
}

std::string font_variations_css(const style::FontVariations& v) {
  if (v.axes.empty()) return "normal";
  std::string out;
  for (std::size_t i = 0; i < v.axes.size() && i < 8; ++i) {
    if (i) out += ", ";
    quoted_tag(out, v.axes[i].first);
    out += ' ';
    wide(out, v.axes[i].second);
  }
  return out;
}

std::string font_features_css(const style::FontFeatures& f) {
  if (f.features.empty()) return "normal";
  std::string out;
  for (std::size_t i = 0; i < f.features.size() && i < 16; ++i) {
    if (i) out += ", ";
    quoted_tag(out, f.features[i].first);
    if (f.features[i].second != 1) out += ' ' + std::to_string(f.features[i].second);
  }
  return out;
}

std::string aspect_ratio_css(const style::AspectRatio& a) {
  std::string out;
  if (a.automatic) out += "auto";
  if (a.given) {
    if (a.automatic) out += ' ';
    f32(out, a.width);
    out += " / ";
    f32(out, a.height);
  }
  return out;
}

std::string backdrop_filter_css(const std::vector<BackdropFilterItem>& items) {
  if (items.empty()) return "none";
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ' ';
    out += items[i].kind == 0 ? "blur(" : "saturate(";
    f32(out, items[i].amount);
    out += items[i].kind == 0 ? "px)" : ")";
  }
  return out;
}

std::string transform_list_css(const style::TransformList& list) {
  if (list.items.empty()) return "none";
  std::string out;
  auto n = [&out](float v) { wide(out, v); };
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    const style::TransformItem& t = list.items[i];
    if (i) out += ' ';
    switch (t.kind) {
      case style::TransformItem::Matrix: {
        out += "matrix(";
        const float v[6] = {t.a, t.b, t.c, t.d, t.e, t.f};
        for (int k = 0; k < 6; ++k) {
          if (k) out += ", ";
          n(v[k]);
        }
        out += ')';
        break;
      }
      case style::TransformItem::Translate:
        out += "translate(";
        n(t.a);
        out += "px, ";
        n(t.b);
        out += "px)";
        break;
      case style::TransformItem::Scale:
        out += "scale(";
        n(t.a);
        out += ", ";
        n(t.b);
        out += ')';
        break;
      case style::TransformItem::Rotate:
        if (t.b == 0 && t.c == 0) {
          out += "rotate(";
          n(t.a);
          out += "deg)";
        } else {
          out += "translate(";
          n(t.b);
          out += "px, ";
          n(t.c);
          out += "px) rotate(";
          n(t.a);
          out += "deg) translate(";
          n(-t.b);
          out += "px, ";
          n(-t.c);
          out += "px)";
        }
        break;
      case style::TransformItem::SkewX:
        out += "skewX(";
        n(t.a);
        out += "deg)";
        break;
      case style::TransformItem::SkewY:
        out += "skewY(";
        n(t.a);
        out += "deg)";
        break;
      default:
        out += "skew(";
        n(t.a);
        out += "deg, ";
        n(t.b);
        out += "deg)";
        break;
    }
  }
  return out;
}

std::string origin_css(const style::LengthPair& o) {
  std::string out;
  origin_axis(out, o.x);
  out += ' ';
  origin_axis(out, o.y);
  return out;
}

std::string svg_mask_css(const style::MarkerRef& mask) {
  return mask.none ? "none" : "url(#" + mask.id + ")";
}

std::string corner_shape_css(const style::CornerShapeValue& s) {
  const auto& c = s.corners;
  bool all_continuous = c[0].kind == 1 && c[1].kind == 1 && c[2].kind == 1 && c[3].kind == 1;
  bool all_same = c[0].kind == 0 && c[1].kind == 0 && c[2].kind == 0 && c[3].kind == 0 &&
                  c[0].k == c[1].k && c[1].k == c[2].k && c[2].k == c[3].k;
  if (all_continuous || all_same) return corner_word(c[0]);
  std::string out;
  for (int i = 0; i < 4; ++i) {
    if (i) out += ' ';
    out += corner_word(c[i]);
  }
  return out;
}

std::string rotate_axis_css(const style::Axis& a) {
  if (a.x == 1 && a.y == 0 && a.z == 0) return "x";
  if (a.x == 0 && a.y == 1 && a.z == 0) return "y";
  if (a.x == 0 && a.y == 0 && a.z == 1) return "z";
  std::string out;
  f32(out, a.x);
  out += ' ';
  f32(out, a.y);
  out += ' ';
  f32(out, a.z);
  return out;
}

std::string decoration_thickness_css(const style::DecorationThickness& t) {
  std::string out;
  switch (t.kind) {
    case style::DecorationThickness::Auto:
      return "auto";
    case style::DecorationThickness::FromFont:
      return "from-font";
    case style::DecorationThickness::Px:
      wide(out, t.value);
      out += "px";
      return out;
    default:
      wide(out, t.value);
      out += '%';
      return out;
  }
}

std::string lift_shape_css(const style::LiftShape&) {
  // The style holds no clip shape for a lift yet: only the node's own
  // outline, which is written "auto".
  return "auto";
}

std::string object_position_css(const style::LengthPair& p) {
  std::string out;
  if (p.deferred) {
    if (const auto* d = std::get_if<style::DeferredDeclaration>(&p.deferred->value))
      return d->text;
    style::write_calc_css(std::get<style::CalcNode>(p.deferred->value), out);
    return out;
  }
  style::write_style_length_css(p.x, out);
  out += ' ';
  style::write_style_length_css(p.y, out);
  return out;
}

std::string safe_area_properties_css(const style::SafeAreaProperties& list) {
  std::string out;
  if (!list.entries) return out;
  for (std::size_t i = 0; i < list.entries->size(); ++i) {
    const style::SafeAreaEntry& e = (*list.entries)[i];
    if (i) out += "; ";
    style::append_css_identifier(out, e.name ? *e.name : std::string());
    out += ": ";
    style::write_style_length_css(e.length, out);
  }
  return out;
}

std::string safe_area_aspect_fit_css(const style::AspectFit& fit) {
  if (fit.none) return "none";
  std::string out;
  f32(out, fit.width);
  out += " / ";
  f32(out, fit.height);
  return out;
}

std::optional<std::string> property_css(const style::ComputedStyle& s, style::PropertyId p,
                                        bool resolve_roles) {
  const style::Field& f = style::read_field(s, p);
  if (const auto* v = std::get_if<style::TextShadow>(&f)) return text_shadow_css(*v, resolve_roles);
  if (const auto* v = std::get_if<style::BoxShadowList>(&f)) return box_shadow_css(*v, resolve_roles);
  if (const auto* v = std::get_if<style::Paint>(&f)) return paint_css(*v, resolve_roles);
  if (const auto* v = std::get_if<style::SymbolPalette>(&f)) return color_list_css(v->colors, resolve_roles);
  if (const auto* v = std::get_if<style::DashArray>(&f)) return number_list_css(v->lengths);
  if (const auto* v = std::get_if<style::PaintOrderValue>(&f)) return paint_order_css(*v);
  if (const auto* v = std::get_if<style::FontVariations>(&f)) return font_variations_css(*v);
  if (const auto* v = std::get_if<style::FontFeatures>(&f)) return font_features_css(*v);
  if (const auto* v = std::get_if<style::AspectRatio>(&f)) return aspect_ratio_css(*v);
  if (const auto* v = std::get_if<style::TransformList>(&f)) return transform_list_css(*v);
  if (const auto* v = std::get_if<style::CornerShapeValue>(&f)) return corner_shape_css(*v);
  if (const auto* v = std::get_if<style::Axis>(&f)) return rotate_axis_css(*v);
  if (const auto* v = std::get_if<style::DecorationThickness>(&f)) return decoration_thickness_css(*v);
  if (const auto* v = std::get_if<style::LiftShape>(&f)) return lift_shape_css(*v);
  if (const auto* v = std::get_if<style::SafeAreaProperties>(&f)) return safe_area_properties_css(*v);
  if (const auto* v = std::get_if<style::AspectFit>(&f)) return safe_area_aspect_fit_css(*v);
  if (const auto* v = std::get_if<style::MarkerRef>(&f); v && p == prop::svg_mask) return svg_mask_css(*v);
  if (const auto* v = std::get_if<style::LengthPair>(&f)) {
    if (p == prop::object_position) return object_position_css(*v);
    return origin_css(*v);
  }
  return std::nullopt;
}

}  // namespace kernel::chrome
