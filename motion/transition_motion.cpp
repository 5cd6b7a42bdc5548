#include "motion/transition_motion.h"

#include <algorithm>
#include <cmath>

#include "motion/color.h"

namespace motion {
namespace {

MotionValue to_oklab(const MotionValue& v) {
  if (v.flag != 0) return v;
  const MotionColor c = color_to_oklab(MotionColor{v.ch[0], v.ch[1], v.ch[2], v.ch[3], false});
  return MotionValue{{c.c0, c.c1, c.c2, c.alpha}, 1};
}

double channel_settle(const Spring& spring, double d, double v) {
  if (d == 0 && v == 0) return 0;
  return spring_settle_time(spring, d, v);
}

}  // namespace

Motion build_transition_motion(const TransitionSpec& timing, AnimatedProperty property, const MotionValue& from_in,
                               const MotionValue& to_in, const MotionValue& velocity, const MotionValue& current_in,
                               std::optional<NodeSize> size, double start, double time_scale) {
  Motion m;
  m.clock = Running{};
  m.property = property;
  m.clamp = kNoClamp;
  m.time_scale = time_scale;
  MotionValue from = from_in, to = to_in, current = current_in;
  if (from.flag != to.flag) {
    from = to_oklab(from);
    to = to_oklab(to);
    current = to_oklab(current);
  }
  m.from = from;
  m.to = to;
  m.current = current;
  const double delay = timing.delay < 0 ? timing.delay * time_scale : timing.delay;
  if (const auto* easing = std::get_if<Easing>(&timing.timing)) {
    m.timing = EasedTiming{*easing, timing.duration * time_scale};
  } else {
    const Spring& spring = std::get<Spring>(timing.timing);
    double settle = 0;
    if (property == AnimatedProperty::Rotate) {
      settle = channel_settle(spring, -rotation_distance(from, to), velocity.ch[0]);
    } else if (property == AnimatedProperty::Translate && size) {
      for (std::size_t axis = 0; axis < 2; ++axis) {
        const double extent = axis == 0 ? size->width : size->height;
        const double d = (from.ch[axis] - to.ch[axis]) + (from.ch[axis + 2] - to.ch[axis + 2]) * extent / 100;
        const double v = velocity.ch[axis] + velocity.ch[axis + 2] * extent / 100;
        settle = std::max(settle, channel_settle(spring, d, v));
      }
    } else {
      for (std::size_t i = 0; i < 4; ++i)
        settle = std::max(settle, channel_settle(spring, from.ch[i] - to.ch[i], velocity.ch[i]));
    }
    m.timing = SpringTiming{spring, std::max(settle, 0.0), velocity};
  }
  m.start = start + delay;
  return m;
}

}  // namespace motion
