#pragma once
// Length and position text: one length (a calculation or a single term),
// position components and offsets, and object_position.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kernel/style/calc_parse.h"
#include "kernel/style/computed.h"

namespace kernel::style {

struct NotACalculation {};
using LengthCalcResult = std::variant<StyleLength, NotACalculation, CalcRefusal>;
LengthCalcResult parse_length_calc_text(std::string_view text);
std::optional<StyleLength> parse_length_percentage_text(std::string_view text);
std::optional<StyleLength> parse_position_component(std::string_view text);
std::optional<StyleLength> parse_position_offset(std::string_view keyword, std::string_view offset);
void write_style_length_css(const StyleLength& length, std::string& out);
std::optional<LengthPair> parse_position(std::string_view text);
std::optional<LengthPair> parse_object_position(std::string_view text);

// Rewrites a declaration's text without a node: em becomes px at font size
// 1, and var() or an env() fallback marks the text as waiting for a node.
struct Substituted {
  std::string text;
  bool needs_node = false;
};
std::optional<Substituted> substitute_calc_text(std::string_view text);

}  // namespace kernel::style
