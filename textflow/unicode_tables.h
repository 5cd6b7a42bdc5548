#pragma once
// The generated Unicode tables behind textflow/unicode.h.

#include <cstddef>
#include <cstdint>

namespace textflow::tables {

struct CodeRange {
  char32_t first;
  char32_t last;
};
struct BidiRange {
  char32_t first;
  char32_t last;
  std::uint8_t group;
};

// Line_Break class per code point: kLineBreakBlocks[kLineBreakIndex[cp >> 7] * 128 + (cp & 127)].
// Bit 7 marks a complex-context (SA) character that is a mark (Mn or Mc).
extern const std::uint16_t kLineBreakIndex[];
extern const std::uint8_t kLineBreakBlocks[];
extern const CodeRange kEastAsian[];
extern const std::size_t kEastAsianCount;
extern const CodeRange kUnassignedPictographic[];
extern const std::size_t kUnassignedPictographicCount;
extern const BidiRange kBidi[];
extern const std::size_t kBidiCount;

}  // namespace textflow::tables
