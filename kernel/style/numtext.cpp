#include "kernel/style/numtext.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace kernel::style {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The accepted syntax, checked before conversion: the converter below also
// takes words such as "inf" that no style grammar admits.
bool is_decimal_syntax(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i]))
    ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i]))
      ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i]))
      ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

template <typename F>
void append_float(std::string& out, F v) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return;
  }
  if (v == 0) {
    out += std::signbit(v) ? "-0" : "0";
    return;
  }
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

}  // namespace

std::optional<double> decimal_value(std::string_view text) {
  if (!is_decimal_syntax(text)) return std::nullopt;
  std::string_view body = text;
  bool negative = false;
  if (body[0] == '+' || body[0] == '-') {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  double v = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  if (r.ptr != body.data() + body.size()) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone here: tell overflow from underflow by
    // the exponent's sign and the mantissa's size.
    std::size_t e = body.find_first_of("eE");
    bool big = e == std::string_view::npos || body[e + 1] != '-';
    v = big ? HUGE_VAL : 0.0;
  }
  return negative ? -v : v;
}

void append_f64(std::string& out, double v) {
  append_float(out, v);
}
void append_f32(std::string& out, float v) {
  append_float(out, v);
}

}  // namespace kernel::style
