#include "num/js_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace num {
namespace {

TEST(JsNumber, Vectors) {
  struct Case {
    double x;
    std::string text;
  };
  const Case cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-0.0, "0"},
      {0.0, "0"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
      {1e21, "1e+21"},
      {1e20, "1" + std::string(20, '0')},
      {123e-20, "1.23e-18"},
      {0.000001, "0.000001"},
      {0.0000001, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {-1.5, "-1.5"},
      {123.456, "123.456"},
      {0.1 + 0.2, "0.30000000000000004"},
      {9007199254740992.0, "9007199254740992"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {-5e-324, "-5e-324"},
      {1125899906842624.25, "1125899906842624.2"},  // 2^50 + 0.25: the even one
      {-1125899906842624.25, "-1125899906842624.2"},
      {42.0, "42"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(js_number_text(c.x), c.text) << c.text;
}

// The oracle's shortest digits break ties to the even digit as the script
// language does; lay them out by the script language's rules.
std::string oracle(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  std::string s(buf, r.ptr);
  auto e = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e))
    if (c != '.') digits.push_back(c);
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
  int n = std::stoi(s.substr(e + 1)) + 1;
  int k = static_cast<int>(digits.size());
  std::string out = x < 0 ? "-" : "";
  if (k <= n && n <= 21) return out + digits + std::string(static_cast<std::size_t>(n - k), '0');
  if (0 < n && n <= 21)
    return out + digits.substr(0, static_cast<std::size_t>(n)) + "." +
           digits.substr(static_cast<std::size_t>(n));
  if (-6 < n && n <= 0) return out + "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
  out += digits.substr(0, 1);
  if (k > 1) out += "." + digits.substr(1);
  int exp = n - 1;
  return out + "e" + (exp < 0 ? "-" : "+") + std::to_string(exp < 0 ? -exp : exp);
}

TEST(JsNumber, MatchesOracle) {
  std::mt19937_64 rng(2024);
  for (int i = 0; i < 30000; ++i) {
    double x = std::bit_cast<double>(rng());
    if (i % 2 == 0)
      x = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 90) - 70);
    if (!std::isfinite(x) || x == 0) continue;
    ASSERT_EQ(js_number_text(x), oracle(x)) << std::bit_cast<std::uint64_t>(x);
  }
  // Dyadic halves meet real ties.
  for (std::uint64_t k = 1; k < 5000; ++k) {
    double x = std::ldexp(static_cast<double>((std::uint64_t{1} << 50) + k), -2);
    ASSERT_EQ(js_number_text(x), oracle(x)) << k;
  }
}

}  // namespace
}  // namespace num
