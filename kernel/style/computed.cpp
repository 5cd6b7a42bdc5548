#include "kernel/style/computed.h"

#include <mutex>
#include <string>

#include "base/fault.h"
#include "base/split.h"
#include "kernel/style/keywords.h"
#include "kernel/style/numtext.h"

namespace kernel::style {

namespace {

std::uint32_t hex32(std::string_view s) {
  std::uint32_t v = 0;
  for (char c : s) {
    v <<= 4;
    if (c >= '0' && c <= '9')
      v |= static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      v |= static_cast<std::uint32_t>(c - 'a' + 10);
    else
      base::internal_fault("style default colour");
  }
  return v;
}

double number(std::string_view s) {
  auto v = decimal_value(s);
  base::check(v.has_value(), "style default number");
  return *v;
}

StyleLength length_literal(std::string_view s) {
  if (s == "auto") return {};
  if (s.ends_with("px"))
    return StyleLength::px(static_cast<float>(number(s.substr(0, s.size() - 2))));
  if (s.ends_with("%"))
    return StyleLength::percent(static_cast<float>(number(s.substr(0, s.size() - 1))));
  base::internal_fault("style default length");
}

Color color_literal(std::vector<std::string_view>& parts, std::size_t at) {
  if (parts[at] == "rgba") return Color::from_rgba(hex32(parts[at + 1]));
  if (parts[at] == "role") return Color::role(static_cast<std::uint8_t>(number(parts[at + 1])));
  base::internal_fault("style default colour");
}

// The default of one property, from its typed literal in the schema.
Field default_field(PropertyId id) {
  std::string_view lit = kPropertyDefault[id];
  auto parts = base::split_fields(lit, ':');
  std::string_view type = parts[0];
  if (type == "opaque") {
    switch (kPropertyKinds[id]) {
      case ValueKind::Marker:
        return MarkerRef{};
      case ValueKind::DashArray:
        return DashArray{};
      case ValueKind::AspectRatio:
        return AspectRatio{};
      case ValueKind::BoxShadow:
        return BoxShadowList{};
      case ValueKind::TextShadow:
        return TextShadow{};
      case ValueKind::Transform:
        return TransformList{};
      case ValueKind::CornerShape:
        return CornerShapeValue{};
      case ValueKind::FontVariations:
        return FontVariations{};
      case ValueKind::FontFeatures:
        return FontFeatures{};
      case ValueKind::SymbolPalette:
        return SymbolPalette{};
      case ValueKind::SafeAreaProperties:
        return SafeAreaProperties{};
      case ValueKind::AspectFit:
        return AspectFit{};
      case ValueKind::LiftShape:
        return LiftShape{};
      case ValueKind::TextDecorationThickness:
        return DecorationThickness{};
      default:
        return Unset{};
    }
  }
  if (type == "len") return length_literal(parts[1]);
  if (type == "f") return static_cast<float>(number(parts[1]));
  if (type == "u") return static_cast<std::uint32_t>(number(parts[1]));
  if (type == "i") return static_cast<std::int32_t>(number(parts[1]));
  if (type == "kw") {
    std::string word(parts[1]);
    for (auto& c : word)
      if (c == '_') c = ' ';
    auto e = property_keyword_enum(id);
    base::check(e.has_value(), "style default keyword");
    auto v = keyword_value(*e, word);
    base::check(v.has_value(), "style default keyword");
    return Keyword{*v};
  }
  if (type == "color") return color_literal(parts, 1);
  if (type == "ocolor") {
    OptionalColor oc;
    if (parts[1] == "absent") {
      oc.absent_word = kPropertyDefault[id].substr(lit.rfind(':') + 1);
    } else {
      oc.color = color_literal(parts, 1);
      oc.absent_word = kPropertyDefault[id].substr(lit.rfind(':') + 1);
    }
    return oc;
  }
  if (type == "vec") {
    auto xy = base::split_fields(parts[1], ',');
    return Vec2{static_cast<float>(number(xy[0])), static_cast<float>(number(xy[1]))};
  }
  if (type == "zindex") return ZIndex{};
  if (type == "lh") return LineHeight{};
  if (type == "paint") {
    Paint p;
    if (parts[1] == "currentcolor")
      p.tag = Paint::CurrentColor;
    else if (parts[1] == "rgba") {
      p.tag = Paint::Colour;
      p.color = Color::from_rgba(hex32(parts[2]));
    }
    return p;
  }
  if (type == "pair") {
    auto xy = base::split_fields(parts[1], ',');
    return LengthPair{length_literal(xy[0]), length_literal(xy[1]), nullptr};
  }
  if (type == "paintorder") return PaintOrderValue{};
  if (type == "axis") return Axis{};
  base::internal_fault("style default literal");
}

struct Defaults {
  StyleBlock blocks[4];
};

const Defaults& defaults() {
  static const Defaults* d = [] {
    auto* out = new Defaults();
    for (int b = 0; b < 4; ++b)
      out->blocks[b].fields.resize(kBlockFieldCount[b]);
    for (PropertyId id = 0; id < kPropertyCount; ++id)
      out->blocks[kPropertyBlock[id]].fields[kPropertySlot[id]] = default_field(id);
    return out;
  }();
  return *d;
}

StyleBlock& make_mut(std::shared_ptr<StyleBlock>& slot, BlockId id) {
  if (!slot) {
    slot = std::make_shared<StyleBlock>(default_block(id));
  } else if (slot.use_count() > 1) {
    // Plain fields copy; calculation handles gain a reference; the visual and
    // extended references of a core block stay shared.
    slot = std::make_shared<StyleBlock>(*slot);
  }
  return *slot;
}

}  // namespace

const StyleBlock& default_block(BlockId id) {
  return defaults().blocks[static_cast<int>(id)];
}

StyleBlock& make_mut_core_style(std::shared_ptr<StyleBlock>& slot) {
  return make_mut(slot, BlockId::Core);
}
StyleBlock& make_mut_visual_style(std::shared_ptr<StyleBlock>& slot) {
  return make_mut(slot, BlockId::Visual);
}
StyleBlock& make_mut_extended_style(std::shared_ptr<StyleBlock>& slot) {
  return make_mut(slot, BlockId::Extended);
}

const Field& read_field(const ComputedStyle& style, PropertyId property) {
  auto block = static_cast<BlockId>(kPropertyBlock[property]);
  std::uint16_t slot = kPropertySlot[property];
  switch (block) {
    case BlockId::Core:
      return (style.core ? *style.core : default_block(block)).fields[slot];
    case BlockId::Visual:
      return (style.core && style.core->visual ? *style.core->visual : default_block(block))
          .fields[slot];
    case BlockId::Extended:
      return (style.core && style.core->extended ? *style.core->extended : default_block(block))
          .fields[slot];
    case BlockId::Animations:
      return style.animations ? *style.animations : default_block(block).fields[slot];
  }
  base::internal_fault("style block");
}

Field& write_field(ComputedStyle& style, PropertyId property) {
  auto block = static_cast<BlockId>(kPropertyBlock[property]);
  std::uint16_t slot = kPropertySlot[property];
  if (block == BlockId::Animations) {
    if (!style.animations || style.animations.use_count() > 1)
      style.animations = std::make_shared<Field>(read_field(style, property));
    return *style.animations;
  }
  StyleBlock& core = make_mut_core_style(style.core);
  if (block == BlockId::Core) return core.fields[slot];
  if (block == BlockId::Visual) return make_mut_visual_style(core.visual).fields[slot];
  return make_mut_extended_style(core.extended).fields[slot];
}

}  // namespace kernel::style
