#include "motion/curve.h"

#include <cmath>

#include "motion/color.h"

namespace motion {
namespace {

MotionValue clamped(const Motion& m, MotionValue v) {
  if (m.clamp == kNoClamp || m.clamp == 0) return v;
  const std::size_t k = m.clamp == 1 ? 0 : 1;
  // Bounds out of order are applied as sampling applies them: low first.
  if (v.ch[k] < m.clamp_low) v.ch[k] = m.clamp_low;
  else if (v.ch[k] > m.clamp_high) v.ch[k] = m.clamp_high;
  return v;
}

std::size_t value_count(TransformKind k) {
  switch (k) {
    case TransformKind::Matrix: return 6;
    case TransformKind::Translate:
    case TransformKind::Scale:
    case TransformKind::Skew: return 2;
    default: return 1;
  }
}

bool colours_eq(const MotionColor& a, const MotionColor& b) {
  MotionColor x = a, y = b;
  if (a.oklab != b.oklab) {
    x = color_to_oklab(a);
    y = color_to_oklab(b);
  }
  return x.c0 == y.c0 && x.c1 == y.c1 && x.c2 == y.c2 && x.alpha == y.alpha;
}

}  // namespace

SampledSpring bake_spring(const Motion& m) {
  const auto& timing = std::get<SpringTiming>(m.timing);
  SampledSpring out;
  const double d = (m.start + timing.settle) - m.start;
  if (!(d > 0)) {
    out.samples = {clamped(m, m.from), clamped(m, m.to)};
    return out;
  }
  const auto n = static_cast<std::size_t>(std::round(d * kSpringSampleRate));
  out.samples.reserve(n + 1);
  for (std::size_t i = 0; i < n; ++i)
    out.samples.push_back(clamped(m, spring_step(m, static_cast<double>(i) / kSpringSampleRate).value));
  out.samples.push_back(clamped(m, m.to));
  out.settle = d;
  return out;
}

MotionCurve motion_curve(const Motion& m) {
  if (const auto* e = std::get_if<EasedTiming>(&m.timing)) return EasedCurve{e->easing, e->duration};
  return bake_spring(m);
}

bool filter_item_eq(const FilterItem& a, const FilterItem& b) {
  return a.kind == b.kind && a.amount == b.amount && a.y == b.y && a.blur == b.blur &&
         a.current_color == b.current_color && colours_eq(a.light, b.light) && colours_eq(a.dark, b.dark);
}

bool transform_list_eq(const TransformList& a, const TransformList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind) return false;
    for (std::size_t k = 0; k < value_count(a[i].kind); ++k)
      if (!(a[i].v[k] == b[i].v[k])) return false;
  }
  return true;
}

}  // namespace motion
