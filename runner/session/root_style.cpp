#include "runner/session/root_style.h"

#include <algorithm>
#include <iterator>

namespace runner {

RootStyleFacts root_style_facts(const kernel::arena::LayoutStyle& s) {
  RootStyleFacts f;
  f.aspect_ratio_present = s.aspect_ratio_present;
  f.aspect_ratio = s.aspect_ratio;
  std::ranges::copy(s.inset, std::begin(f.inset));
  std::ranges::copy(s.size, std::begin(f.size));
  std::ranges::copy(s.min_size, std::begin(f.min_size));
  std::ranges::copy(s.max_size, std::begin(f.max_size));
  std::ranges::copy(s.margin, std::begin(f.margin));
  std::ranges::copy(s.padding, std::begin(f.padding));
  std::ranges::copy(s.border, std::begin(f.border));
  std::ranges::copy(s.gap, std::begin(f.gap));
  f.flex_basis = s.flex_basis;
  f.position = s.position;
  f.measured_with_children = s.measured_with_children;
  return f;
}

}  // namespace runner
