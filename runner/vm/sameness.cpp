#include "runner/vm/sameness.h"

#include <algorithm>
#include <cstring>

namespace runner {

using plan::Value;
using plan::ValueTag;

bool values_identical(const Value& a, const Value& b) {
  if (a.tag() != b.tag()) return false;
  const unsigned char* x = a.raw_bytes();
  const unsigned char* y = b.raw_bytes();
  switch (a.tag()) {
    case ValueTag::Bool:
      return x[1] == y[1];
    case ValueTag::InlineStr:
      return std::memcmp(x + 1, y + 1, 15) == 0;
    case ValueTag::Unit:
    case ValueTag::Absent:
      return true;
    default:
      // Numbers by their 64-bit pattern; shared parts by address.
      return std::memcmp(x + 8, y + 8, 8) == 0;
  }
}

bool same_value(const Value& a_in, const Value& b_in) {
  const Value* a = &a_in;
  const Value* b = &b_in;
  while (true) {
    if (values_identical(*a, *b)) return true;
    if (a->is_text() && b->is_text()) return plan::values_equal(*a, *b);
    if (a->is_option()) {
      if (!b->is_option()) return false;
      const Value* ha = a->option_value();
      const Value* hb = b->option_value();
      if (ha == nullptr || hb == nullptr) return false;
      a = ha;
      b = hb;
      continue;
    }
    if (a->is_list_block()) {
      if (b->tag() != a->tag()) return false;
      auto ea = a->elements();
      auto eb = b->elements();
      if (ea.size() != eb.size()) return false;
      for (std::size_t i = 0; i < ea.size(); ++i) {
        if (!same_value(ea[i], eb[i])) return false;
      }
      return true;
    }
    return false;
  }
}

ListAlignment align_value_lists(std::span<const Value> old_list, std::span<const Value> new_list) {
  ListAlignment out;
  const std::uint64_t shorter = std::min(old_list.size(), new_list.size());
  while (out.prefix < shorter && values_identical(old_list[out.prefix], new_list[out.prefix])) {
    ++out.prefix;
  }
  while (out.suffix < shorter - out.prefix &&
         values_identical(old_list[old_list.size() - 1 - out.suffix],
                          new_list[new_list.size() - 1 - out.suffix])) {
    ++out.suffix;
  }
  const std::uint64_t old_end = old_list.size() - out.suffix;
  const std::uint64_t new_end = new_list.size() - out.suffix;
  out.matches.assign(new_end - out.prefix, std::nullopt);
  std::uint64_t j = out.prefix;
  std::uint64_t k = out.prefix;
  while (j < old_end && k < new_end) {
    if (values_identical(new_list[k], old_list[j])) {
      out.matches[k - out.prefix] = j;
      ++j;
      ++k;
    } else if (j + 1 < old_end && values_identical(new_list[k], old_list[j + 1])) {
      ++j;
    } else {
      ++k;
      if (!(k < new_end && values_identical(new_list[k], old_list[j]))) ++j;
    }
  }
  return out;
}

}  // namespace runner
