#include "kernel/chrome/key_encodings.h"

#include <bit>
#include <variant>

#include "kernel/style/named_colors.h"
#include "kernel/style/profiled.h"
#include "kernel/style/readers.h"
#include "kernel/style/schema.gen.h"
#include "kernel/style/wide.h"

namespace kernel::chrome {

namespace prop = kernel::style::prop;

namespace {

template <class T>
void raw(std::string& buf, T v) {
  static_assert(std::endian::native == std::endian::little, "the style key is little-endian");
  buf.append(reinterpret_cast<const char*>(&v), sizeof v);
}
void byte(std::string& buf, std::uint8_t b) { buf.push_back(static_cast<char>(b)); }
void f32(std::string& buf, double v) { raw(buf, static_cast<float>(v)); }

void transparent(std::string& buf) {
  byte(buf, 0);
  raw(buf, std::uint32_t{0});
}

}  // namespace

void write_text_bin(std::string& buf, std::string_view text) {
  raw(buf, static_cast<std::uint32_t>(text.size()));
  buf.append(text);
}

void write_color_bin(std::string& buf, const style::Color& c) {
  using style::ColorKind;
  switch (c.kind) {
    case ColorKind::Rgba:
      byte(buf, 0);
      raw(buf, c.rgba);
      return;
    case ColorKind::LightDark:
      byte(buf, 1);
      raw(buf, c.rgba);
      raw(buf, c.dark);
      return;
    case ColorKind::Role:
      byte(buf, 2);
      byte(buf, static_cast<std::uint8_t>(c.index));
      return;
    case ColorKind::Named:
      // The counted reference keeps the entry while its text is copied.
      if (auto e = style::named_color_entry(c.index)) {
        byte(buf, 3);
        write_text_bin(buf, e->text);
        return;
      }
      break;
    case ColorKind::Wide:
      if (auto e = style::wide_color_entry(c.index)) {
        byte(buf, 4);
        write_text_bin(buf, e->text);
        return;
      }
      break;
    case ColorKind::LinearRgb:
      byte(buf, 5);
      for (std::int16_t v : c.linear) raw(buf, v);
      byte(buf, c.alpha);
      return;
    case ColorKind::Profiled:
      if (auto e = style::profiled_color_entry(c.index)) {
        byte(buf, 6);
        write_text_bin(buf, e->text);
        return;
      }
      break;
    default:
      break;
  }
  transparent(buf);
}

void write_optional_color_bin(std::string& buf, const std::optional<style::Color>& c) {
  if (!c) {
    byte(buf, 0);
    return;
  }
  byte(buf, 1);
  write_color_bin(buf, *c);
}

void write_line_height_bin(std::string& buf, const style::LineHeight& h) {
  byte(buf, static_cast<std::uint8_t>(h.tag));
  if (h.tag == style::LineHeight::Multiplier)
    f32(buf, h.value64);
  else if (h.tag == style::LineHeight::Px)
    raw(buf, h.value);
}

void write_z_index_bin(std::string& buf, std::uint8_t kind, std::int32_t value) {
  byte(buf, kind);
  if (kind == 1) raw(buf, value);
}

void write_f32_bin(std::string& buf, float v) { raw(buf, v); }
void write_f32_pair_bin(std::string& buf, float a, float b) {
  raw(buf, a);
  raw(buf, b);
}

void write_easing_bin(std::string& buf, const motion::Timing& t) {
  if (const auto* s = std::get_if<motion::Spring>(&t)) {
    byte(buf, 7);
    f32(buf, s->stiffness);
    f32(buf, s->damping);
    f32(buf, s->mass);
    return;
  }
  const motion::Easing& e = std::get<motion::Easing>(t);
  switch (e.kind) {
    case motion::EasingKind::Linear:
    case motion::EasingKind::Ease:
    case motion::EasingKind::EaseIn:
    case motion::EasingKind::EaseOut:
    case motion::EasingKind::EaseInOut:
      byte(buf, static_cast<std::uint8_t>(e.kind));
      return;
    case motion::EasingKind::CubicBezier:
      byte(buf, 5);
      for (double v : {e.x1, e.y1, e.x2, e.y2}) f32(buf, v);
      return;
    case motion::EasingKind::Steps:
      byte(buf, 6);
      raw(buf, e.steps);
      byte(buf, static_cast<std::uint8_t>(e.position));
      return;
    case motion::EasingKind::LinearStops:
      byte(buf, 8);
      // Only the low 8 bits of a longer count; every stop is written.
      byte(buf, static_cast<std::uint8_t>(e.stops.size()));
      for (const motion::LinearStop& s : e.stops) {
        f32(buf, s.input);
        f32(buf, s.output);
      }
      return;
  }
}

std::uint8_t transition_key_code(std::uint8_t property) {
  if (property == motion::kAllProperties) return 0;
  return static_cast<std::uint8_t>(property + 1);
}

void write_transitions_bin(std::string& buf, const motion::TransitionList& list) {
  byte(buf, static_cast<std::uint8_t>(list.size()));
  for (const motion::TransitionSpec& t : list) {
    byte(buf, transition_key_code(t.property));
    f32(buf, t.duration);
    f32(buf, t.delay);
    write_easing_bin(buf, t.timing);
  }
}

void write_grid_property_bin(std::string& buf, const style::ComputedStyle& s, style::PropertyId p) {
  // read_field answers from the shared default blocks when the style has
  // none of its own.
  const style::Field& f = style::read_field(s, p);
  if (p == prop::grid_auto_flow || p == prop::justify_items) {
    const auto* k = std::get_if<style::Keyword>(&f);
    byte(buf, k ? k->value : 0);
    return;
  }
  std::string_view text;
  if (const auto* e = std::get_if<style::ExternalValue>(&f)) text = e->text;
  bool placement = p == prop::grid_column || p == prop::grid_row;
  if (text.empty()) text = placement ? "auto" : "none";
  write_text_bin(buf, text);
}

}  // namespace kernel::chrome
