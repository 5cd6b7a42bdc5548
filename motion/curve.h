#pragma once
// Motions described for the front end, which may run them itself: the
// timing curve of a motion (its easing, or a spring baked into samples) and
// the equality tests that decide whether a list-valued property changes.

#include <variant>
#include <vector>

#include "motion/filter.h"
#include "motion/sample.h"
#include "motion/transform.h"

namespace motion {

struct SampledSpring {
  std::vector<MotionValue> samples;  // one per 1/240 s from the start, then the target
  double settle = 0;
};
struct EasedCurve {
  Easing easing;
  double duration = 0;
};
using MotionCurve = std::variant<EasedCurve, SampledSpring>;

MotionCurve motion_curve(const Motion& motion);
SampledSpring bake_spring(const Motion& motion);

bool filter_item_eq(const FilterItem& a, const FilterItem& b);
bool transform_list_eq(const TransformList& a, const TransformList& b);

}  // namespace motion
