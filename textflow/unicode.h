#pragma once
// Character properties that text flow reads: Line_Break classes (Unicode
// 15.0), the East Asian set (East_Asian_Width F, W or H, Unicode 16.0), the
// unassigned Extended_Pictographic code points and the Bidi_Class groups that
// paragraph direction needs. The tables are generated; see
// textflow/tools/gen_unicode_tables.py.

#include <cstdint>

#include "textflow/unicode_tables.h"

namespace textflow {

// The Line_Break property values in the order of the generated table.
enum class LineBreakClass : std::uint8_t {
  BK, CR, LF, CM, NL, SG, WJ, ZW, GL, SP, ZWJ, B2, BA, BB, HY, CB, CL, CP, EX, IN, NS, OP,
  QU, IS, NU, PO, PR, SY, AI, AL, CJ, EB, EM, H2, H3, HL, ID, JL, JV, JT, RI, SA, XX,
};
inline constexpr int kLineBreakClassCount = 43;

// The class from the data with the mark flag in bit 7; out-of-range values are XX.
inline std::uint8_t line_break_byte(char32_t cp) {
  if (cp >= 0x110000) return static_cast<std::uint8_t>(LineBreakClass::XX);
  return tables::kLineBreakBlocks[std::size_t{tables::kLineBreakIndex[cp >> 7]} * 128 + (cp & 127)];
}
// The class from the data; out-of-range values are XX.
inline LineBreakClass line_break_class(char32_t cp) {
  return static_cast<LineBreakClass>(line_break_byte(cp) & 0x7f);
}
// A complex-context (SA) character whose general category is Mn or Mc.
inline bool is_complex_mark(char32_t cp) { return (line_break_byte(cp) & 0x80) != 0; }
// East_Asian_Width F, W or H (Unicode 16.0), found by bisection.
bool is_east_asian(char32_t cp);
// Extended_Pictographic and not yet assigned.
bool is_unassigned_pictographic(char32_t cp);

// The Bidi_Class values that paragraph direction tells apart; every other
// class is Other.
enum class BidiGroup : std::uint8_t { Other, L, R, AL, B, LRI, RLI, FSI, PDI };
BidiGroup bidi_group(char32_t cp);

}  // namespace textflow
