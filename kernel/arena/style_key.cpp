#include "kernel/arena/style_key.h"

#include <bit>
#include <cstring>

#include "base/fault.h"
#include "kernel/chrome/style_text.h"

namespace kernel::arena {

namespace prop = kernel::style::prop;

namespace {

template <typename T>
void raw(std::string& key, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  key.append(b, sizeof(T));
}

}  // namespace

void append_key_text(std::string& key, std::string_view text) {
  raw(key, static_cast<std::uint32_t>(text.size()));
  key.append(text);
}

void append_length_key(std::string& key, const style::StyleLength& l) {
  raw(key, static_cast<std::uint8_t>(l.tag));
  raw(key, l.b0);
  raw(key, l.b1);
  raw(key, l.b2);
  raw(key, std::bit_cast<std::uint32_t>(l.value));
  raw(key, std::bit_cast<std::uint32_t>(l.value2));
  if (l.tag == style::LengthTag::Calc) {
    // Interned: equal calculations are one record with one number.
    if (l.calc && l.calc->key)
      append_key_text(key, *l.calc->key);
    else
      raw(key, std::uint8_t{0xFF});
  }
}

void append_color_key(std::string& key, const style::Color& c) {
  raw(key, static_cast<std::uint8_t>(c.kind));
  switch (c.kind) {
    case style::ColorKind::Rgba:
      raw(key, c.rgba);
      break;
    case style::ColorKind::LightDark:
      raw(key, c.rgba);
      raw(key, c.dark);
      break;
    case style::ColorKind::LinearRgb:
      for (std::int16_t v : c.linear) raw(key, v);
      raw(key, c.alpha);
      break;
    default:
      raw(key, c.index);
      break;
  }
}

void append_optional_color_key(std::string& key, const style::OptionalColor& c) {
  if (c.color.is_none()) {
    raw(key, std::uint8_t{0});
    return;
  }
  raw(key, std::uint8_t{1});
  append_color_key(key, c.color);
}

void append_optional_int_key(std::string& key, const style::ZIndex& z) {
  raw(key, static_cast<std::uint8_t>(z.present ? 1 : 0));
  if (z.present) raw(key, z.value);
}

void write_property_key_bytes(const style::ComputedStyle& s, style::PropertyId p, std::string& key) {
  base::check(p < style::kPropertyCount, "style key of a property past the table");
  auto block = static_cast<style::BlockId>(style::kPropertyBlock[p]);
  base::check(block == style::BlockId::Extended || block == style::BlockId::Visual,
              "style key of a core property");
  append_field_key_bytes(s, p, key);
}

void append_field_key_bytes(const style::ComputedStyle& s, style::PropertyId p, std::string& key) {
  base::check(p < style::kPropertyCount, "style key of a property past the table");
  if (p == prop::anchor_top || p == prop::anchor_bottom) {
    const style::Field& f = style::read_field(s, p);
    std::uint32_t v = 0;
    if (const auto* u = std::get_if<std::uint32_t>(&f)) v = *u;
    if (const auto* k = std::get_if<style::Keyword>(&f)) v = k->value;
    static constexpr std::string_view kWords[3] = {"anchor(top)", "anchor(center)", "anchor(bottom)"};
    append_key_text(key, v < 3 ? kWords[v] : std::string_view{});
    return;
  }
  // Values whose canonical form is their CSS text.
  if (auto css = chrome::property_css(s, p, true)) {
    append_key_text(key, *css);
    return;
  }
  const style::Field& f = style::read_field(s, p);
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, style::StyleLength>) {
          append_length_key(key, v);
        } else if constexpr (std::is_same_v<V, float>) {
          raw(key, std::bit_cast<std::uint32_t>(v));
        } else if constexpr (std::is_same_v<V, std::uint32_t> || std::is_same_v<V, std::int32_t>) {
          raw(key, v);
        } else if constexpr (std::is_same_v<V, style::Keyword>) {
          raw(key, v.value);
        } else if constexpr (std::is_same_v<V, style::Color>) {
          append_color_key(key, v);
        } else if constexpr (std::is_same_v<V, style::OptionalColor>) {
          append_optional_color_key(key, v);
        } else if constexpr (std::is_same_v<V, style::Vec2>) {
          raw(key, std::bit_cast<std::uint32_t>(v.x));
          raw(key, std::bit_cast<std::uint32_t>(v.y));
        } else if constexpr (std::is_same_v<V, style::ZIndex>) {
          append_optional_int_key(key, v);
        } else if constexpr (std::is_same_v<V, style::ExternalValue>) {
          // Lists read by another grammar (transitions, animations, grids):
          // their canonical text as read.
          append_key_text(key, v.text);
        } else if constexpr (std::is_same_v<V, style::Unset>) {
          raw(key, std::uint8_t{0});
        } else if constexpr (std::is_same_v<V, style::LineHeight>) {
          raw(key, static_cast<std::uint32_t>(v.tag));
          raw(key, std::bit_cast<std::uint32_t>(v.value));
          raw(key, std::bit_cast<std::uint64_t>(v.value64));
        } else if constexpr (std::is_same_v<V, style::MarkerRef>) {
          append_key_text(key, v.none ? std::string("none") : "url(#" + v.id + ")");
        } else {
          base::internal_fault("style key of a value without a key form");
        }
      },
      f);
}

}  // namespace kernel::arena
