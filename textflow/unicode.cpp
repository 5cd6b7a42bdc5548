#include "textflow/unicode.h"

#include <algorithm>

#include "textflow/unicode_tables.h"

namespace textflow {
namespace {

bool in_ranges(const tables::CodeRange* ranges, std::size_t count, char32_t cp) {
  const auto* end = ranges + count;
  const auto* it = std::upper_bound(ranges, end, cp,
                                    [](char32_t c, const tables::CodeRange& r) { return c < r.first; });
  return it != ranges && cp <= (it - 1)->last;
}

}  // namespace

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
