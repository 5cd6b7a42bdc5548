#include "num/decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace num {
namespace {

// A million random doubles (and a fifth as many random texts).
constexpr int kRandomCount = 1000000;

std::uint64_t bits_of(std::string_view text) {
  auto r = parse_decimal(text, kDoubleFormat);
  EXPECT_TRUE(r.has_value()) << text;
  return r.value_or(0xDEAD);
}

std::uint64_t bits(double x) {
  return std::bit_cast<std::uint64_t>(x);
}

TEST(Decimal, RefusedTexts) {
  EXPECT_EQ(parse_decimal("", kDoubleFormat).error(), DecimalError::EmptyText);
  for (const char* text : {"+",  "-",     ".",     "e1",  "1e",        "1e-",     "1e+",  "+.e1",
                           " 1", "1 ",    "1.2.3", "0x1", "1_000",     "infinit", "nan1", "e5",
                           "-.", "1e1.5", "++1",   "in",  "infinityy", "1,5",     ".e"}) {
    auto r = parse_decimal(text, kDoubleFormat);
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error(), DecimalError::InvalidText) << text;
  }
}

TEST(Decimal, AcceptedSyntax) {
  EXPECT_EQ(bits_of("1."), bits(1.0));
  EXPECT_EQ(bits_of(".5"), bits(0.5));
  EXPECT_EQ(bits_of("+.5e-3"), bits(0.0005));
  EXPECT_EQ(bits_of("0001.2500E+0002"), bits(125.0));
  EXPECT_EQ(bits_of("INF"), bits(std::numeric_limits<double>::infinity()));
  EXPECT_EQ(bits_of("-Infinity"), bits(-std::numeric_limits<double>::infinity()));
  EXPECT_EQ(bits_of("nAn"), 0x7FF8000000000000ull);
  EXPECT_EQ(bits_of("-nan"), 0xFFF8000000000000ull);
  EXPECT_EQ(bits_of("-0"), bits(-0.0));
  EXPECT_EQ(bits_of("-0.0"), bits(-0.0));
  EXPECT_EQ(bits_of("-0e7"), bits(-0.0));
  EXPECT_EQ(bits_of("0"), bits(0.0));
}

TEST(Decimal, CorrectRounding) {
  EXPECT_EQ(bits_of("0.1"), 0x3FB999999999999Aull);
  EXPECT_EQ(bits_of("9007199254740993"), bits(9007199254740992.0));  // tie to even
  EXPECT_EQ(bits_of("2.4703282292062328e-324"), 1u);
  EXPECT_EQ(bits_of("2.4703282292062327e-324"), 0u);
  EXPECT_EQ(bits_of("1e-400"), 0u);
  EXPECT_EQ(bits_of("1.7976931348623158e308"), 0x7FEFFFFFFFFFFFFFull);
  EXPECT_EQ(bits_of("1.8e308"), 0x7FF0000000000000ull);
  EXPECT_EQ(bits_of("1e" + std::string(11, '9')), 0x7FF0000000000000ull);
  EXPECT_EQ(bits_of("1e-" + std::string(11, '9')), 0u);
  EXPECT_EQ(bits_of("-1e-" + std::string(11, '9')), bits(-0.0));
  EXPECT_EQ(bits_of("4.9406564584124654e-324"), 1u);
  EXPECT_EQ(bits_of("2.2250738585072011e-308"), 0x000FFFFFFFFFFFFFull);
  EXPECT_EQ(bits_of("2.2250738585072014e-308"), 0x0010000000000000ull);
  // Long digit strings at the exact halfway point between two doubles.
  // 2^53 + 1 followed by zeros: a tie, goes to even.
  EXPECT_EQ(bits_of("9007199254740993" + std::string(30, '0') + "e-30"), bits(9007199254740992.0));
  EXPECT_EQ(bits_of("9007199254740993" + std::string(30, '0') + "1e-31"), bits(9007199254740994.0));
}

// A 1,000 digit text whose first 800 digits are an exact halfway point
// between two doubles and whose later digits are not all zero rounds up.
TEST(Decimal, DigitsBeyondTheEighthHundredBreakTies) {
  // The halfway point between 1 and its successor: 1 + 2^-53, exactly
  // 1.00000000000000011102230246251565404236316680908203125.
  const std::string half = "100000000000000011102230246251565404236316680908203125";
  std::string tie = half + std::string(800 - half.size(), '0');
  EXPECT_EQ(bits_of(tie + "e-" + std::to_string(tie.size() - 1)), bits(1.0));
  std::string above = tie + std::string(199, '0') + "1";
  EXPECT_EQ(bits_of(above + "e-" + std::to_string(above.size() - 1)), bits(1.0) + 1);
  // Below the halfway point stays down.
  std::string below =
      "1000000000000000111022302462515654042363166809082031249" + std::string(900, '9');
  EXPECT_EQ(bits_of(below + "e-" + std::to_string(below.size() - 1)), bits(1.0));
}

TEST(Decimal, SingleFormat) {
  EXPECT_EQ(parse_f32("3.4028235e38").value(), std::numeric_limits<float>::max());
  EXPECT_EQ(parse_f32("3.5e38").value(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(std::bit_cast<std::uint32_t>(parse_f32("1e-46").value()), 0u);
  EXPECT_EQ(parse_f32("0.1").value(), 0.1f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(parse_f32("-nan").value()), 0xFFC00000u);
  EXPECT_EQ(parse_f32("1.4e-45").value(), std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(parse_f32("").error(), DecimalError::EmptyText);
}

template <typename F>
void expect_oracle(const std::string& text) {
  F want{};
  auto res = std::from_chars(text.data(), text.data() + text.size(), want);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size())
    return;  // out of range: tested by cases
  F got{};
  if constexpr (sizeof(F) == 8) {
    got = parse_f64(text).value();
  } else {
    got = parse_f32(text).value();
  }
  using Bits = std::conditional_t<sizeof(F) == 8, std::uint64_t, std::uint32_t>;
  ASSERT_EQ(std::bit_cast<Bits>(got), std::bit_cast<Bits>(want)) << text;
}

TEST(Decimal, MatchesOracleOnRandomTexts) {
  std::mt19937_64 rng(4242);
  std::uniform_int_distribution<int> ndig(1, 40);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> expd(-340, 320);
  for (int i = 0; i < kRandomCount / 5; ++i) {
    std::string text;
    int n = ndig(rng);
    for (int k = 0; k < n; ++k)
      text.push_back(static_cast<char>('0' + digit(rng)));
    if (i % 2 == 0)
      text.insert(text.begin() + static_cast<std::ptrdiff_t>(rng() % (text.size() + 1)), '.');
    text += "e" + std::to_string(expd(rng) - (i % 2 == 0 ? 0 : n));
    expect_oracle<double>(text);
    if (HasFatalFailure()) return;
    if (i % 4 == 0) {
      expect_oracle<float>(text);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(Decimal, ReadsBackRandomDoubles) {
  std::mt19937_64 rng(31337);
  char buf[64];
  for (int i = 0; i < kRandomCount; ++i) {
    // Full bit patterns, and every other one of an everyday magnitude.
    double x = std::bit_cast<double>(rng());
    if (i % 2 == 0)
      x = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 80) - 60);
    if (!std::isfinite(x)) continue;
    // Shortest digits and 17-digit texts both read back.
    auto r = std::to_chars(buf, buf + sizeof buf, x);
    ASSERT_EQ(bits(parse_f64(std::string_view(buf, r.ptr)).value()), bits(x));
    if (i % 8 == 0) {
      r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 16);
      expect_oracle<double>(std::string(buf, r.ptr));
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace num
