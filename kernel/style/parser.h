#pragma once
// The one entry through which a declared value reaches a node's style, and
// the read-back of one computed property as a typed value.

#include <expected>
#include <string_view>
#include <variant>

#include "kernel/style/computed.h"
#include "kernel/style/value.h"

namespace kernel::style {

// Accepted (the value is in the record's computed style, its relative form
// in the declaration list, its bit in the declared set) or refused (the
// record is unchanged).
using ParseResult = std::expected<void, StyleError>;
ParseResult parse_style_value(StyleRecord& record, PropertyId property, const StyleInput& input);

// The length grammar of Length-kind properties.
std::expected<StyleLength, StyleError> parse_length_value(const StyleInput& input,
                                                          PropertyId property, bool admits_auto);

// Two 32-bit floats for scale, translate_velocity and the non-text inputs of
// the offset properties.
std::expected<Vec2, StyleError> parse_vec2_value(const StyleInput& input, PropertyId property);

// One property of a computed style, read back.
struct StyleValue {
  enum class Tag : std::uint8_t { LineHeight, Length, Number, Color, Vec2, Keyword, Ref };
  Tag tag = Tag::Number;
  LineHeight line_height;
  StyleLength length;
  double number = 0;
  Color color;
  Vec2 vec2;
  std::string_view keyword;    // static text
  const Field* ref = nullptr;  // compound values: the field itself
};
StyleValue computed_property_value(const ComputedStyle& style, PropertyId property);

// Writes a read-back value as style text ("12px", "row", "#ff0000ff", "calc(...)").
void write_style_value(const StyleValue& value, std::string& out);

}  // namespace kernel::style
