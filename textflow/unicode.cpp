#include "textflow/unicode.h"

#include <algorithm>

#include "textflow/unicode_tables.h"

namespace textflow {
namespace {

std::uint8_t raw_class(char32_t cp) {
  if (cp >= 0x110000) return static_cast<std::uint8_t>(LineBreakClass::XX);
  return tables::kLineBreakBlocks[std::size_t{tables::kLineBreakIndex[cp >> 7]} * 128 + (cp & 127)];
}

bool in_ranges(const tables::CodeRange* ranges, std::size_t count, char32_t cp) {
  const auto* end = ranges + count;
  const auto* it = std::upper_bound(ranges, end, cp,
                                    [](char32_t c, const tables::CodeRange& r) { return c < r.first; });
  return it != ranges && cp <= (it - 1)->last;
}

}  // namespace

LineBreakClass line_break_class(char32_t cp) {
  return static_cast<LineBreakClass>(raw_class(cp) & 0x7f);
}

bool is_complex_mark(char32_t cp) { return (raw_class(cp) & 0x80) != 0; }

bool is_east_asian(char32_t cp) {
  return in_ranges(tables::kEastAsian, tables::kEastAsianCount, cp);
}

bool is_unassigned_pictographic(char32_t cp) {
  return in_ranges(tables::kUnassignedPictographic, tables::kUnassignedPictographicCount, cp);
}

BidiGroup bidi_group(char32_t cp) {
  const auto* begin = tables::kBidi;
  const auto* end = begin + tables::kBidiCount;
  const auto* it = std::upper_bound(begin, end, cp,
                                    [](char32_t c, const tables::BidiRange& r) { return c < r.first; });
  if (it == begin || cp > (it - 1)->last) return BidiGroup::Other;
  return static_cast<BidiGroup>((it - 1)->group);
}

}  // namespace textflow
