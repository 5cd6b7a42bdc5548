#include "num/decimal.h"

#include <bit>
#include <charconv>
#include <system_error>

#include "base/ascii.h"
#include "base/fault.h"
#include "num/bigint.h"

namespace num {

namespace {

using u128 = unsigned __int128;

constexpr int kMaxBigDigits = 800;
constexpr int kMaxPowerFast128 = 27;
constexpr std::int64_t kExponentSaturation = 65536;

constexpr double kPow10Double[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr float kPow10Single[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                    1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

int bit_length(u128 v) {
  const auto hi = static_cast<std::uint64_t>(v >> 64);
  if (hi != 0) return 128 - std::countl_zero(hi);
  return 64 - std::countl_zero(static_cast<std::uint64_t>(v));
}

// The float nearest to (M + a little when `sticky`) * 2^E, M nonzero. With
// `sticky` M must carry at least two bits beyond the significand, so that
// the little amount only ever breaks a tie.
std::uint64_t compose(u128 m_in, std::int64_t e, bool sticky, const FloatFormat& f) {
  const int len = bit_length(m_in);
  const int width = f.significand_bits + 1;
  std::int64_t e_low = e + len - width;
  if (e_low < f.min_exponent) e_low = f.min_exponent;
  const std::int64_t shift = e_low - e;
  u128 m;
  if (shift <= 0) {
    base::check(!sticky, "decimal rounding without guard bits");
    m = m_in << -shift;
  } else if (shift > len) {
    return 0;  // below half the smallest subnormal
  } else {
    m = shift == 128 ? 0 : m_in >> shift;
    const u128 rem = shift == 128 ? m_in : m_in & ((static_cast<u128>(1) << shift) - 1);
    const u128 half = static_cast<u128>(1) << (shift - 1);
    if (rem > half || (rem == half && (sticky || (m & 1) != 0))) ++m;
  }
  if (m == static_cast<u128>(1) << width) {
    m >>= 1;
    ++e_low;
  }
  if (e_low > f.max_exponent) return f.infinity_bits;
  const auto mant = static_cast<std::uint64_t>(m);
  if (mant >> f.significand_bits != 0) {
    const auto biased = static_cast<std::uint64_t>(e_low - f.min_exponent + 1);
    return (biased << f.significand_bits) | (mant & ((std::uint64_t{1} << f.significand_bits) - 1));
  }
  return mant;  // subnormal or zero
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The significant digits as one sequence over the integer and fraction runs.
struct DigitRuns {
  std::string_view int_part;
  std::string_view frac_part;
  char at(std::size_t i) const {
    return i < int_part.size() ? int_part[i] : frac_part[i - int_part.size()];
  }
  std::size_t size() const { return int_part.size() + frac_part.size(); }
};

std::uint64_t big_path(const DigitRuns& runs, std::size_t first, std::size_t count,
                       std::int64_t magnitude, const FloatFormat& f) {
  const std::size_t taken = count > kMaxBigDigits ? kMaxBigDigits : count;
  const bool dropped = count > taken;
  BigUint num;
  std::size_t i = 0;
  while (i < taken) {
    std::uint32_t chunk = 0;
    std::uint32_t scale = 1;
    for (int j = 0; j < 9 && i < taken; ++j, ++i) {
      chunk = chunk * 10 + static_cast<std::uint32_t>(runs.at(first + i) - '0');
      scale *= 10;
    }
    num.mul_small(scale);
    num.add_small(chunk);
  }
  const std::int64_t q = magnitude - static_cast<std::int64_t>(taken);
  BigUint den(1);
  if (q >= 0) {
    num.mul_pow10(static_cast<std::uint32_t>(q));
  } else {
    den.mul_pow10(static_cast<std::uint32_t>(-q));
  }
  // Scale so that the quotient lies in [2^62, 2^64): enough bits beyond the
  // significand for the remainder to decide the rounding alone.
  const std::int64_t e2 = static_cast<std::int64_t>(num.bit_length()) -
                          static_cast<std::int64_t>(den.bit_length()) - 63;
  if (e2 < 0) {
    num.shl(static_cast<std::size_t>(-e2));
  } else {
    den.shl(static_cast<std::size_t>(e2));
  }
  // Long division in one step: the top 64 bits of the divisor give a
  // quotient at most three too small, which the remainder then corrects.
  const std::size_t drop = den.bit_length() > 64 ? den.bit_length() - 64 : 0;
  BigUint top = num;
  top.shr(drop);
  BigUint den_top = den;
  den_top.shr(drop);
  const u128 top_num = (static_cast<u128>(top.high_u64()) << 64) | top.low_u64();
  const u128 top_den = static_cast<u128>(den_top.low_u64()) + (drop > 0 ? 1 : 0);
  std::uint64_t quotient = static_cast<std::uint64_t>(top_num / top_den);
  BigUint product = den;
  product.mul_u64(quotient);
  num.sub(product);
  while (compare(num, den) >= 0) {
    num.sub(den);
    ++quotient;
  }
  return compose(quotient, e2, dropped || !num.is_zero(), f);
}

}  // namespace

std::expected<std::uint64_t, DecimalError> parse_decimal(std::string_view text,
                                                         const FloatFormat& f) {
  if (text.empty()) return std::unexpected(DecimalError::EmptyText);
  std::size_t i = 0;
  const std::size_t n = text.size();
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
  }
  const std::uint64_t sign = negative ? f.sign_bit : 0;
  if (i < n && !is_digit(text[i]) && text[i] != '.') {
    const std::string_view word = text.substr(i);
    if (base::ascii_iequals(word, "inf") || base::ascii_iequals(word, "infinity"))
      return sign | f.infinity_bits;
    if (base::ascii_iequals(word, "nan")) return sign | f.nan_bits;
    return std::unexpected(DecimalError::InvalidText);
  }
  const std::size_t int_begin = i;
  while (i < n && is_digit(text[i]))
    ++i;
  const std::size_t int_end = i;
  std::size_t frac_begin = i;
  std::size_t frac_end = i;
  if (i < n && text[i] == '.') {
    frac_begin = ++i;
    while (i < n && is_digit(text[i]))
      ++i;
    frac_end = i;
  }
  if (int_begin == int_end && frac_begin == frac_end)
    return std::unexpected(DecimalError::InvalidText);
  std::int64_t exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      exp_negative = text[i] == '-';
      ++i;
    }
    const std::size_t exp_begin = i;
    while (i < n && is_digit(text[i])) {
      if (exponent < kExponentSaturation) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (i == exp_begin) return std::unexpected(DecimalError::InvalidText);
    if (exp_negative) exponent = -exponent;
  }
  if (i != n) return std::unexpected(DecimalError::InvalidText);

  // The text is well formed: the standard library's reader rounds it the
  // same way (nearest, ties to even). Zero, infinite and out-of-range
  // magnitudes keep to the reading below.
  {
    const char* begin = text.data() + int_begin;
    const char* end = text.data() + n;
    std::from_chars_result r{};
    std::uint64_t bits = 0;
    if (f.significand_bits == 52) {
      double v = 0;
      r = std::from_chars(begin, end, v, std::chars_format::general);
      bits = std::bit_cast<std::uint64_t>(v);
    } else {
      float v = 0;
      r = std::from_chars(begin, end, v, std::chars_format::general);
      bits = std::bit_cast<std::uint32_t>(v);
    }
    if (r.ec == std::errc{} && r.ptr == end && bits != 0 && bits != f.infinity_bits)
      return sign | bits;
  }

  const DigitRuns runs{text.substr(int_begin, int_end - int_begin),
                       text.substr(frac_begin, frac_end - frac_begin)};
  std::size_t first = 0;
  while (first < runs.size() && runs.at(first) == '0')
    ++first;
  if (first == runs.size()) return sign;  // zero with the text's sign
  std::size_t last = runs.size() - 1;
  while (runs.at(last) == '0')
    --last;
  const std::size_t count = last - first + 1;
  const std::int64_t magnitude =
      static_cast<std::int64_t>(runs.int_part.size()) - static_cast<std::int64_t>(first) + exponent;
  if (magnitude <= f.zero_magnitude) return sign;
  if (magnitude > f.infinite_magnitude) return sign | f.infinity_bits;
  const std::int64_t q = magnitude - static_cast<std::int64_t>(count);

  if (count > 19) return sign | big_path(runs, first, count, magnitude, f);
  std::uint64_t w = 0;
  for (std::size_t k = first; k <= last; ++k)
    w = w * 10 + static_cast<std::uint64_t>(runs.at(k) - '0');
  const std::int64_t abs_q = q < 0 ? -q : q;
  if (w <= f.fast_significand_max && abs_q <= f.fast_power_max) {
    if (f.significand_bits == 52) {
      double v = static_cast<double>(w);
      v = q < 0 ? v / kPow10Double[abs_q] : v * kPow10Double[abs_q];
      return sign | std::bit_cast<std::uint64_t>(v);
    }
    float v = static_cast<float>(w);
    v = q < 0 ? v / kPow10Single[abs_q] : v * kPow10Single[abs_q];
    return sign | std::bit_cast<std::uint32_t>(v);
  }
  if (abs_q <= kMaxPowerFast128) {
    const u128 p5 = kPow5_128.v[abs_q];
    if (q >= 0) return sign | compose(static_cast<u128>(w) * p5, q, false, f);
    const int shift = std::countl_zero(w) + 64;
    const u128 wide = static_cast<u128>(w) << shift;
    return sign | compose(wide / p5, q - shift, wide % p5 != 0, f);
  }
  return sign | big_path(runs, first, count, magnitude, f);
}

std::expected<double, DecimalError> parse_f64(std::string_view text) {
  auto bits = parse_decimal(text, kDoubleFormat);
  if (!bits) return std::unexpected(bits.error());
  return std::bit_cast<double>(*bits);
}

std::expected<float, DecimalError> parse_f32(std::string_view text) {
  auto bits = parse_decimal(text, kSingleFormat);
  if (!bits) return std::unexpected(bits.error());
  return std::bit_cast<float>(static_cast<std::uint32_t>(*bits));
}

}  // namespace num
