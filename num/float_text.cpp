#include "num/float_text.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <utility>

#include "base/fault.h"
#include "num/bigint.h"

namespace num {

namespace {

using u128 = unsigned __int128;

constexpr int kMaxPlacesFast = 27;

// A float as m * 2^e with the shape of its rounding interval.
struct Decomposed {
  std::uint64_t m;
  int e;
  bool lower_closer;  // smallest significand of a binade above the lowest
  bool even;          // interval ends belong to it
};

Decomposed decompose(std::uint64_t bits, int significand_bits) {
  const int exponent_bits = significand_bits == 52 ? 11 : 8;
  const std::uint64_t mask = (std::uint64_t{1} << significand_bits) - 1;
  const int biased = static_cast<int>((bits >> significand_bits) & ((1u << exponent_bits) - 1));
  const int bias = (1 << (exponent_bits - 1)) - 1 + significand_bits;  // 1075 or 150
  const std::uint64_t fraction = bits & mask;
  Decomposed d{};
  if (biased == 0) {
    d.m = fraction;
    d.e = 1 - bias;
  } else {
    d.m = fraction | (std::uint64_t{1} << significand_bits);
    d.e = biased - bias;
  }
  d.lower_closer = fraction == 0 && biased > 1;
  d.even = (d.m & 1) == 0;
  return d;
}

// Digits of D (nonzero) with k decimal places, trailing zeros dropped.
ShortestDigits make_digits(u128 d, int places) {
  char tmp[40];
  int n = 0;
  while (d > UINT64_MAX) {
    tmp[n++] = static_cast<char>('0' + static_cast<int>(d % 10));
    d /= 10;
  }
  // 64-bit division is far cheaper than the 128-bit library call.
  for (auto w = static_cast<std::uint64_t>(d); w != 0; w /= 10)
    tmp[n++] = static_cast<char>('0' + w % 10);
  ShortestDigits out;
  out.point = n - places;
  int start = 0;
  while (start < n && tmp[start] == '0')
    ++start;
  base::check(n - start <= 20, "shortest digits longer than twenty");
  out.count = 0;
  for (int i = n - 1; i >= start; --i)
    out.digits[out.count++] = tmp[i];
  return out;
}

// Which candidate of one length lies in the interval: the floor (lower), the
// ceiling (upper), or none. Nearest wins; an exact tie takes the larger.
enum class Choice { None, Lower, Upper };

Choice choose(bool low_in, bool up_in, int cmp_low_vs_up) {
  if (low_in && up_in) return cmp_low_vs_up < 0 ? Choice::Lower : Choice::Upper;
  if (low_in) return Choice::Lower;
  if (up_in) return Choice::Upper;
  return Choice::None;
}

// A fraction's candidate with k decimal places, in 128-bit arithmetic.
// x * 10^k = S / 2^t with S = 4m * 5^k, t = s + 2 - k (t >= 2).
Choice pick_fast(const Decomposed& d, int s, int k, u128& out) {
  const u128 p5 = kPow5_128.v[k];
  const u128 scaled = static_cast<u128>(d.m * 4) * p5;
  const int t = s + 2 - k;
  if (t >= 127) return Choice::None;  // the value is far below one unit
  const u128 one = static_cast<u128>(1) << t;
  const u128 lower = scaled >> t;
  const u128 rem = scaled & (one - 1);
  const u128 up_dist = one - rem;
  const u128 hu = 2 * p5;
  const u128 hl = d.lower_closer ? p5 : hu;
  const bool low_in = lower != 0 && (rem < hl || (rem == hl && d.even));
  const bool up_in = up_dist < hu || (up_dist == hu && d.even);
  Choice c = choose(low_in, up_in, rem < up_dist ? -1 : (rem > up_dist ? 1 : 0));
  out = c == Choice::Lower ? lower : lower + 1;
  return c;
}

u128 to_u128(const BigUint& b) {
  base::check(b.bit_length() <= 64, "shortest digits beyond 64 bits");
  return b.low_u64();
}

// The big-number candidate for a fraction with k places (k may exceed s, in
// which case the value is exact at k places).
Choice pick_big_fraction(const Decomposed& d, int s, int k, const BigUint& scaled,
                         const BigUint& p5, BigUint& out) {
  const long t = static_cast<long>(s) + 2 - k;
  if (t <= 0) {
    out = scaled;
    out.shl(static_cast<std::size_t>(-t));
    return Choice::Lower;
  }
  BigUint lower = scaled;
  lower.shr(static_cast<std::size_t>(t));
  BigUint rem = scaled.low_bits(static_cast<std::size_t>(t));
  BigUint up_dist(1);
  up_dist.shl(static_cast<std::size_t>(t));
  up_dist.sub(rem);
  BigUint hu = p5;
  hu.shl(1);
  const BigUint& hl = d.lower_closer ? p5 : hu;
  const int cl = compare(rem, hl);
  const int cu = compare(up_dist, hu);
  const bool low_in = !lower.is_zero() && (cl < 0 || (cl == 0 && d.even));
  const bool up_in = cu < 0 || (cu == 0 && d.even);
  Choice c = choose(low_in, up_in, compare(rem, up_dist));
  if (c != Choice::None) {
    if (c == Choice::Upper) lower.add_small(1);
    out = std::move(lower);
  }
  return c;
}

// Candidates for a whole number x = m * 2^e (e >= 1) rounded to multiples of
// 10^j, for j from j0 up to j0 + 19. x is split once as y * 10^j0 + r0 (y
// fits in 64 bits, since at most max_digits + 1 digits are kept), so each j
// needs no big division. Distances are in quarter units.
class WholeCandidates {
 public:
  WholeCandidates(const Decomposed& d, int j0) : d_(d) {
    BigUint x(d.m);
    x.shl(static_cast<std::size_t>(d.e));
    r0_ = x;
    x.div_pow10(static_cast<std::uint32_t>(j0));
    base::check(x.bit_length() <= 64, "whole number digits beyond 64 bits");
    y_ = x.low_u64();
    p10_.assign(1);
    p10_.mul_pow10(static_cast<std::uint32_t>(j0));
    BigUint back = p10_;
    back.mul_u64(y_);
    r0_.sub(back);
    hu_.assign(1);
    hu_.shl(static_cast<std::size_t>(d.e) + 1);
    hl_.assign(1);
    hl_.shl(static_cast<std::size_t>(d.e) + (d.lower_closer ? 0 : 1));
    j0_ = j0;
  }

  Choice pick(int j, std::uint64_t& out) const {
    const int i = j - j0_;
    base::check(i >= 0 && i <= 19, "whole number candidate out of range");
    std::uint64_t pw = 1;
    for (int k = 0; k < i; ++k)
      pw *= 10;
    const std::uint64_t lower = y_ / pw;
    BigUint rem = p10_;
    rem.mul_u64(y_ % pw);
    rem.add(r0_);
    BigUint up_dist = p10_;
    up_dist.mul_u64(pw);
    up_dist.sub(rem);
    rem.shl(2);
    up_dist.shl(2);
    const int cl = compare(rem, hl_);
    const int cu = compare(up_dist, hu_);
    const bool low_in = lower != 0 && (cl < 0 || (cl == 0 && d_.even));
    const bool up_in = cu < 0 || (cu == 0 && d_.even);
    const Choice c = choose(low_in, up_in, compare(rem, up_dist));
    out = c == Choice::Upper ? lower + 1 : lower;
    return c;
  }

 private:
  Decomposed d_;
  int j0_ = 0;
  std::uint64_t y_ = 0;
  BigUint r0_, p10_, hu_, hl_;
};

// Smallest k in [lo, hi] for which `pred(k)` holds; pred(hi) must hold.
template <typename Pred>
int smallest_true(int lo, int hi, Pred pred) {
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (pred(mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

// floor(log10(2^n)) for |n| within the float range.
int floor_log10_pow2(int n) {
  return static_cast<int>((static_cast<std::int64_t>(n) * 1292913986) >> 32);
}

ShortestDigits shortest_big(const Decomposed& d, int max_digits) {
  const int bit_len = 64 - std::countl_zero(d.m);
  // The decimal magnitude P is p_est or p_est + 1.
  const int p_est = floor_log10_pow2(d.e + bit_len - 1) + 1;
  BigUint out;
  if (d.e >= 1) {
    // Whole numbers: k = -j places. At most max_digits digits are ever
    // needed, and the magnitude is p_est or p_est + 1, which bounds j.
    const int j_max = p_est;
    const int j0 = std::max(0, p_est - max_digits);
    const WholeCandidates candidates(d, j0);
    std::uint64_t digits = 0;
    base::check(candidates.pick(j0, digits) != Choice::None, "shortest digits not found");
    const int k = smallest_true(
        -j_max, -j0, [&](int kk) { return candidates.pick(-kk, digits) != Choice::None; });
    candidates.pick(-k, digits);
    return make_digits(digits, k);
  }
  const int s = -d.e;
  int lo = std::max(kMaxPlacesFast + 1, -p_est);
  int hi = std::max(lo, max_digits - p_est);
  BigUint base_scaled(d.m * 4);
  base_scaled.mul_pow5(static_cast<std::uint32_t>(lo));
  BigUint base_p5(1);
  base_p5.mul_pow5(static_cast<std::uint32_t>(lo));
  auto pick = [&](int k) {
    BigUint scaled = base_scaled;
    BigUint p5 = base_p5;
    scaled.mul_pow5(static_cast<std::uint32_t>(k - lo));
    p5.mul_pow5(static_cast<std::uint32_t>(k - lo));
    return pick_big_fraction(d, s, k, scaled, p5, out);
  };
  if (pick(hi) == Choice::None) hi = std::max(hi, s);  // cannot happen; stay exact
  int k = smallest_true(lo, hi, [&](int kk) { return pick(kk) != Choice::None; });
  base::check(pick(k) != Choice::None, "shortest digits not found");
  return make_digits(to_u128(out), k);
}

// The shortest digits by exact search.
ShortestDigits exact_digits(const Decomposed& d, int significand_bits) {
  const int max_digits = significand_bits == 52 ? 17 : 9;
  // Whole numbers below 2^(width+1): their own digits.
  if (d.e <= 0 && d.e > -64) {
    const int s = -d.e;
    if ((d.m & ((std::uint64_t{1} << s) - 1)) == 0) return make_digits(d.m >> s, 0);
  }
  if (d.e < 0) {
    const int s = -d.e;
    int hi = std::min(s, kMaxPlacesFast);
    u128 out = 0;
    if (s <= kMaxPlacesFast || pick_fast(d, s, hi, out) != Choice::None) {
      // The decimal magnitude P is p_est or p_est + 1, and the digits number
      // 1 to max_digits, which bounds the places to search.
      const int bit_len = 64 - std::countl_zero(d.m);
      const int p_est = floor_log10_pow2(d.e + bit_len - 1) + 1;
      int lo = std::max(1, -p_est);
      const int hi_est = max_digits - p_est;
      if (hi_est >= lo && hi_est < hi && pick_fast(d, s, hi_est, out) != Choice::None) hi = hi_est;
      if (lo > hi) lo = 1;
      int k =
          smallest_true(lo, hi, [&](int kk) { return pick_fast(d, s, kk, out) != Choice::None; });
      pick_fast(d, s, k, out);
      return make_digits(out, k);
    }
  }
  return shortest_big(d, max_digits);
}

// The standard library's shortest digits, which agree with ours except where
// two candidates are exactly equally near: it takes the even one, we the
// larger. Such a tie at k places needs the value's lowest set bit at
// 2^-(k+1), so those values (and only those) are left to the exact search.
bool library_digits(std::uint64_t bits, int significand_bits, const Decomposed& d,
                    ShortestDigits& out) {
  char buf[40];
  const std::to_chars_result r =
      significand_bits == 52
          ? std::to_chars(buf, buf + sizeof buf, std::bit_cast<double>(bits & ~(std::uint64_t{1} << 63)),
                          std::chars_format::scientific)
          : std::to_chars(buf, buf + sizeof buf,
                          std::bit_cast<float>(static_cast<std::uint32_t>(bits & 0x7FFFFFFFu)),
                          std::chars_format::scientific);
  if (r.ec != std::errc{}) return false;
  // "d", or "d.ddd", then "e" and the exponent (found from the end).
  const char* e = r.ptr - 1;
  while (e > buf && *e != 'e')
    --e;
  if (*e != 'e' || e == buf) return false;
  out.digits[0] = buf[0];
  int count = 1;
  if (e - buf > 2) {
    const auto rest = static_cast<std::size_t>(e - buf - 2);
    if (rest > 16) return false;
    std::memcpy(out.digits + 1, buf + 2, rest);
    count += static_cast<int>(rest);
  }
  const char* p = e + 1;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int exp = 0;
  for (; p < r.ptr; ++p)
    exp = exp * 10 + (*p - '0');
  if (negative) exp = -exp;
  while (count > 1 && out.digits[count - 1] == '0')
    --count;
  out.count = count;
  out.point = exp + 1;
  const int places = count - out.point;
  const int lowest_bit = d.e + std::countr_zero(d.m);
  return lowest_bit != -(places + 1);
}

}  // namespace

ShortestDigits shortest_digits(std::uint64_t bits, int significand_bits) {
  const Decomposed d = decompose(bits, significand_bits);
  base::check(d.m != 0, "shortest digits of zero");
  if (ShortestDigits quick; library_digits(bits, significand_bits, d, quick)) return quick;
  return exact_digits(d, significand_bits);
}

ShortestDigits shortest_digits(double x) {
  return shortest_digits(std::bit_cast<std::uint64_t>(x), 52);
}
ShortestDigits shortest_digits(float x) {
  return shortest_digits(std::bit_cast<std::uint32_t>(x), 23);
}

namespace {

char* put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

char* put_zeros(char* p, int n) {
  if (n <= 0) return p;
  std::memset(p, '0', static_cast<std::size_t>(n));
  return p + n;
}

char* plain_layout(char* p, std::string_view digits, int point) {
  const int n = static_cast<int>(digits.size());
  if (point <= 0) {
    p = put(p, "0.");
    p = put_zeros(p, -point);
    return put(p, digits);
  }
  if (point < n) {
    p = put(p, digits.substr(0, static_cast<std::size_t>(point)));
    *p++ = '.';
    return put(p, digits.substr(static_cast<std::size_t>(point)));
  }
  p = put(p, digits);
  return put_zeros(p, point - n);
}

char* exponent_layout(char* p, std::string_view digits, int point) {
  *p++ = digits[0];
  if (digits.size() > 1) {
    *p++ = '.';
    p = put(p, digits.substr(1));
  }
  *p++ = 'e';
  int exp = point - 1;
  if (exp < 0) {
    *p++ = '-';
    exp = -exp;
  }
  char scratch[20];
  return put(p, format_u64_digits(static_cast<std::uint64_t>(exp), scratch));
}

struct Classified {
  enum Kind { Nan, Inf, Zero, Finite } kind;
  bool negative;
};

Classified classify(std::uint64_t bits, int significand_bits) {
  const int exponent_bits = significand_bits == 52 ? 11 : 8;
  const std::uint64_t max_exp = (std::uint64_t{1} << exponent_bits) - 1;
  const std::uint64_t exp = (bits >> significand_bits) & max_exp;
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << significand_bits) - 1);
  const bool negative = ((bits >> (significand_bits + exponent_bits)) & 1) != 0;
  if (exp == max_exp) return {fraction != 0 ? Classified::Nan : Classified::Inf, negative};
  if (exp == 0 && fraction == 0) return {Classified::Zero, negative};
  return {Classified::Finite, negative};
}

std::size_t write_float(std::uint64_t bits, int significand_bits, char* buf, bool debug) {
  const Classified c = classify(bits, significand_bits);
  char* p = buf;
  switch (c.kind) {
    case Classified::Nan:
      return static_cast<std::size_t>(put(p, "NaN") - buf);
    case Classified::Inf:
      return static_cast<std::size_t>(put(p, c.negative ? "-inf" : "inf") - buf);
    case Classified::Zero:
      if (c.negative) *p++ = '-';
      return static_cast<std::size_t>(put(p, debug ? "0.0" : "0") - buf);
    case Classified::Finite:
      break;
  }
  if (c.negative) *p++ = '-';
  const ShortestDigits d = shortest_digits(bits, significand_bits);
  if (!debug) return static_cast<std::size_t>(plain_layout(p, d.view(), d.point) - buf);
  if (d.point >= -3 && d.point <= 16) {
    p = plain_layout(p, d.view(), d.point);
    if (d.point >= d.count) p = put(p, ".0");
    return static_cast<std::size_t>(p - buf);
  }
  return static_cast<std::size_t>(exponent_layout(p, d.view(), d.point) - buf);
}

// Writes straight into the text's spare room, trimmed after.
void append_float(std::string& out, std::uint64_t bits, int significand_bits, bool debug) {
  const std::size_t start = out.size();
  out.resize_and_overwrite(start + kFloatTextMax, [&](char* p, std::size_t) {
    return start + write_float(bits, significand_bits, p + start, debug);
  });
}

}  // namespace

std::size_t write_float_plain(std::uint64_t bits, int significand_bits, char* buf) {
  return write_float(bits, significand_bits, buf, false);
}

void fmt_f64_shortest(std::string& out, double x) {
  append_float(out, std::bit_cast<std::uint64_t>(x), 52, false);
}

void fmt_f32_shortest(std::string& out, float x) {
  append_float(out, std::bit_cast<std::uint32_t>(x), 23, false);
}

void fmt_f64_debug(std::string& out, double x) {
  append_float(out, std::bit_cast<std::uint64_t>(x), 52, true);
}

std::string f64_plain(double x) {
  std::string s;
  fmt_f64_shortest(s, x);
  return s;
}

std::string f32_plain(float x) {
  std::string s;
  fmt_f32_shortest(s, x);
  return s;
}

std::string f64_debug(double x) {
  std::string s;
  fmt_f64_debug(s, x);
  return s;
}

std::string_view format_u64_digits(std::uint64_t v, char (&scratch)[20]) {
  std::size_t i = sizeof scratch;
  do {
    scratch[--i] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return {scratch + i, sizeof scratch - i};
}

void append_u64(std::string& out, std::uint64_t v) {
  char scratch[20];
  out.append(format_u64_digits(v, scratch));
}

void append_plain_layout(std::string& out, std::string_view digits, int point) {
  char buf[kFloatTextMax];
  out.append(buf, static_cast<std::size_t>(plain_layout(buf, digits, point) - buf));
}

void append_exponent_layout(std::string& out, std::string_view digits, int point) {
  char buf[kFloatTextMax];
  out.append(buf, static_cast<std::size_t>(exponent_layout(buf, digits, point) - buf));
}

}  // namespace num
