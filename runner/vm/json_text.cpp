#include "runner/vm/json_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/fault.h"
#include "num/float_text.h"

namespace runner {

namespace {

// How many bytes each byte grows by in a JSON string literal: 0 for bytes
// kept as they are, 1 for the short escapes, 5 for \u00XX.
constexpr std::array<std::uint8_t, 256> kGrowth = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c)
    t[c] = 5;
  t['\t'] = t['\n'] = t['\r'] = t['"'] = t['\\'] = 1;
  return t;
}();

}  // namespace

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Whether any of the eight bytes in `w` needs an escape: below 0x20, the
// quote or the backslash. Exact for the word as a whole.
bool word_needs_escape(std::uint64_t w) {
  const std::uint64_t control = (w - kOnes * 0x20) & ~w;
  const std::uint64_t q = w ^ (kOnes * '"');
  const std::uint64_t quote = (q - kOnes) & ~q;
  const std::uint64_t b = w ^ (kOnes * '\\');
  const std::uint64_t backslash = (b - kOnes) & ~b;
  return ((control | quote | backslash) & kHighs) != 0;
}

std::uint64_t load_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

#if defined(__SSE2__)
// Of sixteen bytes: which need an escape (bit i for byte i), and which of
// those take a short one (the quote, the backslash, tab, line feed, return).
struct EscapeMasks {
  unsigned any;
  unsigned short_form;
};

EscapeMasks escape_masks(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  // Unsigned "byte < 0x20" through a signed compare of flipped bytes.
  const __m128i control =
      _mm_cmplt_epi8(_mm_xor_si128(v, flip), _mm_xor_si128(_mm_set1_epi8(0x20), flip));
  const __m128i quote_or_backslash = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
  const __m128i short_control =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
  return {static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, quote_or_backslash))),
          static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(quote_or_backslash, short_control)))};
}
#endif

// How many bytes the escapes add to `text`.
std::size_t escape_growth(std::string_view text) {
  std::size_t growth = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const EscapeMasks m = escape_masks(text.data() + i);
    if (m.any == 0) continue;
    // One more byte for each escape, four more for each \u00XX.
    growth += static_cast<std::size_t>(std::popcount(m.any)) +
              4 * static_cast<std::size_t>(std::popcount(m.any & ~m.short_form));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    if (!word_needs_escape(load_word(text.data() + i))) continue;
    for (std::size_t k = i; k < i + 8; ++k)
      growth += kGrowth[static_cast<unsigned char>(text[k])];
  }
  for (; i < n; ++i)
    growth += kGrowth[static_cast<unsigned char>(text[i])];
  return growth;
}

char* put_escape(char* p, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  *p++ = '\\';
  switch (c) {
    case '\t':
      *p++ = 't';
      break;
    case '\n':
      *p++ = 'n';
      break;
    case '\r':
      *p++ = 'r';
      break;
    case '"':
    case '\\':
      *p++ = static_cast<char>(c);
      break;
    default:
      *p++ = 'u';
      *p++ = '0';
      *p++ = '0';
      *p++ = kHex[c >> 4];
      *p++ = kHex[c & 15];
  }
  return p;
}

// Writes the escaped text at `p`; gives the end.
char* write_escaped(std::string_view text, char* p) {
  const char* src = text.data();
  const std::size_t n = text.size();
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    for (unsigned m = escape_masks(src + i).any; m != 0; m &= m - 1) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(m));
      std::memcpy(p, src + run, at - run);
      p += at - run;
      run = at + 1;
      p = put_escape(p, static_cast<unsigned char>(src[at]));
    }
  }
#endif
  while (i < n) {
    if (i + 8 <= n && !word_needs_escape(load_word(src + i))) {
      i += 8;
      continue;
    }
    const std::size_t stop = i + 8 <= n ? i + 8 : n;
    for (; i < stop; ++i) {
      const auto c = static_cast<unsigned char>(src[i]);
      if (kGrowth[c] == 0) continue;
      std::memcpy(p, src + run, i - run);
      p += i - run;
      run = i + 1;
      p = put_escape(p, c);
    }
  }
  std::memcpy(p, src + run, n - run);
  return p + (n - run);
}

}  // namespace

void push_json_string(std::string_view text, std::string& out) {
  // One pass measures (eight bytes at a time), the second writes through a
  // pointer into exactly the room needed.
  const std::size_t growth = escape_growth(text);
  const std::size_t start = out.size();
  const std::size_t total = start + text.size() + growth + 2;
  std::size_t written = 0;
  out.resize_and_overwrite(total, [&](char* buf, std::size_t) {
    char* p = buf + start;
    *p++ = '"';
    p = write_escaped(text, p);
    *p++ = '"';
    written = static_cast<std::size_t>(p - buf);
    return total;
  });
  base::check(written == total, "JSON string length as measured");
}

void write_value_json(const plan::Value& value, std::string& out, JsonNumberWriter number_writer) {
  write_value_json_bounded(value, out, number_writer, SIZE_MAX);
}

bool write_value_json_bounded(const plan::Value& value, std::string& out,
                              JsonNumberWriter number_writer, std::size_t max_bytes) {
  const std::size_t start = out.size();
  // An explicit stack keeps deep values off the call stack: each frame is a
  // container and the index of its next element.
  struct Frame {
    std::span<const plan::Value> elements;
    std::size_t next;
  };
  std::vector<Frame> stack;
  const plan::Value* v = &value;
  while (true) {
    while (v->is_option() && v->option_value() != nullptr)
      v = v->option_value();
    if (v->is_list_block()) {
      out.push_back('[');
      stack.push_back({v->elements(), 0});
    } else if (v->is_number()) {
      number_writer(out, v->as_number());
    } else if (v->is_bool()) {
      out.append(v->as_bool() ? "true" : "false");
    } else if (v->is_text()) {
      std::string_view text = v->as_text();
      std::size_t used = out.size() - start;
      if (max_bytes != SIZE_MAX && text.size() > max_bytes - std::min(used, max_bytes)) {
        // Only what can still show is written.
        push_json_string(text.substr(0, max_bytes - std::min(used, max_bytes) + 1), out);
        return false;
      }
      push_json_string(text, out);
    } else {
      out.append("null");  // unit, the empty option
    }
    if (out.size() - start > max_bytes) return false;
    v = nullptr;
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next < top.elements.size()) {
        if (top.next > 0) out.push_back(',');
        v = &top.elements[top.next++];
        break;
      }
      out.push_back(']');
      stack.pop_back();
    }
    if (v == nullptr) return true;
  }
}

}  // namespace runner

namespace runner {

std::string json_number_text(double value) {
  std::string out;
  push_json_number(out, value);
  return out;
}

void push_json_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    auto whole = static_cast<std::int64_t>(value);
    if (whole < 0) out.push_back('-');
    num::append_u64(out, static_cast<std::uint64_t>(whole < 0 ? -whole : whole));
    return;
  }
  num::fmt_f64_shortest(out, value);
}

void push_json_number_keep_sign(std::string& out, double value) {
  if (value == 0 && std::signbit(value)) {
    out.append("-0");
    return;
  }
  push_json_number(out, value);
}

}  // namespace runner
