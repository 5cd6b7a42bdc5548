#pragma once
// The style code's one door to the shared number text: reading a decimal
// number and writing the shortest text that reads back as the same float.
// Every style grammar reads and writes numbers through these three calls.

#include <optional>
#include <string>
#include <string_view>

namespace kernel::style {

// One ASCII decimal number and nothing else (sign, digits, optional fraction,
// optional exponent), correctly rounded to a double. Overflow gives infinity,
// underflow zero; callers test finiteness themselves.
std::optional<double> decimal_value(std::string_view text);

// The fewest digits that read back as the same value, never an exponent;
// "inf", "-inf", "NaN" for the values that are not finite.
void append_f64(std::string& out, double v);
void append_f32(std::string& out, float v);

}  // namespace kernel::style
