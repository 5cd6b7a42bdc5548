#include "kernel/arena/style_copy.h"

#include <bit>

#include "num/float_text.h"

namespace kernel::arena {

namespace prop = kernel::style::prop;
using style::BlockId;
using style::PropertySet;

namespace {

PropertySet group_of(BlockId block) {
  PropertySet s;
  for (unsigned p = 0; p < style::kPropertyCount; ++p) {
    auto b = static_cast<BlockId>(style::kPropertyBlock[p]);
    // The animation list belongs with the core group.
    if (b == block || (block == BlockId::Core && b == BlockId::Animations))
      s.set(static_cast<style::PropertyId>(p));
  }
  return s;
}

bool meets(const PropertySet& a, const PropertySet& b) {
  for (int i = 0; i < 6; ++i)
    if (a.words[i] & b.words[i]) return true;
  return false;
}
bool empty(const PropertySet& s) {
  for (std::uint64_t w : s.words)
    if (w) return false;
  return true;
}

template <typename F>
void for_each_in(const PropertySet& set, const PropertySet& group, F&& f) {
  for (unsigned w = 0; w < 6; ++w)
    for (std::uint64_t bits = set.words[w] & group.words[w]; bits; bits &= bits - 1)
      f(static_cast<style::PropertyId>(w * 64 + static_cast<unsigned>(std::countr_zero(bits))));
}

bool links_side_block(const style::ComputedStyle& s, BlockId block) {
  const style::StyleBlock& core = s.core ? *s.core : style::default_block(BlockId::Core);
  return block == BlockId::Visual ? core.visual != nullptr : core.extended != nullptr;
}

bool field_equal(const style::Field& a, const style::Field& b) {
  return a == b;  // each value type compares its numbers by IEEE equality
}

}  // namespace

const PropertySet& core_group() {
  static const PropertySet s = group_of(BlockId::Core);
  return s;
}
const PropertySet& extended_group() {
  static const PropertySet s = group_of(BlockId::Extended);
  return s;
}
const PropertySet& visual_group() {
  static const PropertySet s = group_of(BlockId::Visual);
  return s;
}

void replace_declarations_in_set(style::StyleRecord& target, const style::DeclarationList& source,
                                 const PropertySet& set) {
  std::erase_if(target.declarations,
                [&](const style::Declaration& d) { return set.has(d.property); });
  for (const style::Declaration& d : source)
    if (set.has(d.property)) style::set_declaration(target.declarations, d.property, d.value);
}

void copy_set_properties(style::StyleRecord& target, const style::StyleRecord& source,
                         const PropertySet& set) {
  if (empty(set)) return;
  for (BlockId side : {BlockId::Extended, BlockId::Visual}) {
    const PropertySet& group = side == BlockId::Extended ? extended_group() : visual_group();
    if (!meets(set, group)) continue;
    // Both on the shared default: nothing to copy, and no block to make.
    if (!links_side_block(target.style, side) && !links_side_block(source.style, side)) continue;
    for_each_in(set, group, [&](style::PropertyId p) {
      style::write_field(target.style, p) = style::read_field(source.style, p);
    });
  }
  for_each_in(set, core_group(), [&](style::PropertyId p) {
    if (p == prop::animation) {
      target.style.animations = source.style.animations;  // shared; absent stays absent
      return;
    }
    style::write_field(target.style, p) = style::read_field(source.style, p);
  });
  replace_declarations_in_set(target, source.declarations, set);
  for (int i = 0; i < 6; ++i) target.declared.words[i] |= set.words[i];
}

bool override_property_number(style::StyleRecord& target, style::PropertyId property, float value) {
  style::StyleInput input = style::StyleInput::number(static_cast<double>(value));
  if (style::property_value_kind(property) == style::ValueKind::LineHeight) {
    std::string text;
    num::fmt_f64_shortest(text, static_cast<double>(value));
    input = style::StyleInput::text(text + "px");
  }
  style::StyleRecord fresh;
  if (!style::parse_style_value(fresh, property, input)) return false;
  if (target.declared.has(property) &&
      computed_value_equal(style::computed_property_value(target.style, property),
                           style::computed_property_value(fresh.style, property)))
    return false;
  std::optional<style::Declaration> kept;
  for (const style::Declaration& d : target.declarations)
    if (d.property == property) kept = d;
  PropertySet one;
  one.set(property);
  copy_set_properties(target, fresh, one);
  style::set_declaration(target.declarations, property,
                         kept ? kept->value : style::DeclaredValue{});
  return true;
}

bool computed_value_equal(const style::StyleValue& a, const style::StyleValue& b) {
  using Tag = style::StyleValue::Tag;
  if (a.tag != b.tag) return false;
  switch (a.tag) {
    case Tag::LineHeight:
      return a.line_height == b.line_height;
    case Tag::Length:
      return a.length == b.length;
    case Tag::Number:
      return a.number == b.number;
    case Tag::Color:
      return a.color == b.color;
    case Tag::Vec2:
      return a.vec2 == b.vec2;
    case Tag::Keyword:
      return a.keyword == b.keyword;
    case Tag::Ref:
      if (!a.ref || !b.ref) return a.ref == b.ref;
      return field_equal(*a.ref, *b.ref);
  }
  return false;
}

}  // namespace kernel::arena
