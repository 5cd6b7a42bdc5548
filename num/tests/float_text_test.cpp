#include "num/float_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "num/decimal.h"

namespace num {
namespace {

// A million random doubles of everyday magnitudes, and a quarter as many
// bit patterns of any magnitude (the big-number paths).
constexpr int kRandomCount = 1000000;

TEST(FloatText, PlainLayout) {
  struct Case {
    double x;
    const char* text;
  };
  const Case cases[] = {
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e21, "1000000000000000000000"},
      {1e20, "100000000000000000000"},
      {-0.0, "-0"},
      {0.0, "0"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {0.001, "0.001"},
      {123.45, "123.45"},
      {-1.5, "-1.5"},
      {9007199254740992.0, "9007199254740992"},
      {0.30000000000000004, "0.30000000000000004"},
      {1125899906842624.25, "1125899906842624.3"},  // 2^50 + 0.25: tie takes the larger
  };
  for (const auto& c : cases)
    EXPECT_EQ(f64_plain(c.x), c.text) << c.text;
  EXPECT_EQ(f64_plain(1.7976931348623157e308), "17976931348623157" + std::string(292, '0'));
  EXPECT_EQ(f64_plain(5e-324), "0." + std::string(323, '0') + "5");
  EXPECT_EQ(f64_plain(-5e-324), "-0." + std::string(323, '0') + "5");
  EXPECT_LE(f64_plain(-5e-324).size(), kFloatTextMax);
}

TEST(FloatText, PlainSingleUsesItsOwnDigits) {
  EXPECT_EQ(f32_plain(0.1f), "0.1");
  EXPECT_EQ(f32_plain(3.4028235e38f), "340282350000000000000000000000000000000");
  EXPECT_EQ(f32_plain(1e-45f), "0.000000000000000000000000000000000000000000001");
  EXPECT_EQ(f32_plain(16777216.0f), "16777216");
  EXPECT_EQ(f32_plain(-std::numeric_limits<float>::infinity()), "-inf");
}

TEST(FloatText, DebugLayout) {
  struct Case {
    double x;
    const char* text;
  };
  const Case cases[] = {
      {1.0, "1.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {0.0001, "0.0001"},
      {0.00001, "1e-5"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {123456789.125, "123456789.125"},
      {100.0, "100.0"},
      {0.5, "0.5"},
      {1.5e-7, "1.5e-7"},
      {1.2345e20, "1.2345e20"},
      {-1.2345e-20, "-1.2345e-20"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(f64_debug(c.x), c.text) << c.text;
}

TEST(FloatText, UnsignedDigits) {
  char scratch[20];
  EXPECT_EQ(format_u64_digits(0, scratch), "0");
  EXPECT_EQ(format_u64_digits(7, scratch), "7");
  EXPECT_EQ(format_u64_digits(1000, scratch), "1000");
  EXPECT_EQ(format_u64_digits(18446744073709551615ull, scratch), "18446744073709551615");
}

// The oracle's shortest digits, in the form (digits, point).
template <typename F>
ShortestDigits oracle_digits(F x) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  std::string s(buf, res.ptr);
  auto e = s.find('e');
  std::string mant = s.substr(0, e);
  int exp = std::stoi(s.substr(e + 1));
  ShortestDigits d;
  for (char c : mant)
    if (c != '.') d.digits[d.count++] = c;
  while (d.count > 1 && d.digits[d.count - 1] == '0')
    --d.count;
  d.point = exp + 1;
  return d;
}

// The oracle breaks exact ties to the even digit, we to the larger one: a
// difference is allowed only there, and both must read back as x.
template <typename F>
void expect_matches_oracle(F x, int& ties) {
  const ShortestDigits ours = shortest_digits(x);
  const ShortestDigits theirs = oracle_digits(x);
  if (ours.view() == theirs.view() && ours.point == theirs.point) return;
  using Bits = std::conditional_t<sizeof(F) == 8, std::uint64_t, std::uint32_t>;
  ASSERT_EQ(ours.count, theirs.count) << std::bit_cast<Bits>(x);
  ASSERT_EQ(ours.point, theirs.point);
  std::string a(ours.view()), b(theirs.view());
  ASSERT_EQ(a.substr(0, a.size() - 1), b.substr(0, b.size() - 1));
  ASSERT_EQ(a.back(), b.back() + 1);
  ASSERT_EQ((b.back() - '0') % 2, 0);
  ++ties;
}

TEST(FloatText, ShortestDigitsMatchOracleOnRandomDoubles) {
  std::mt19937_64 rng(12345);
  int ties = 0;
  // Full bit patterns (mostly huge and tiny magnitudes, the big-number path)
  // and values of everyday magnitudes (the fast paths).
  for (int i = 0; i < kRandomCount / 4; ++i) {
    double x = std::bit_cast<double>(rng());
    if (!std::isfinite(x) || x == 0) continue;
    expect_matches_oracle(x, ties);
    if (HasFatalFailure()) return;
  }
  std::uniform_real_distribution<double> exp_dist(-12, 22);
  for (int i = 0; i < kRandomCount; ++i) {
    double x = std::pow(10.0, exp_dist(rng));
    if (i % 3 == 0) x = std::round(x * 1000) / 1000;
    if (x == 0) continue;
    expect_matches_oracle(x, ties);
    if (HasFatalFailure()) return;
  }
  // Every tie the oracle settles differently is a real one; make sure some
  // were met with the dyadic halves below.
  for (std::uint64_t k = 1; k < 20000; ++k) {
    double x = std::ldexp(static_cast<double>((std::uint64_t{1} << 50) + k), -2);
    expect_matches_oracle(x, ties);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(ties, 0);
}

TEST(FloatText, ShortestDigitsMatchOracleOnRandomSingles) {
  std::mt19937 rng(777);
  int ties = 0;
  for (int i = 0; i < kRandomCount / 4; ++i) {
    float x = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    if (!std::isfinite(x) || x == 0) continue;
    expect_matches_oracle(x, ties);
    if (HasFatalFailure()) return;
  }
}

TEST(FloatText, PlainTextReadsBack) {
  std::mt19937_64 rng(99);
  for (int i = 0; i < 5000; ++i) {
    double x = std::bit_cast<double>(rng());
    if (!std::isfinite(x)) continue;
    auto back = parse_f64(f64_plain(x));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(x));
    auto back_debug = parse_f64(f64_debug(x));
    ASSERT_TRUE(back_debug.has_value());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*back_debug), std::bit_cast<std::uint64_t>(x));
  }
}

}  // namespace
}  // namespace num
