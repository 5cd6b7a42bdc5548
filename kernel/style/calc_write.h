#pragma once
// Writes calculation trees back as style text that the calculation grammar
// reads back to the same tree.

#include <string>

#include "kernel/style/calc.h"

namespace kernel::style {

// A complete value: references as themselves, min()/max()/clamp() as
// themselves, everything else inside calc().
void write_calc_css(const CalcNode& node, std::string& out);
// A length: a finite leaf that is not -0 bare (12px), anything else as above.
void write_calc_length(const CalcNode& node, std::string& out);
// The form used inside an expression: sums and products in parentheses.
void write_calc_body(const CalcNode& node, std::string& out);
void write_calc_leaf(double value, CalcUnit unit, std::string& out);
void write_env_reference(std::uint8_t kind, std::uint8_t index, std::uint8_t index2,
                         std::string& out);

}  // namespace kernel::style
