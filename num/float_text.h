#pragma once
// Writing floats and unsigned integers as text.
//
// Floats are written with their shortest decimal digits: the fewest digits
// that read back as the same float (round to nearest, ties to even), the one
// nearest the float's value among them, and the larger of two equally near.
// Two layouts exist:
//   plain  never an exponent: 0.001, 123.45, 100000000000000000000
//   debug  "1.0" for whole numbers, exponent form ("1e16", "1.5e-7")
//          outside 1e-4 <= |x| < 1e16
// NaN is "NaN" whatever its sign, the infinities "inf" and "-inf".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace num {

// The shortest digits d1..dn of a finite nonzero float, with the point
// position: the value is 0.d1..dn * 10^point. n is 1..17, d1 and dn nonzero.
struct ShortestDigits {
  char digits[20];  // ASCII, not terminated
  int count = 0;
  int point = 0;
  std::string_view view() const { return {digits, static_cast<std::size_t>(count)}; }
};

// `bits` is the float's bit pattern, `significand_bits` 52 (double) or 23
// (single). The sign is ignored. The float must be finite and nonzero.
ShortestDigits shortest_digits(std::uint64_t bits, int significand_bits);
ShortestDigits shortest_digits(double x);
ShortestDigits shortest_digits(float x);

// Room that every plain or debug text fits in (the smallest subnormal double
// in the plain layout is the longest: "-0." then 323 zeros then 17 digits).
inline constexpr std::size_t kFloatTextMax = 352;

// Plain layout into `buf` (at least kFloatTextMax bytes); gives the length.
std::size_t write_float_plain(std::uint64_t bits, int significand_bits, char* buf);

// Plain layout appended to `out`.
void fmt_f64_shortest(std::string& out, double x);
void fmt_f32_shortest(std::string& out, float x);
// Debug layout appended to `out`.
void fmt_f64_debug(std::string& out, double x);

// Convenience forms giving a new text.
std::string f64_plain(double x);
std::string f32_plain(float x);
std::string f64_debug(double x);

// The decimal digits of `v`, written right-aligned into `scratch`; the result
// views the digits inside it ("0" for zero, at most 20 digits).
std::string_view format_u64_digits(std::uint64_t v, char (&scratch)[20]);
void append_u64(std::string& out, std::uint64_t v);

// Lays out digits in the two layouts; shared with the script-language writer.
// `digits` are d1..dn with the value 0.d1..dn * 10^point.
void append_plain_layout(std::string& out, std::string_view digits, int point);
void append_exponent_layout(std::string& out, std::string_view digits, int point);

}  // namespace num
