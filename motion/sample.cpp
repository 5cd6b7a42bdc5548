#include "motion/sample.h"

#include <algorithm>
#include <cmath>

#include "motion/color.h"

namespace motion {
namespace {

constexpr double kAxisTolerance = 1.1920928955078125e-7;  // 2^-23
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

struct Axis {
  double x, y, z;
};

Axis normalised_axis(const MotionValue& v) {
  Axis a{v.ch[1], v.ch[2], v.ch[3]};
  if (a.x == 0 && a.y == 0 && a.z == 0) return {0, 0, 1};
  const double m = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)});
  a = {a.x / m, a.y / m, a.z / m};
  const double len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return {a.x / len, a.y / len, a.z / len};
}

bool same_axis(const Axis& a, const Axis& b) {
  return std::fabs(a.x - b.x) <= kAxisTolerance && std::fabs(a.y - b.y) <= kAxisTolerance &&
         std::fabs(a.z - b.z) <= kAxisTolerance;
}

struct Quat {
  double x, y, z, w;
};

Quat quat(const Axis& a, double degrees) {
  const double half = degrees * kDegToRad / 2;
  const double s = std::sin(half);
  return {a.x * s, a.y * s, a.z * s, std::cos(half)};
}

double dot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

MotionValue as_oklab(const MotionValue& v) {
  if (v.flag != 0) return v;
  const MotionColor c = color_to_oklab(MotionColor{v.ch[0], v.ch[1], v.ch[2], v.ch[3], false});
  return MotionValue{{c.c0, c.c1, c.c2, c.alpha}, 1};
}

// The two ends in the blend space: Oklab when their flags differ.
std::pair<MotionValue, MotionValue> blend_space(const Motion& m) {
  if (m.from.flag == m.to.flag) return {m.from, m.to};
  return {as_oklab(m.from), as_oklab(m.to)};
}

MotionValue mix(const MotionValue& from, const MotionValue& to, double p) {
  MotionValue out;
  for (std::size_t i = 0; i < 4; ++i) out.ch[i] = from.ch[i] + p * (to.ch[i] - from.ch[i]);
  out.flag = from.flag;
  return out;
}

void apply_clamp(const Motion& m, MotionSample& s) {
  if (m.clamp == kNoClamp || m.clamp == 0) return;
  const std::size_t k = m.clamp == 1 ? 0 : 1;
  if (s.value.ch[k] < m.clamp_low) {
    s.value.ch[k] = m.clamp_low;
    if (s.velocity.ch[k] < 0) s.velocity.ch[k] = 0;
  } else if (s.value.ch[k] > m.clamp_high) {
    s.value.ch[k] = m.clamp_high;
    if (s.velocity.ch[k] > 0) s.velocity.ch[k] = 0;
  }
}

}  // namespace

double rotation_distance(const MotionValue& a, const MotionValue& b) {
  const Axis aa = normalised_axis(a), ab = normalised_axis(b);
  if (same_axis(aa, ab) || a.ch[0] == 0 || b.ch[0] == 0) return b.ch[0] - a.ch[0];
  const double d = std::min(std::fabs(dot(quat(aa, a.ch[0]), quat(ab, b.ch[0]))), 1.0);
  return 2 * std::acos(d) * kRadToDeg;
}

MotionValue slerp_rotation(const MotionValue& a, const MotionValue& b, double p) {
  if (p == 0) return a;
  if (p == 1) return b;
  const Axis aa = normalised_axis(a), ab = normalised_axis(b);
  if (same_axis(aa, ab) || a.ch[0] == 0 || b.ch[0] == 0) {
    MotionValue out;
    out.ch[0] = a.ch[0] + p * (b.ch[0] - a.ch[0]);
    const MotionValue& axis_from = a.ch[0] != 0 ? a : b;
    out.ch[1] = axis_from.ch[1];
    out.ch[2] = axis_from.ch[2];
    out.ch[3] = axis_from.ch[3];
    return out;
  }
  const Quat qa = quat(aa, a.ch[0]);
  Quat qb = quat(ab, b.ch[0]);
  double d = dot(qa, qb);
  if (d < 0) {
    qb = {-qb.x, -qb.y, -qb.z, -qb.w};
    d = -d;
  }
  double wa, wb;
  if (d > 0.9995) {
    wa = 1 - p;
    wb = p;
  } else {
    const double theta = std::acos(std::max(d, -1.0));
    wa = std::sin((1 - p) * theta) / std::sin(theta);
    wb = std::sin(p * theta) / std::sin(theta);
  }
  Quat q{wa * qa.x + wb * qb.x, wa * qa.y + wb * qb.y, wa * qa.z + wb * qb.z, wa * qa.w + wb * qb.w};
  const double len = std::sqrt(dot(q, q));
  q = {q.x / len, q.y / len, q.z / len, q.w / len};
  const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  if (n < 1e-12) return MotionValue{};
  return MotionValue{{2 * std::atan2(n, q.w) * kRadToDeg, q.x / n, q.y / n, q.z / n}, 0};
}

MotionValue blend_values(const Motion& m, double p) {
  if (m.property == AnimatedProperty::Rotate) return slerp_rotation(m.from, m.to, p);
  if (m.property == AnimatedProperty::Visibility) {
    const double a = m.from.ch[0], b = m.to.ch[0];
    if (a == b) return m.to;
    if (a == 0 || b == 0) {
      if (p <= 0) return m.from;
      if (p >= 1) return m.to;
      return MotionValue{};
    }
    return p < 0.5 ? m.from : m.to;
  }
  const auto [from, to] = blend_space(m);
  return mix(from, to, p);
}

MotionSample spring_step(const Motion& m, double elapsed) {
  const auto& timing = std::get<SpringTiming>(m.timing);
  MotionSample s;
  if (m.property == AnimatedProperty::Rotate) {
    const double h = rotation_distance(m.from, m.to);
    const SpringState r = spring_response(timing.spring, -h, timing.start_velocity.ch[0], elapsed);
    if (h != 0) {
      s.value = blend_values(m, 1 + r.x / h);
    } else {
      s.value = m.to;
      s.value.ch[0] += r.x;
    }
    s.velocity = MotionValue{{r.v, 0, 0, 0}, 0};
    return s;
  }
  const auto [from, to] = blend_space(m);
  s.value = m.to;
  // Every channel shares the spring's decay and oscillation at this time.
  std::optional<SpringFrame> frame;
  for (std::size_t i = 0; i < 4; ++i) {
    const double d = from.ch[i] - to.ch[i];
    const double v0 = timing.start_velocity.ch[i];
    if (d == 0 && v0 == 0) {
      s.value.ch[i] = to.ch[i];
      continue;
    }
    if (!frame) frame = spring_frame(timing.spring, elapsed);
    const SpringState r = spring_response(*frame, d, v0);
    s.value.ch[i] = to.ch[i] + r.x;
    s.velocity.ch[i] = r.v;
  }
  s.value.flag = m.to.flag;
  return s;
}

MotionSample eased_step(const Motion& m, double p, double elapsed, double duration, double scale) {
  const Easing& easing = std::get<EasedTiming>(m.timing).easing;
  const double h = scale / 240;
  const double p1 = ease(easing, false, std::max(elapsed - h, 0.0) / duration);
  const double p2 = ease(easing, false, std::min(elapsed + h, duration) / duration);
  const double rate = (p2 - p1) / (1.0 / 120);
  MotionSample s;
  if (m.property == AnimatedProperty::Rotate) {
    s.velocity = MotionValue{{rate * rotation_distance(m.from, m.to), 0, 0, 0}, 0};
    s.value = blend_values(m, p);
    return s;
  }
  // One conversion into the blend space serves the velocity and the value.
  const auto [from, to] = blend_space(m);
  for (std::size_t i = 0; i < 4; ++i) s.velocity.ch[i] = rate * (to.ch[i] - from.ch[i]);
  s.velocity.flag = m.from.flag == m.to.flag ? m.from.flag : 1;
  s.value = m.property == AnimatedProperty::Visibility ? blend_values(m, p) : mix(from, to, p);
  return s;
}

MotionSample sample_motion_value(const Motion& m, double now) {
  const double t = std::holds_alternative<Frozen>(m.clock) ? std::get<Frozen>(m.clock).at : now;
  const auto* eased = std::get_if<EasedTiming>(&m.timing);
  if (!eased || t < m.start) return sample_motion(m, now);
  const double duration = std::isnan(eased->duration) ? 0.0 : std::max(eased->duration, 0.0);
  if (t >= m.start + duration) return sample_motion(m, now);
  // The eased value alone: the blend at the eased progress, as in eased_step.
  MotionSample s;
  s.value = blend_values(m, ease(eased->easing, false, (t - m.start) / eased->duration));
  apply_clamp(m, s);
  return s;
}

MotionSample sample_motion(const Motion& m, double now) {
  const double t = std::holds_alternative<Frozen>(m.clock) ? std::get<Frozen>(m.clock).at : now;
  MotionSample s;
  if (const auto* eased = std::get_if<EasedTiming>(&m.timing)) {
    if (t < m.start) {
      s.value = m.from;
    } else {
      const double duration = std::isnan(eased->duration) ? 0.0 : std::max(eased->duration, 0.0);
      if (t >= m.start + duration) {
        s.value = m.to;
        s.finished = true;
      } else {
        const double elapsed = t - m.start;
        s = eased_step(m, ease(eased->easing, false, elapsed / eased->duration), elapsed, eased->duration, 1);
      }
    }
  } else {
    const auto& spring = std::get<SpringTiming>(m.timing);
    if (t < m.start) {
      s.value = m.from;
      s.velocity = spring.start_velocity;
    } else if (t >= m.start + spring.settle) {
      s.value = m.to;
      s.finished = true;
    } else {
      s = spring_step(m, t - m.start);
    }
  }
  apply_clamp(m, s);
  return s;
}

}  // namespace motion
