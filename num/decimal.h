#pragma once
// Reading decimal number text into correctly rounded floats. The one number
// reader of the runtime: JSON, style text, the built-in library and the rest
// all read numbers through it.
//
// Accepted syntax, the whole text and nothing else (no blanks):
//   [+-] ( digits [. digits] | . digits ) [ (e|E) [+-] digits ]
//   [+-] inf | infinity | nan        (any case)
// with at least one digit in the significand ("1." and ".5" are numbers).
// The result is the nearest float, ties to the even significand, with
// gradual underflow; values past the largest finite float are infinite.

#include <cstdint>
#include <expected>
#include <string_view>

namespace num {

// The constants of a target float format.
struct FloatFormat {
  int zero_magnitude;      // decimal magnitude at or below which the result is zero
  int infinite_magnitude;  // decimal magnitude above which it is infinite
  std::uint64_t sign_bit;
  std::uint64_t infinity_bits;
  std::uint64_t nan_bits;
  std::uint64_t fast_significand_max;  // 2^53 or 2^24
  int fast_power_max;                  // 22 or 10
  int significand_bits;                // stored bits: 52 or 23
  int min_exponent;                    // of the lowest significand bit
  int max_exponent;
};

inline constexpr FloatFormat kDoubleFormat{-324,
                                           309,
                                           0x8000000000000000ull,
                                           0x7FF0000000000000ull,
                                           0x7FF8000000000000ull,
                                           std::uint64_t{1} << 53,
                                           22,
                                           52,
                                           -1074,
                                           971};
inline constexpr FloatFormat kSingleFormat{
    -46, 39, 0x80000000u, 0x7F800000u, 0x7FC00000u, std::uint64_t{1} << 24, 10, 23, -149, 104};

enum class DecimalError : std::uint8_t { EmptyText, InvalidText };

// The float's bits in the given format, or why the text is not a number.
std::expected<std::uint64_t, DecimalError> parse_decimal(std::string_view text,
                                                         const FloatFormat& format);

std::expected<double, DecimalError> parse_f64(std::string_view text);
std::expected<float, DecimalError> parse_f32(std::string_view text);

}  // namespace num
