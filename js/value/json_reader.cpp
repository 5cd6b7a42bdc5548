#include "js/value/json_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/json_escape.h"
#include "base/utf.h"
#include "num/decimal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace js_value {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Offset of the first quote, backslash or control byte at or after `pos`,
// or the input's size when there is none.
// `non_ascii` is set when a byte of 0x80 or above was passed on the way.
std::size_t find_string_stop(std::string_view in, std::size_t pos, bool& non_ascii) {
  const char* data = in.data();
  const std::size_t n = in.size();
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i below = _mm_set1_epi8(0x20);
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  while (pos + 16 <= n) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
    // Unsigned "byte < 0x20" through a signed compare of flipped bytes.
    const __m128i control = _mm_cmplt_epi8(_mm_xor_si128(chunk, flip), _mm_xor_si128(below, flip));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)), control);
    const int mask = _mm_movemask_epi8(hit);
    const int high = _mm_movemask_epi8(chunk);
    if (mask != 0) {
      const int at = std::countr_zero(static_cast<unsigned>(mask));
      non_ascii |= (high & ((1 << at) - 1)) != 0;
      return pos + static_cast<std::size_t>(at);
    }
    non_ascii |= high != 0;
    pos += 16;
  }
#endif
  // Eight bytes at a time, then byte by byte.
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  while (pos + 8 <= n) {
    std::uint64_t w;
    std::memcpy(&w, data + pos, 8);
    const std::uint64_t q = w ^ (ones * '"');
    const std::uint64_t b = w ^ (ones * '\\');
    const std::uint64_t hit = ((q - ones) & ~q) | ((b - ones) & ~b) | ((w - ones * 0x20) & ~w);
    if ((hit & highs) != 0) break;  // the byte loop below finds it
    non_ascii |= (w & highs) != 0;
    pos += 8;
  }
  while (pos < n) {
    const auto c = static_cast<unsigned char>(data[pos]);
    if (c == '"' || c == '\\' || c < 0x20) return pos;
    non_ascii |= c >= 0x80;
    ++pos;
  }
  return n;
}

constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

void JsonReader::skip_whitespace() {
  while (pos_ < in_.size()) {
    const char c = in_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

JsonParseError JsonReader::make_error(JsonErrorKind kind, std::size_t position) const {
  const std::string_view before = in_.substr(0, position);
  const std::size_t last_lf = before.rfind('\n');
  const std::size_t line_start = last_lf == std::string_view::npos ? 0 : last_lf + 1;
  const auto lines =
      static_cast<std::uint64_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
  return JsonParseError{kind, 1 + lines, position - line_start};
}

bool JsonReader::fail_at(JsonErrorKind kind, std::size_t byte) {
  error_ = make_error(kind, std::min(byte + 1, in_.size()));
  return false;
}

bool JsonReader::fail_at_end(JsonErrorKind kind) {
  error_ = make_error(kind, in_.size());
  return false;
}

bool JsonReader::finish() {
  skip_whitespace();
  if (pos_ != in_.size()) return fail_at(JsonErrorKind::TrailingCharacters, pos_);
  return true;
}

bool JsonReader::enter_nesting() {
  if (--budget_ == 0) return fail_at(JsonErrorKind::RecursionLimitExceeded, pos_);
  return true;
}

bool JsonReader::read_literal(std::string_view word) {
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (pos_ + i >= in_.size()) return fail_at_end(JsonErrorKind::EofWhileParsingValue);
    if (in_[pos_ + i] != word[i]) return fail_at(JsonErrorKind::ExpectedIdent, pos_ + i);
  }
  pos_ += word.size();
  return true;
}

// At the byte after a backslash.
bool JsonReader::read_escape() {
  if (pos_ == in_.size()) return fail_at_end(JsonErrorKind::EofWhileParsingString);
  const char c = in_[pos_];
  const std::optional<char> plain = base::json_short_escape(c);
  if (!plain && c != 'u') return fail_at(JsonErrorKind::InvalidEscape, pos_);
  ++pos_;
  if (plain) {
    scratch_.push_back(*plain);
    return true;
  }
  auto escape = base::read_json_hex_escape(in_, pos_);
  if (!escape) {
    const base::HexEscapeError& e = escape.error();
    switch (e.fault) {
      case base::HexEscapeFault::End:
        return fail_at_end(JsonErrorKind::EofWhileParsingString);
      case base::HexEscapeFault::BadDigit:
        return fail_at(JsonErrorKind::InvalidEscape, e.digits + 3);
      case base::HexEscapeFault::LoneSurrogate:
        return fail_at(JsonErrorKind::LoneLeadingSurrogateInHexEscape, e.at);
      case base::HexEscapeFault::NoSecondEscape:
        return fail_at(JsonErrorKind::UnexpectedEndOfHexEscape, e.at);
    }
  }
  pos_ = escape->end;
  const char32_t u = escape->code_point;
  base::append_utf8(scratch_, u);
  return true;
}

bool JsonReader::read_string(std::string& out) {
  ++pos_;  // the opening quote
  const std::size_t start = pos_;
  bool non_ascii = false;
  std::size_t stop = find_string_stop(in_, pos_, non_ascii);
  if (stop < in_.size() && in_[stop] == '"') {
    const std::string_view text = in_.substr(start, stop - start);
    if (non_ascii && !base::is_valid_utf8(text))
      return fail_at(JsonErrorKind::InvalidUnicodeCodePoint, stop);
    out.assign(text);
    pos_ = stop + 1;
    return true;
  }
  scratch_.clear();
  for (;;) {
    scratch_.append(in_.substr(pos_, stop - pos_));
    pos_ = stop;
    if (pos_ == in_.size()) return fail_at_end(JsonErrorKind::EofWhileParsingString);
    const char c = in_[pos_];
    if (c == '"') {
      if (non_ascii && !base::is_valid_utf8(scratch_))
        return fail_at(JsonErrorKind::InvalidUnicodeCodePoint, pos_);
      out.assign(scratch_);
      ++pos_;
      return true;
    }
    if (c == '\\') {
      ++pos_;
      if (!read_escape()) return false;
    } else {
      return fail_at(JsonErrorKind::ControlCharacterWhileParsingString, pos_);
    }
    stop = find_string_stop(in_, pos_, non_ascii);
  }
}

bool JsonReader::read_number(JsonNumber& out) {
  const std::size_t begin = pos_;
  const std::size_t n = in_.size();
  const bool negative = in_[pos_] == '-';
  if (negative) {
    ++pos_;
    if (pos_ == n) return fail_at_end(JsonErrorKind::EofWhileParsingValue);
    if (!is_digit(in_[pos_])) return fail_at(JsonErrorKind::InvalidNumber, pos_);
  }
  std::uint64_t significand = 0;
  bool overflowed = false;
  bool any_nonzero = false;
  int digits_read = 0;
  auto take_digit = [&](char c) {
    const auto d = static_cast<std::uint64_t>(c - '0');
    any_nonzero |= d != 0;
    if (overflowed) return;
    if (digits_read < 19) {
      significand = significand * 10 + d;
    } else if (significand > (UINT64_MAX - d) / 10) {
      overflowed = true;
    } else {
      significand = significand * 10 + d;
    }
    ++digits_read;
  };
  if (in_[pos_] == '0') {
    take_digit('0');
    ++pos_;
    if (pos_ < n && is_digit(in_[pos_])) return fail_at(JsonErrorKind::InvalidNumber, pos_);
  } else {
    while (pos_ < n && is_digit(in_[pos_]))
      take_digit(in_[pos_++]);
  }
  bool has_fraction = false;
  std::int64_t fraction_digits = 0;
  if (pos_ < n && in_[pos_] == '.') {
    has_fraction = true;
    ++pos_;
    if (pos_ == n) return fail_at_end(JsonErrorKind::EofWhileParsingValue);
    if (!is_digit(in_[pos_])) return fail_at(JsonErrorKind::InvalidNumber, pos_);
    while (pos_ < n && is_digit(in_[pos_])) {
      take_digit(in_[pos_++]);
      if (!overflowed) ++fraction_digits;
    }
  }
  bool has_exponent = false;
  std::int64_t exponent = 0;
  bool exponent_saturated_to_zero = false;
  if (pos_ < n && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
    has_exponent = true;
    ++pos_;
    bool exp_negative = false;
    if (pos_ < n && (in_[pos_] == '+' || in_[pos_] == '-')) {
      exp_negative = in_[pos_] == '-';
      ++pos_;
    }
    if (pos_ == n) return fail_at_end(JsonErrorKind::EofWhileParsingValue);
    if (!is_digit(in_[pos_])) return fail_at(JsonErrorKind::InvalidNumber, pos_);
    std::int32_t value = 0;
    while (pos_ < n && is_digit(in_[pos_])) {
      const int d = in_[pos_] - '0';
      if (!exponent_saturated_to_zero) {
        if (value > (INT32_MAX - d) / 10) {
          if (!exp_negative && any_nonzero) return fail_at(JsonErrorKind::NumberOutOfRange, pos_);
          exponent_saturated_to_zero = true;
        } else {
          value = value * 10 + d;
        }
      }
      ++pos_;
    }
    exponent = exp_negative ? -static_cast<std::int64_t>(value) : value;
  }
  if (!has_fraction && !has_exponent && !overflowed) {
    if (!negative) {
      out = significand;
    } else if (significand == 0) {
      out = -0.0;
    } else if (significand <= (std::uint64_t{1} << 63)) {
      out = static_cast<std::int64_t>(0 - significand);
    } else {
      out = -static_cast<double>(significand);
    }
    return true;
  }
  if (!any_nonzero || exponent_saturated_to_zero) {
    out = negative ? -0.0 : 0.0;
    return true;
  }
  const std::int64_t q = exponent - fraction_digits;
  if (!overflowed && significand <= (std::uint64_t{1} << 53) && q >= -22 && q <= 22) {
    double v = static_cast<double>(significand);
    v = q < 0 ? v / kPow10[-q] : v * kPow10[q];
    out = negative ? -v : v;
    return true;
  }
  const auto parsed = num::parse_f64(in_.substr(begin, pos_ - begin));
  if (!parsed || !std::isfinite(*parsed)) return fail_at(JsonErrorKind::NumberOutOfRange, pos_ - 1);
  out = *parsed;
  return true;
}

}  // namespace js_value
