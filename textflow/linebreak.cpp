#include "textflow/linebreak.h"

#include <array>
#include <limits>

#include "base/fault.h"
#include "base/utf.h"
#include "textflow/unicode.h"

namespace textflow {
namespace {

using C = LineBreakClass;

constexpr bool is_any(C c, std::initializer_list<C> set) {
  for (C s : set)
    if (c == s) return true;
  return false;
}

// Line_Break class as the tailoring rules read it: everything from U+E0200
// upwards counts as XX.
C class_of(char32_t cp) { return cp >= 0xE0200 ? C::XX : line_break_class(cp); }

// LB1: the classes the pair rules see, from the table byte.
C resolve_byte(std::uint8_t raw, bool cj_as_id) {
  switch (C c = static_cast<C>(raw & 0x7f)) {
    case C::AI:
    case C::SG:
    case C::XX:
      return C::AL;
    case C::SA:
      return (raw & 0x80) ? C::CM : C::AL;
    case C::CJ:
      return cj_as_id ? C::ID : C::NS;
    default:
      return c;
  }
}

// ---------------------------------------------------------------------------
// The Latin-1 pair table: column groups of the following character and, per
// preceding character, the groups before which a break is allowed.

struct PairTable {
  std::array<std::uint8_t, 256> column{};  // group 0..12; 0xff outside the table
  std::array<std::uint16_t, 256> row{};    // bit k: break before group Kk
  std::array<bool, 256> has_row{};
};

PairTable build_pair_table() {
  PairTable t;
  t.column.fill(0xff);
  auto col = [&](std::initializer_list<std::pair<unsigned, unsigned>> ranges, int group) {
    for (auto [a, b] : ranges)
      for (unsigned c = a; c <= b; ++c) t.column[c] = static_cast<std::uint8_t>(group);
  };
  auto chars = [](std::string_view s) {
    std::vector<std::pair<unsigned, unsigned>> out;
    for (unsigned char ch : s) out.emplace_back(ch, ch);
    return out;
  };
  auto col_s = [&](std::string_view s, int group) {
    for (auto [a, b] : chars(s)) col({{a, b}}, group);
  };
  col_s("!),./:;?]}", 0);
  col({{0x80, 0x9f}, {0xab, 0xab}, {0xad, 0xad}, {0xbb, 0xbb}}, 0);
  col_s("\"'", 1);
  col_s("#&*=>@^_`~", 2);
  col({{'A', 'Z'}, {'a', 'z'}}, 2);
  col_s("$", 3);
  col_s("%+\\", 4);
  col_s("([{", 5);
  col_s("-|", 6);
  col({{0x7f, 0x7f}}, 6);
  col({{'0', '9'}}, 7);
  col_s("<", 8);
  col({{0xa0, 0xa0}}, 9);
  col({{0xa1, 0xa5}, {0xb0, 0xb1}, {0xbf, 0xbf}}, 10);
  col({{0xa6, 0xaa}, {0xac, 0xac}, {0xae, 0xaf}, {0xb2, 0xb3}, {0xb5, 0xba}, {0xbc, 0xbe}, {0xc0, 0xff}},
      11);
  col({{0xb4, 0xb4}}, 12);

  auto mask = [](std::initializer_list<int> groups) {
    std::uint16_t m = 0;
    for (int g : groups) m = static_cast<std::uint16_t>(m | (1u << g));
    return m;
  };
  auto row = [&](std::initializer_list<std::pair<unsigned, unsigned>> ranges, std::uint16_t m) {
    for (auto [a, b] : ranges)
      for (unsigned c = a; c <= b; ++c) {
        t.row[c] = m;
        t.has_row[c] = true;
      }
  };
  auto row_s = [&](std::string_view s, std::uint16_t m) {
    for (auto [a, b] : chars(s)) row({{a, b}}, m);
  };
  row_s("!}", mask({5, 8, 10, 11, 12}));
  row_s("\"", mask({5, 8}));
  row_s("#&*=>~", mask({5, 8, 12}));
  row_s("$", mask({10, 12}));
  row_s("%)+,.:;\\]", mask({5, 8, 10, 12}));
  row_s("'([{", 0);
  row({{0xa0, 0xa1}, {0xab, 0xab}, {0xb4, 0xb4}, {0xbb, 0xbb}, {0xbf, 0xbf}}, 0);
  row_s("-", mask({1, 2, 4, 5, 6, 8, 9, 10, 12}));
  row_s("/", mask({10, 11, 12}));
  row_s("<@^_`", mask({12}));
  row({{'0', '9'}, {'A', 'Z'}, {'a', 'z'}, {0x7f, 0x84}, {0x86, 0x9f}, {0xa6, 0xaa}, {0xac, 0xac},
       {0xae, 0xaf}, {0xb2, 0xb3}, {0xb5, 0xba}, {0xbc, 0xbe}, {0xc0, 0xff}},
      mask({12}));
  row_s("?", mask({2, 3, 4, 5, 6, 7, 8, 10, 11, 12}));
  row_s("|", mask({5, 8, 9, 10, 11, 12}));
  row({{0x85, 0x85}}, 0x1fff);
  row({{0xa2, 0xa5}, {0xb0, 0xb1}}, mask({3, 4, 5, 10, 12}));
  row({{0xad, 0xad}}, mask({2, 3, 4, 5, 7, 8, 9, 10, 11, 12}));
  for (unsigned c = 0x21; c <= 0xff; ++c)
    base::check(t.has_row[c] && t.column[c] != 0xff, "line break pair table covers U+0021..U+00FF");
  return t;
}

const PairTable& pair_table() {
  static const PairTable table = build_pair_table();
  return table;
}

bool pair_breaks(char32_t prev, char32_t cur) {
  const auto& t = pair_table();
  return (t.row[prev] >> t.column[cur]) & 1u;
}

// ---------------------------------------------------------------------------

constexpr std::array<char32_t, 11> kHyphens = {0x002D, 0x058A, 0x05BE, 0x1400, 0x2010, 0x2012,
                                               0x2013, 0x2E17, 0x2E40, 0x2E5D, 0x10EAD};
constexpr std::array<char32_t, 10> kViramas = {0x094D, 0x09CD, 0x0A4D, 0x0ACD, 0x0B4D,
                                               0x0BCD, 0x0C4D, 0x0CCD, 0x0D4D, 0x0DCA};
constexpr std::array<char32_t, 6> kOpeningQuotes = {0x00AB, 0x2018, 0x201B, 0x201C, 0x201F, 0x2039};
constexpr std::array<char32_t, 4> kClosingQuotes = {0x00BB, 0x2019, 0x201D, 0x203A};

template <std::size_t N>
bool one_of(char32_t cp, const std::array<char32_t, N>& set) {
  for (char32_t c : set)
    if (c == cp) return true;
  return false;
}

// The decoded text: one entry per code point.
struct Chars {
  std::vector<char32_t> cp;
  std::vector<std::uint64_t> at;  // byte offset of each code point
  std::uint64_t len = 0;
};

Chars decode(std::string_view text) {
  Chars c;
  c.cp.reserve(text.size());
  c.at.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    c.at.push_back(pos);
    c.cp.push_back(base::decode_utf8(text, pos));
  }
  c.len = text.size();
  return c;
}

struct Base {
  char32_t cp;
  std::size_t index;  // index of the character (or of the combining run's start)
};

// The base character before index i: walks back over CM; a combining run at
// the start or after a break, space or zero-width space stands for 'a'.
std::optional<Base> preceding_base(const Chars& c, std::size_t i) {
  if (i == 0) return std::nullopt;
  std::size_t j = i;
  while (j > 0 && class_of(c.cp[j - 1]) == C::CM) --j;
  if (j == i) return Base{c.cp[i - 1], i - 1};
  if (j == 0 || is_any(class_of(c.cp[j - 1]), {C::BK, C::CR, C::LF, C::NL, C::ZW, C::SP}))
    return Base{U'a', j};
  return Base{c.cp[j - 1], j - 1};
}

std::optional<char32_t> next_base(const Chars& c, std::size_t i) {
  for (; i < c.cp.size(); ++i)
    if (class_of(c.cp[i]) != C::CM) return c.cp[i];
  return std::nullopt;
}

// The text before index i ends in a number: skipping CM and passing IS or SY,
// the first other character is NU.
bool follows_number(const Chars& c, std::size_t i) {
  while (i > 0) {
    const C k = class_of(c.cp[i - 1]);
    if (k == C::CM || k == C::IS || k == C::SY) {
      --i;
      continue;
    }
    return k == C::NU;
  }
  return false;
}

enum class Decision { NoBreak, Break, Undecided };

Decision numeric_break_rule(const Chars& c, std::size_t i) {
  const C cur = class_of(c.cp[i]);
  if (cur != C::OP && cur != C::PO && cur != C::PR) return Decision::Undecided;
  const auto b = preceding_base(c, i);
  if (!b) return Decision::Undecided;
  const C bc = class_of(b->cp);
  if (cur == C::OP) {
    if (bc != C::PO && bc != C::PR) return Decision::Undecided;
    auto next = next_base(c, i + 1);
    return next && class_of(*next) == C::NU ? Decision::NoBreak : Decision::Break;
  }
  if (bc == C::CL || bc == C::CP)
    return follows_number(c, b->index) ? Decision::NoBreak : Decision::Break;
  if (bc == C::IS || bc == C::SY)
    return follows_number(c, i) ? Decision::NoBreak : Decision::Undecided;
  return Decision::Undecided;
}

bool alphabetic_like(char32_t cp) {
  if (cp >= 0xE0200) return true;
  return is_any(line_break_class(cp), {C::AL, C::HL, C::AI, C::SA, C::SG, C::XX});
}

bool context_break_rule(const Chars& c, std::size_t i, bool verdict) {
  const char32_t cur = c.cp[i];
  if (verdict) {
    if (!alphabetic_like(cur)) return true;
    const auto h = preceding_base(c, i);
    if (!h || !one_of(h->cp, kHyphens)) return true;
    const auto q = preceding_base(c, h->index);
    const bool word_initial =
        !q || q->cp == U'\t' ||
        is_any(class_of(q->cp), {C::BK, C::CR, C::LF, C::NL, C::ZW, C::GL, C::SP});
    if (!word_initial) return true;
  }
  const C cc = class_of(cur);
  if (is_any(cc, {C::CM, C::WJ, C::GL, C::ZWJ, C::BA, C::HY, C::CL, C::CP, C::EX, C::IN, C::NS,
                  C::IS, C::SY}))
    return false;
  const bool opening = one_of(cur, kOpeningQuotes);
  if (!opening && !is_east_asian(cur)) return false;
  const auto b = preceding_base(c, i);
  if (!b) return false;
  const C bc = class_of(b->cp);
  if (is_any(bc, {C::WJ, C::GL, C::ZWJ, C::BB, C::OP})) return false;
  if (is_any(bc, {C::NU, C::AL, C::HL}) && cc == C::OP) return true;
  if (opening && is_east_asian(b->cp)) {
    const auto next = next_base(c, i + 1);
    if (next && is_east_asian(*next)) return true;
  }
  if (bc == C::QU && one_of(b->cp, kClosingQuotes) && is_east_asian(cur)) {
    const auto before = preceding_base(c, b->index);
    if (before) return is_east_asian(before->cp);
  }
  return false;
}

bool is_space_or_tab(char32_t cp) { return cp == U' ' || cp == U'\t'; }

}  // namespace

// ---------------------------------------------------------------------------
// UAX #14 (Unicode 15.0), rules LB2 to LB31 with the regular-expression number
// rule of its Example 7.

namespace {

// The UAX #14 pair rules over resolved classes, one position at a time: the
// verdict before code point i is asked (or not) before the state steps over it.
class Uax14 {
 public:
  Uax14(std::span<const char32_t> text, std::span<const C> resolved) : text(text), resolved(resolved) {
    if (text.empty()) return;
    eff = resolved[0];
    if (eff == C::CM || eff == C::ZWJ) eff = C::AL;  // LB10 at the start
    eff_cp = text[0];
    before_spaces = eff;
    in_number = eff == C::NU;
    ri_run = eff == C::RI ? 1 : 0;
    raw_prev = resolved[0];
  }

  // Break (allowed or mandatory) before code point i (i > 0, state at i).
  bool verdict(std::size_t i) const {
    const std::size_t n = text.size();
    const C raw = resolved[i];
    const C a_raw = raw_prev;
    const C a = eff;
    const bool absorbed = absorbs(a, raw);
    C b = raw;
    if (a_raw == C::BK) return true;                                   // LB4
    if (a_raw == C::CR && raw == C::LF) return false;                  // LB5
    if (a_raw == C::CR || a_raw == C::LF || a_raw == C::NL) return true;
    if (is_any(raw, {C::BK, C::CR, C::LF, C::NL})) return false;       // LB6
    if (raw == C::SP || raw == C::ZW) return false;                    // LB7
    if (before_spaces == C::ZW && (a == C::ZW || a == C::SP)) return true;  // LB8
    if (a_raw == C::ZWJ) return false;                                 // LB8a
    if (absorbed) return false;                                        // LB9
    if (b == C::CM || b == C::ZWJ) b = C::AL;                          // LB10
    if (a == C::WJ || b == C::WJ) return false;                        // LB11
    if (a == C::GL) return false;                                      // LB12
    if (b == C::GL && !is_any(a, {C::SP, C::BA, C::HY})) return false; // LB12a
    if (is_any(b, {C::CL, C::CP, C::EX, C::IS, C::SY})) return false;  // LB13
    if (before_spaces == C::OP) return false;                          // LB14
    if (before_spaces == C::QU && b == C::OP) return false;            // LB15
    if ((before_spaces == C::CL || before_spaces == C::CP) && b == C::NS) return false;  // LB16
    if (before_spaces == C::B2 && b == C::B2) return false;            // LB17
    if (a == C::SP) return true;                                       // LB18
    if (a == C::QU || b == C::QU) return false;                        // LB19
    if (a == C::CB || b == C::CB) return true;                         // LB20
    if (is_any(b, {C::BA, C::HY, C::NS}) || a == C::BB) return false;  // LB21
    if (eff_before == C::HL && (a == C::HY || a == C::BA)) return false;  // LB21a
    if (a == C::SY && b == C::HL) return false;                        // LB21b
    if (b == C::IN) return false;                                      // LB22
    if ((a == C::AL || a == C::HL) && b == C::NU) return false;        // LB23
    if (a == C::NU && (b == C::AL || b == C::HL)) return false;
    if (a == C::PR && is_any(b, {C::ID, C::EB, C::EM})) return false;  // LB23a
    if (is_any(a, {C::ID, C::EB, C::EM}) && b == C::PO) return false;
    if ((a == C::PR || a == C::PO) && (b == C::AL || b == C::HL)) return false;  // LB24
    if ((a == C::AL || a == C::HL) && (b == C::PR || b == C::PO)) return false;
    // LB25, regular-expression form.
    if ((a == C::PR || a == C::PO) && b == C::NU) return false;
    if ((a == C::PR || a == C::PO) && (b == C::OP || b == C::HY)) {
      std::size_t j = i + 1;
      while (j < n && is_any(resolved[j], {C::CM, C::ZWJ})) ++j;
      if (j < n && resolved[j] == C::NU) return false;
    }
    if ((a == C::OP || a == C::HY) && b == C::NU) return false;
    if (in_number && is_any(b, {C::NU, C::SY, C::IS, C::CL, C::CP})) return false;
    if ((in_number || number_closed) && (b == C::PO || b == C::PR)) return false;
    if (a == C::JL && is_any(b, {C::JL, C::JV, C::H2, C::H3})) return false;  // LB26
    if ((a == C::JV || a == C::H2) && (b == C::JV || b == C::JT)) return false;
    if ((a == C::JT || a == C::H3) && b == C::JT) return false;
    if (is_any(a, {C::JL, C::JV, C::JT, C::H2, C::H3}) && b == C::PO) return false;  // LB27
    if (a == C::PR && is_any(b, {C::JL, C::JV, C::JT, C::H2, C::H3})) return false;
    if ((a == C::AL || a == C::HL) && (b == C::AL || b == C::HL)) return false;  // LB28
    if (a == C::IS && (b == C::AL || b == C::HL)) return false;        // LB29
    if (is_any(a, {C::AL, C::HL, C::NU}) && b == C::OP && !is_east_asian(text[i])) return false;  // LB30
    if (a == C::CP && is_any(b, {C::AL, C::HL, C::NU}) && !is_east_asian(eff_cp)) return false;
    if (a == C::RI && b == C::RI && ri_run % 2 == 1) return false;     // LB30a
    if (b == C::EM && (a == C::EB || is_unassigned_pictographic(eff_cp))) return false;  // LB30b
    return true;                                                       // LB31
  }

  // Moves the state over code point i.
  void step(std::size_t i) {
    const C raw = resolved[i];
    const bool absorbed = absorbs(eff, raw);
    raw_prev = raw;
    if (absorbed) return;  // the mark belongs to the character before it
    C b = raw;
    if (b == C::CM || b == C::ZWJ) b = C::AL;
    if (b == C::NU) {
      in_number = true;
      number_closed = false;
    } else if ((b == C::SY || b == C::IS) && in_number) {
      number_closed = false;
    } else if ((b == C::CL || b == C::CP) && in_number) {
      in_number = false;
      number_closed = true;
    } else {
      in_number = false;
      number_closed = false;
    }
    ri_run = b == C::RI ? ri_run + 1 : 0;
    eff_before = eff;
    eff = b;
    eff_cp = text[i];
    if (b != C::SP) before_spaces = b;
  }

 private:
  static bool absorbs(C a, C raw) {
    return (raw == C::CM || raw == C::ZWJ) && !is_any(a, {C::BK, C::CR, C::LF, C::NL, C::SP, C::ZW});
  }

  std::span<const char32_t> text;
  std::span<const C> resolved;
  // State of the effective (combining-mark-absorbed) sequence before the position.
  C eff = C::XX;
  char32_t eff_cp = 0;
  C eff_before = C::XX;        // effective class before `eff` (for LB21a)
  C before_spaces = C::XX;     // last effective class that is not SP
  bool in_number = false;      // eff ends NU (NU|SY|IS)*
  bool number_closed = false;  // eff is CL or CP right after such a run
  int ri_run = 0;
  C raw_prev = C::XX;
};

std::vector<bool> verdicts(std::span<const char32_t> text, std::span<const C> resolved) {
  std::vector<bool> out(text.size(), false);
  Uax14 rules(text, resolved);
  for (std::size_t i = 1; i < text.size(); ++i) {
    out[i] = rules.verdict(i);
    rules.step(i);
  }
  return out;
}

}  // namespace

std::vector<bool> uax14_verdicts(std::span<const char32_t> text, bool cj_as_id) {
  std::vector<C> resolved(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) resolved[i] = resolve_byte(line_break_byte(text[i]), cj_as_id);
  return verdicts(text, resolved);
}

// ---------------------------------------------------------------------------

std::vector<std::uint64_t> break_opportunities(std::string_view text,
                                               std::span<const std::uint64_t> complex_breaks,
                                               bool preserve) {
  std::vector<std::uint64_t> out;
  const Chars c = decode(text);
  const std::size_t n = c.cp.size();
  // With CJ present the verdict runs over a copy whose CJ characters read as
  // ideographs (U+4E00 or U+20000, same UTF-8 length): CJ resolves to ID.
  std::vector<C> resolved(n);
  bool has_cj = false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t raw = line_break_byte(c.cp[i]);
    has_cj = has_cj || static_cast<C>(raw & 0x7f) == C::CJ;
    resolved[i] = resolve_byte(raw, true);
  }
  std::vector<char32_t> copy;
  if (has_cj) {
    copy = c.cp;
    for (char32_t& cp : copy)
      if (line_break_class(cp) == C::CJ) cp = cp >= 0x800 && cp <= 0xFFFF ? 0x4E00 : 0x20000;
  }
  Uax14 rules(has_cj ? std::span<const char32_t>(copy) : std::span<const char32_t>(c.cp), resolved);

  std::size_t complex_cursor = 0;
  auto push = [&](std::size_t i) { out.push_back(c.at[i]); };
  for (std::size_t i = 1; i < n; rules.step(i), ++i) {
    const char32_t cur = c.cp[i];
    const char32_t prev = c.cp[i - 1];
    const char32_t pp = i >= 2 ? c.cp[i - 2] : 0;
    const std::uint64_t p = c.at[i];
    if (prev == U'\n') {  // 1
      push(i);
      continue;
    }
    if (cur == U'\t' || cur == U'\n' || cur == U' ') continue;  // 2
    if (cur == U'\r' && !preserve) continue;                     // 3
    if (cur == 0x0B || cur == 0x0C || (cur == U'\r' && preserve)) {  // 4
      if (!is_space_or_tab(prev) && !(prev == U'\r' && !preserve)) continue;
      if (!preserve || cur == 0x0B) {
        push(i);
        continue;
      }
      std::size_t j = i;
      while (j < n && (c.cp[j] == 0x0C || c.cp[j] == U'\r')) ++j;
      if (j == n || c.cp[j] == U'\t' || c.cp[j] == U'\n' || c.cp[j] == U' ') continue;
      push(i);
      continue;
    }
    if (prev == 0x0B || prev == 0x0C || (prev == U'\r' && preserve)) continue;  // 5
    if (is_space_or_tab(prev)) {                                               // 6
      push(i);
      continue;
    }
    if (prev == 0x2028 || prev == 0x2029 || prev == 0x85 || prev == U'\r') {  // 7
      push(i);
      continue;
    }
    if (cur == 0x2028 || cur == 0x2029 || cur == 0x85) continue;  // 8
    if (line_break_class(prev) == C::SA && line_break_class(cur) == C::SA) {  // 9
      while (complex_cursor < complex_breaks.size() && complex_breaks[complex_cursor] < p)
        ++complex_cursor;
      if (complex_cursor < complex_breaks.size() && complex_breaks[complex_cursor] == p) push(i);
      continue;
    }
    bool to_number_rule = false;
    if (prev == U'-') {  // 10
      if (cur >= U'0' && cur <= U'9') {
        const bool alnum = (pp >= U'0' && pp <= U'9') || (pp >= U'A' && pp <= U'Z') ||
                           (pp >= U'a' && pp <= U'z');
        if (alnum) push(i);
        continue;
      }
      if (cur >= 0x21 && cur <= 0x7E) {
        if (pair_breaks(prev, cur)) push(i);
        continue;
      }
      to_number_rule = true;
    }
    if (!to_number_rule && prev >= 0x21 && prev <= 0xFF && cur >= 0x21 && cur <= 0xFF) {  // 11
      if (pair_breaks(prev, cur)) push(i);
      continue;
    }
    switch (numeric_break_rule(c, i)) {  // 12
      case Decision::Break:
        push(i);
        continue;
      case Decision::NoBreak:
        continue;
      case Decision::Undecided:
        break;
    }
    if (context_break_rule(c, i, rules.verdict(i))) push(i);  // 13
  }
  out.push_back(c.len);
  return out;
}

bool continues_cluster(char32_t ch, char32_t previous) {
  if (ch >= 0xE0200) return true;
  const C k = line_break_class(ch);
  if (is_any(k, {C::CM, C::GL, C::ZWJ, C::XX})) return true;
  if (k == C::SA && is_any(line_break_class(previous), {C::CM, C::SA})) return true;
  if ((ch >= 0xE0020 && ch <= 0xE007F) || (ch >= 0x1F3FB && ch <= 0x1F3FF) ||
      (ch >= 0xFE00 && ch <= 0xFE0F) || (ch >= 0xE0100 && ch <= 0xE01EF) || ch == 0x0F7F)
    return true;
  return previous == 0x200D || one_of(previous, kViramas);
}

bool splits_cluster(std::string_view text, std::size_t position) {
  if (position == 0 || position >= text.size()) return false;
  std::size_t back = position - 1;
  while (back > 0 && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80) --back;
  std::size_t pos = back;
  const char32_t before = base::decode_utf8(text, pos);
  pos = position;
  const char32_t at = base::decode_utf8(text, pos);
  if (before == U'\n' || before == U'\r' || before == 0x85 || before == 0x2028 || before == 0x2029)
    return false;
  if (!continues_cluster(at, before)) return false;
  const C kb = line_break_class(before);
  const C ka = line_break_class(at);
  if (kb == C::SA && ka == C::SA) return false;
  if (ka == C::GL && is_any(kb, {C::SP, C::BA, C::HY})) return false;
  return true;
}

std::uint64_t text_breaks_utf16(std::string_view text, std::span<const std::uint32_t> complex16,
                                std::span<std::uint32_t> out) {
  if (!base::is_valid_utf8(text)) return 0;
  // UTF-16 offsets of the complex list to byte offsets, one forward walk.
  std::vector<std::uint64_t> complex;
  std::size_t pos = 0;
  std::uint64_t units = 0;
  for (std::uint32_t want : complex16) {
    while (units < want && pos < text.size()) {
      const char32_t cp = base::decode_utf8(text, pos);
      units += cp >= 0x10000 ? 2 : 1;
    }
    if (units == want && (complex.empty() || pos > complex.back())) complex.push_back(pos);
  }
  const auto breaks = break_opportunities(text, complex, false);
  std::uint64_t count = 0;
  pos = 0;
  units = 0;
  for (std::uint64_t b : breaks) {
    if (b != text.size() && splits_cluster(text, b)) continue;
    while (pos < b) {
      const char32_t cp = base::decode_utf8(text, pos);
      units += cp >= 0x10000 ? 2 : 1;
    }
    if (count < out.size()) out[count] = static_cast<std::uint32_t>(units);
    ++count;
  }
  return count;
}

}  // namespace textflow

extern "C" std::uint64_t loram_text_breaks(const std::uint8_t* text, std::uint64_t text_len,
                                           const std::uint32_t* complex16,
                                           std::uint64_t complex16_count, std::uint32_t* out,
                                           std::uint64_t out_capacity) {
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  if (text_len != 0 && (text == nullptr || text_len >= kTop)) return 0;
  if (complex16_count != 0 && (complex16 == nullptr || complex16_count >= (std::uint64_t{1} << 61)))
    return 0;
  try {
    const std::string_view s(reinterpret_cast<const char*>(text), text_len);
    return textflow::text_breaks_utf16(
        s, std::span<const std::uint32_t>(complex16, complex16_count),
        std::span<std::uint32_t>(out, out == nullptr ? 0 : out_capacity));
  } catch (...) {
    // Nothing crosses the C boundary; an allocation failure is a refusal.
    return 0;
  }
}
