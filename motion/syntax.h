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

// The kernel's value errors that the motion syntaxes raise, in their order.
enum class MotionValueError : std::uint8_t {
  TooMany, TooManyKeyframes, TooManyValues, Repeated, NonFinite, NegativeDuration, NegativeCount,
  OffsetOutOfRange, Unordered, ValueShape, Easing, HalfShadow, DarkWithoutLight, AxesDiffer, Endless,
  TooManyPathCommands, TooManyPolygonPoints, InvalidClip, InvalidVisibility, TooManyTransformFunctions, Unlinked,
};

struct MotionParseError {
  enum class Kind : std::uint8_t {
    Message, NotATime, UnknownProperty, NotAnEasing, BadEasingFunction, SpringNotAllowed, Invalid, InvalidTransition,
  };
  Kind kind;
  std::string text;      // the message, or the text the error names
  std::string function;  // BadEasingFunction: the function's name; Invalid: what was not finite
  MotionValueError value_error = MotionValueError::TooMany;  // Invalid
  std::uint8_t detail = 0;  // Invalid(Easing): the EasingError code
  friend bool operator==(const MotionParseError&, const MotionParseError&) = default;
};

}  // namespace motion
