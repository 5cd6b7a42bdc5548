#include "kernel/style/numtext.h"

#include "num/decimal.h"
#include "num/float_text.h"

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

}  // namespace

std::optional<double> decimal_value(std::string_view text) {
  // The shared reader also takes "inf" and "nan", which no style grammar
  // admits; the syntax check keeps them out.
  if (!is_decimal_syntax(text)) return std::nullopt;
  auto v = num::parse_f64(text);
  if (!v) return std::nullopt;
  return *v;
}

void append_f64(std::string& out, double v) {
  num::fmt_f64_shortest(out, v);
}
void append_f32(std::string& out, float v) {
  num::fmt_f32_shortest(out, v);
}

}  // namespace kernel::style
