#pragma once
// Lexical pieces the motion syntaxes share: the strict decimal-number test,
// splitting at top-level separators, trimming, and the parse error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace motion {

// An optional sign; digits with an optional fraction, or a fraction alone;
// an optional exponent. Nothing else.
bool is_decimal_number(std::string_view text);
// The strict grammar, then the shared decimal reader; finite results only.
std::optional<double> read_number(std::string_view text);

// Splits at every separator outside parentheses; the separator ' ' stands
// for any white space. Empty pieces remain; there is always one piece.
std::vector<std::string_view> split_top_level(std::string_view text, char separator);
std::string_view trim(std::string_view text);

struct MotionParseError {
  enum class Kind : std::uint8_t { NotAnEasing, BadEasingFunction };
  Kind kind;
  std::string text;
  std::string function;  // BadEasingFunction: the function's name
  friend bool operator==(const MotionParseError&, const MotionParseError&) = default;
};

}  // namespace motion
