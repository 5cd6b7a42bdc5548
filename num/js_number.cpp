#include "num/js_number.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "num/bigint.h"
#include "num/decimal.h"
#include "num/float_text.h"

namespace num {

namespace {

// Shortest digit strings that need a tie decision have at least this many digits.
constexpr int kTieDigits = 16;

std::uint64_t digits_value(std::string_view digits) {
  std::uint64_t v = 0;
  for (char c : digits)
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  return v;
}

// Whether |x| = m * 2^e lies precisely halfway between a * 10^scale and
// (a + 1) * 10^scale, that is 2 * |x| * 10^-scale == 2a + 1.
bool exactly_halfway(double x, std::uint64_t a, int scale) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int e = -1074;
  if (biased != 0) {
    m |= std::uint64_t{1} << 52;
    e = biased - 1075;
  }
  BigUint lhs(m);
  BigUint rhs(2 * a + 1);
  const int twos = e + 1 - scale;
  const int fives = -scale;
  // 2a + 1 and the powers of five are odd: m must carry the missing twos.
  if (twos < 0 && (-twos >= 64 || std::countr_zero(m) < -twos)) return false;
  if (twos >= 0) {
    lhs.shl(static_cast<std::size_t>(twos));
  } else {
    rhs.shl(static_cast<std::size_t>(-twos));
  }
  if (fives >= 0) {
    lhs.mul_pow5(static_cast<std::uint32_t>(fives));
  } else {
    rhs.mul_pow5(static_cast<std::uint32_t>(-fives));
  }
  return lhs == rhs;
}

ShortestDigits from_value(std::uint64_t v, int count, int point) {
  ShortestDigits d;
  d.point = point;
  d.count = count;
  for (int i = count - 1; i >= 0; --i) {
    d.digits[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  while (d.count > 1 && d.digits[d.count - 1] == '0')
    --d.count;
  return d;
}

bool reads_back_as(const ShortestDigits& d, double x) {
  std::string text;
  append_exponent_layout(text, d.view(), d.point);
  auto bits = parse_decimal(text, kDoubleFormat);
  return bits && *bits == std::bit_cast<std::uint64_t>(x);
}

// The shortest digits break exact ties to the larger string; the script
// language wants the even one. Only long digit strings can meet a tie.
ShortestDigits correct_tie(const ShortestDigits& d, double x) {
  if (d.count < kTieDigits || (d.digits[d.count - 1] - '0') % 2 == 0) return d;
  const std::uint64_t a = digits_value(d.view());
  const int scale = d.point - d.count;
  // Lowered by one: the odd last digit never borrows.
  ShortestDigits lowered = from_value(a - 1, d.count, d.point);
  if (exactly_halfway(x, a - 1, scale) && reads_back_as(lowered, x)) return lowered;
  // Raised by one, unless the carry runs past the first digit.
  std::uint64_t limit = 1;
  for (int i = 0; i < d.count; ++i)
    limit *= 10;
  if (a + 1 < limit) {
    ShortestDigits raised = from_value(a + 1, d.count, d.point);
    if (exactly_halfway(x, a, scale) && reads_back_as(raised, x)) return raised;
  }
  return d;
}

}  // namespace

void push_js_number(std::string& out, double x) {
  if (std::isnan(x)) {
    out.append("NaN");
    return;
  }
  if (x == 0) {
    out.push_back('0');
    return;
  }
  if (std::isinf(x)) {
    out.append(x < 0 ? "-Infinity" : "Infinity");
    return;
  }
  const double ax = std::fabs(x);
  if (x < 0) out.push_back('-');
  ShortestDigits d = shortest_digits(ax);
  // Fewer than sixteen digits never meet a tie, and in 1e-6 <= |x| < 1e21
  // the layout is the plain one: the message template's double text.
  if (d.count >= kTieDigits) d = correct_tie(d, ax);
  if (d.point > -6 && d.point <= 21) {
    append_plain_layout(out, d.view(), d.point);
    return;
  }
  out.push_back(d.digits[0]);
  if (d.count > 1) {
    out.push_back('.');
    out.append(d.view().substr(1));
  }
  out.push_back('e');
  const int exp = d.point - 1;
  out.push_back(exp < 0 ? '-' : '+');
  append_u64(out, static_cast<std::uint64_t>(exp < 0 ? -exp : exp));
}

std::string js_number_text(double x) {
  std::string s;
  push_js_number(s, x);
  return s;
}

}  // namespace num
