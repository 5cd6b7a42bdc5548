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

namespace {

int component_count(std::uint8_t id) {
  switch (id) {
    case 1:
      return 2;
    case 22:
    case 26:
      return 3;
    case 3: case 4: case 5: case 6: case 11: case 12: case 13: case 14: case 15: case 16:
    case 24: case 25: case 27: case 29: case 30: case 31: case 32:
      return 1;
    default:
      return 4;
  }
}
bool is_colour_id(std::uint8_t id) {
  return (id >= 7 && id <= 10) || (id >= 17 && id <= 21) || id == 23;
}

void clip_length(std::string& buf, const motion::ClipLength& l) {
  f32(buf, l.px);
  f32(buf, l.percent);
}
void clip_radius(std::string& buf, const motion::ClipRadius& r) {
  if (r.tag == 1) {
    byte(buf, 0);
  } else if (r.tag == 2) {
    byte(buf, 1);
  } else {
    byte(buf, 2);
    clip_length(buf, r.length);
  }
}

void path_command(std::string& buf, const motion::PathCommand& c) {
  byte(buf, static_cast<std::uint8_t>(c.letter));
  auto numbers = [&](int n) {
    for (int i = 0; i < n; ++i) f32(buf, c.args[static_cast<std::size_t>(i)]);
  };
  switch (c.letter) {
    case 'M':
    case 'L':
    case 'T':
      numbers(2);
      break;
    case 'H':
    case 'V':
      numbers(1);
      break;
    case 'Q':
    case 'S':
      numbers(4);
      break;
    case 'C':
      numbers(6);
      break;
    case 'A':
      numbers(3);
      // A NaN flag is not 0, so it is written 1.
      byte(buf, c.args[3] != 0 ? 1 : 0);
      byte(buf, c.args[4] != 0 ? 1 : 0);
      f32(buf, c.args[5]);
      f32(buf, c.args[6]);
      break;
    default:
      break;
  }
}

void shaped_value(std::string& buf, const motion::ShapedValue& v) {
  if (const auto* list = std::get_if<motion::TransformList>(&v)) {
    byte(buf, 32);
    byte(buf, static_cast<std::uint8_t>(list->size()));
    for (const motion::TransformFn& fn : *list) {
      byte(buf, static_cast<std::uint8_t>(fn.kind));
      int n = 0;
      switch (fn.kind) {
        case motion::TransformKind::Matrix:
          n = 6;
          break;
        case motion::TransformKind::Translate:
        case motion::TransformKind::Scale:
        case motion::TransformKind::Skew:
          n = 2;
          break;
        default:
          n = 1;
          break;
      }
      for (int i = 0; i < n; ++i) f32(buf, fn.v[static_cast<std::size_t>(i)]);
    }
    return;
  }
  const motion::ClipValue& c = std::get<motion::ClipValue>(v);
  byte(buf, 31);
  byte(buf, static_cast<std::uint8_t>(c.kind));
  switch (c.kind) {
    case motion::ClipKind::None:
      break;
    case motion::ClipKind::Path:
      byte(buf, c.fill_rule);
      raw(buf, static_cast<std::uint16_t>(c.path.size()));
      for (const motion::PathCommand& cmd : c.path) path_command(buf, cmd);
      break;
    case motion::ClipKind::Polygon:
      byte(buf, c.fill_rule);
      raw(buf, static_cast<std::uint16_t>(c.points.size()));
      for (const auto& p : c.points) {
        clip_length(buf, p[0]);
        clip_length(buf, p[1]);
      }
      break;
    case motion::ClipKind::Inset:
      for (const auto* list : {&c.insets, &c.radii_x, &c.radii_y})
        for (const motion::ClipLength& l : *list) clip_length(buf, l);
      break;
    case motion::ClipKind::Circle:
      clip_length(buf, c.cx);
      clip_length(buf, c.cy);
      clip_radius(buf, c.rx);
      break;
    case motion::ClipKind::Ellipse:
      clip_length(buf, c.cx);
      clip_length(buf, c.cy);
      clip_radius(buf, c.rx);
      clip_radius(buf, c.ry);
      break;
  }
}

}  // namespace

void write_animations_bin(std::string& buf, const motion::AnimationList& list) {
  byte(buf, static_cast<std::uint8_t>(list.size()));
  for (const motion::AnimationSpec& a : list) {
    write_text_bin(buf, a.name);
    f32(buf, a.duration);
    f32(buf, a.delay);
    write_easing_bin(buf, a.easing);
    f32(buf, a.iteration_count);
    byte(buf, static_cast<std::uint8_t>(a.direction));
    byte(buf, static_cast<std::uint8_t>(a.fill_mode));
    byte(buf, a.paused ? 1 : 0);
    static const motion::KeyframeList kNone;
    const motion::KeyframeList& frames = a.keyframes ? *a.keyframes : kNone;
    byte(buf, static_cast<std::uint8_t>(frames.frames.size()));
    for (const motion::Keyframe& k : frames.frames) {
      f32(buf, k.offset);
      if (k.easing) {
        byte(buf, 1);
        write_easing_bin(buf, *k.easing);
      } else {
        byte(buf, 0);
      }
      byte(buf, static_cast<std::uint8_t>(k.values.size() + k.shapes.size()));
      for (const auto& [property, value] : k.values) {
        auto id = static_cast<std::uint8_t>(property);
        byte(buf, id);
        for (int i = 0; i < component_count(id); ++i) f32(buf, value.ch[static_cast<std::size_t>(i)]);
        if (!is_colour_id(id)) continue;
        const motion::MotionValue* extension = nullptr;
        for (const auto& [p, v] : k.alternate_values)
          if (p == property) {
            extension = &v;
            break;
          }
        if (!extension) {
          byte(buf, 0);
          continue;
        }
        byte(buf, 1);
        for (double c : extension->ch) f32(buf, c);
      }
      for (const auto& [property, shape] : k.shapes) shaped_value(buf, shape);
    }
  }
}

}  // namespace kernel::chrome
