#include "motion/filter.h"

#include <algorithm>
#include <cmath>

namespace motion {
namespace {

enum class Clamp : std::uint8_t { None, NonNegative, Unit };

struct KindRow {
  double identity;
  Clamp clamp;
};

// Per kind: the identity amount and the clamp of an interpolated amount.
constexpr KindRow kKinds[] = {
    {0, Clamp::NonNegative},  // blur
    {1, Clamp::NonNegative},  // brightness
    {1, Clamp::NonNegative},  // contrast
    {0, Clamp::None},         // drop-shadow
    {0, Clamp::Unit},         // grayscale
    {0, Clamp::None},         // hue-rotate
    {0, Clamp::Unit},         // invert
    {1, Clamp::Unit},         // opacity
    {1, Clamp::NonNegative},  // saturate
    {0, Clamp::Unit},         // sepia
};

double non_negative(double v) { return v >= 0 ? v : 0.0; }  // NaN becomes 0

}  // namespace

FilterItem filter_identity(FilterKind kind) {
  FilterItem f;
  f.kind = kind;
  f.amount = kKinds[static_cast<std::size_t>(kind)].identity;
  return f;
}

std::vector<FilterItem> lerp_filter_lists(const std::vector<FilterItem>& from, const std::vector<FilterItem>& to,
                                          double t) {
  const std::size_t n = std::max(from.size(), to.size());
  std::vector<FilterItem> out;
  out.reserve(n);
  auto mix = [t](double a, double b) { return a + t * (b - a); };
  for (std::size_t k = 0; k < n; ++k) {
    const bool has_a = k < from.size(), has_b = k < to.size();
    const FilterItem A = has_a ? from[k] : filter_identity(to[k].kind);
    const FilterItem B = has_b ? to[k] : filter_identity(from[k].kind);
    FilterItem r;
    r.kind = A.kind;
    r.amount = mix(A.amount, B.amount);
    switch (kKinds[static_cast<std::size_t>(r.kind)].clamp) {
      case Clamp::NonNegative:
        r.amount = non_negative(r.amount);
        break;
      case Clamp::Unit:
        r.amount = std::clamp(r.amount, 0.0, 1.0);
        break;
      case Clamp::None:
        break;
    }
    r.y = mix(A.y, B.y);
    r.blur = mix(A.blur, B.blur);
    if (r.kind == FilterKind::DropShadow) r.blur = non_negative(r.blur);
    r.current_color = std::clamp(mix(A.current_color, B.current_color), 0.0, 1.0);
    r.light = lerp_color(A.light, B.light, t);
    r.dark = lerp_color(A.dark, B.dark, t);
    out.push_back(r);
  }
  return out;
}

}  // namespace motion
