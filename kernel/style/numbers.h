#pragma once
// Strict number readers for style text, and the number properties.

#include <expected>
#include <optional>
#include <string_view>

#include "kernel/style/value.h"

namespace kernel::style {

// Sign, then digits or digits.digits or .digits, then an optional exponent;
// nothing else, no white space. Infinite results fail.
std::optional<double> parse_style_number(std::string_view text);
// An optional px suffix (any case); without it the number must be zero.
std::optional<float> parse_px_number(std::string_view text);

// The 32-bit value of a Number-kind property, with its bounds and message.
std::expected<float, StyleError> read_number_property(const StyleInput& input, PropertyId property);

}  // namespace kernel::style
