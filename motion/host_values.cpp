#include "motion/host_values.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/fault.h"
#include "motion/color.h"
#include "motion/keyframe_sample.h"
#include "motion/timing.h"
#include "num/float_text.h"

namespace motion {
namespace {

std::string short_f32(double v) {
  const float f = static_cast<float>(v);
  if (std::fabs(f) < 1e9f && f == std::trunc(f)) return fmt::format("{}", static_cast<long long>(f));
  std::string out;
  num::fmt_f32_shortest(out, f);
  return out;
}

std::string plain_f32(double v) {
  std::string out;
  const float f = static_cast<float>(v);
  if (f == 0) return "0";
  num::fmt_f32_shortest(out, f);
  return out;
}

std::string length_text(const ClipLength& l) {
  if (l.percent == 0) return plain_f32(l.px) + "px";
  if (l.px == 0) return plain_f32(l.percent) + "%";
  return fmt::format("calc({}px + {}%)", plain_f32(l.px), plain_f32(l.percent));
}

MotionValue linearise(const MotionValue& v) {
  MotionValue out = v;
  for (std::size_t i = 0; i < 3; ++i) {
    const double c = v.ch[i], x = std::fabs(c);
    out.ch[i] = std::copysign(x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4), c);
  }
  return out;
}

}  // namespace

std::string easing_css_text(const Easing& e) {
  switch (e.kind) {
    case EasingKind::Linear: return "linear";
    case EasingKind::Ease: return "ease";
    case EasingKind::EaseIn: return "ease-in";
    case EasingKind::EaseOut: return "ease-out";
    case EasingKind::EaseInOut: return "ease-in-out";
    case EasingKind::CubicBezier:
      return fmt::format("cubic-bezier({},{},{},{})", short_f32(e.x1), short_f32(e.y1), short_f32(e.x2), short_f32(e.y2));
    case EasingKind::Steps: {
      static constexpr const char* kPositions[] = {"jump-start", "jump-end", "jump-none", "jump-both"};
      return fmt::format("steps({},{})", e.steps, kPositions[static_cast<int>(e.position)]);
    }
    case EasingKind::LinearStops: {
      std::string out = "linear(";
      for (std::size_t i = 0; i < e.stops.size(); ++i) {
        if (i) out += ',';
        out += short_f32(e.stops[i].output) + ' ' + short_f32(static_cast<float>(e.stops[i].input) * 100.0f) + '%';
      }
      return out + ')';
    }
  }
  return "linear";
}

std::string shape_radius_text(const ClipRadius& r) {
  if (r.tag == 1) return "closest-side";
  if (r.tag == 2) return "farthest-side";
  return length_text(r.length);
}

std::string length_list_text(const std::vector<ClipLength>& lengths) {
  std::string out;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    if (i) out += ' ';
    out += length_text(lengths[i]);
  }
  return out;
}

bool transition_list_is_finite(const TransitionList& list) {
  for (const auto& t : list) {
    if (!std::isfinite(t.duration) || !std::isfinite(t.delay)) return false;
    if (const auto* s = std::get_if<Spring>(&t.timing)) {
      if (!std::isfinite(s->stiffness) || !std::isfinite(s->damping) || !std::isfinite(s->mass)) return false;
    } else if (check_easing(std::get<Easing>(t.timing)) == EasingError::NonFinite) {
      return false;
    }
  }
  return true;
}

bool animation_list_is_finite(const AnimationList& list) {
  for (const auto& a : list) {
    if (!std::isfinite(a.duration) || !std::isfinite(a.delay) || std::isnan(a.iteration_count)) return false;
    if (a.duration >= 0 && a.iteration_count >= 0 && !check_easing(a.easing)) {
      const auto e = check_keyframe_list(*a.keyframes);
      if (e && e->error == MotionValueError::NonFinite) return false;
    }
  }
  return true;
}

std::vector<AnimatedProperty> animated_properties_of(const AnimationList& list) {
  std::vector<AnimatedProperty> out;
  for (const auto& a : list)
    for (const auto& f : a.keyframes->frames)
      for (const auto& [p, v] : f.values)
        if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<FilterList> current_filter_list(const MotionEngine& e, NodeKey node) {
  const MotionSlot* slot = motion_slot(e, node, AnimatedProperty::Filter);
  if (!slot || !slot->box || !slot->box->motion || e.targets_only) return std::nullopt;
  auto track = e.filter_tracks.find(node);
  if (track == e.filter_tracks.end()) return std::nullopt;
  return lerp_filter_lists(*track->second.from, *track->second.to, slot->box->shown.ch[0]);
}

std::optional<std::pair<std::shared_ptr<const ClipValue>, std::shared_ptr<const ClipValue>>> clip_track_ends(
    const MotionEngine& e, NodeKey node) {
  const MotionSlot* slot = motion_slot(e, node, AnimatedProperty::ClipPath);
  if (!slot || !slot->box || !slot->box->motion) return std::nullopt;
  auto track = e.clip_tracks.find(node);
  if (track == e.clip_tracks.end()) return std::nullopt;
  return std::pair{track->second.from, track->second.to};
}

bool rotations_share_axis(const MotionValue& a, const MotionValue& b) {
  auto norm = [](const MotionValue& v) {
    double x = v.ch[1], y = v.ch[2], z = v.ch[3];
    if (x == 0 && y == 0 && z == 0) z = 1;
    const double m = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
    x /= m, y /= m, z /= m;
    const double len = std::sqrt(x * x + y * y + z * z);
    return std::array<double, 3>{x / len, y / len, z / len};
  };
  const auto na = norm(a), nb = norm(b);
  bool same = true;
  for (std::size_t i = 0; i < 3; ++i) same = same && std::fabs(na[i] - nb[i]) <= 1.1920928955078125e-7;
  return same || a.ch[0] == 0 || b.ch[0] == 0;
}

std::array<double, 4> color_to_linear_rgb(const MotionValue& c) {
  const double alpha = std::clamp(c.ch[3], 0.0, 1.0);
  if (!(alpha > 0)) return {0, 0, 0, 0};
  MotionValue straight{{c.ch[0] / alpha, c.ch[1] / alpha, c.ch[2] / alpha, 1}, c.flag};
  if (c.flag == 0) {
    const MotionValue l = linearise(straight);
    return {l.ch[0], l.ch[1], l.ch[2], alpha};
  }
  // Oklab to linear sRGB.
  const double L = straight.ch[0], A = straight.ch[1], B = straight.ch[2];
  const double l_ = L + 0.3963377774 * A + 0.2158037573 * B;
  const double m_ = L - 0.1055613458 * A - 0.0638541728 * B;
  const double s_ = L - 0.0894841775 * A - 1.2914855480 * B;
  const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
  return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
          -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
          -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s, alpha};
}

bool transform_list_is_degenerate(const TransformList& list) {
  AffineMatrix p;
  auto right_angle = [](double deg) {
    double r = std::fmod(deg, 180.0);
    if (r < 0) r += 180;
    return r == 90;
  };
  for (const auto& fn : list) {
    if (fn.kind == TransformKind::Skew && (right_angle(fn.v[0]) || right_angle(fn.v[1]) || right_angle(fn.v[0] + fn.v[1])))
      return true;
    const AffineMatrix m = transform_fn_matrix(fn);
    for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
      if (!std::isfinite(v)) return true;
    p = AffineMatrix{p.a * m.a + p.c * m.b, p.b * m.a + p.d * m.b, p.a * m.c + p.c * m.d,
                     p.b * m.c + p.d * m.d, p.a * m.e + p.c * m.f + p.e, p.b * m.e + p.d * m.f + p.f};
  }
  for (double v : {p.a, p.b, p.c, p.d, p.e, p.f})
    if (!std::isfinite(v)) return true;
  const double det = p.a * p.d - p.b * p.c;
  return !std::isfinite(det) || det == 0;
}

AnimationPose animation_pose(const AnimationList& specs, double t, double width, double height) {
  AnimationPose pose;
  if (specs.empty()) return pose;
  auto compose = [&](AnimatedProperty p, MotionValue start, MotionValue base) -> std::optional<MotionValue> {
    std::optional<MotionValue> composed;
    for (const auto& s : specs) {
      bool names = false;
      for (const auto& f : s.keyframes->frames)
        for (const auto& [q, v] : f.values) names = names || q == p;
      if (!names) continue;
      const auto timing = animation_timing(s, t);
      if (!timing) continue;
      composed = sample_keyframes(s, timing->before_flag, p, composed.value_or(start), base, false, timing->progress);
    }
    return composed;
  };
  const MotionValue zero{}, one{{1, 0, 0, 0}, 0}, ones{{1, 1, 0, 0}, 0};
  if (auto tr = compose(AnimatedProperty::Translate, zero, zero)) {
    pose.translate_x = tr->ch[0] + width * tr->ch[2] / 100;
    pose.translate_y = tr->ch[1] + height * tr->ch[3] / 100;
  }
  if (auto op = compose(AnimatedProperty::Opacity, one, one))
    pose.opacity = std::isnan(op->ch[0]) ? op->ch[0] : std::clamp(op->ch[0], 0.0, 1.0);
  if (auto sc = compose(AnimatedProperty::Scale, ones, ones)) {
    pose.scale_x = sc->ch[0];
    pose.scale_y = sc->ch[1];
  }
  if (auto ro = compose(AnimatedProperty::Rotate, zero, zero)) pose.rotation = ro->ch[0];
  return pose;
}

BlendSample sample_press_blend(const PressBlend& b, double x) {
  const Motion& m = b.motion;
  BlendSample out;
  if (x >= b.end) {
    out.value = m.to;
    out.finished = true;
    out.progress = 1;
    return out;
  }
  const double diff = x - b.origin;
  if (const auto* spring = std::get_if<SpringTiming>(&m.timing)) {
    if (x <= b.active_start) {
      out.value = m.from;
      out.velocity = spring->start_velocity;
      return out;
    }
    const MotionSample s = spring_step(m, std::max(diff / 1000 - m.start, 0.0));
    out.value = s.value;
    out.velocity = s.velocity;
    const double g = std::max(std::fabs(m.from.ch[0]), std::fabs(m.to.ch[0]));
    const double p = (s.value.ch[0] / g - m.from.ch[0] / g) / (m.to.ch[0] / g - m.from.ch[0] / g);
    out.progress = std::isfinite(p) ? p : 1;
    return out;
  }
  base::check(b.has_clock, "an eased blend has a clock");
  const Easing& easing = std::get<EasedTiming>(m.timing).easing;
  const double f = b.duration * b.rate;
  const double h = b.unit == 1000000 ? std::round(diff * 1000) : diff / 1000;
  const double delay = b.delay < 0 ? b.delay * b.rate : b.delay;
  if (f == 0 || x < b.active_start) {
    const double p = ease(easing, true, 0);
    out.value = blend_values(m, p);
    out.progress = p;
    return out;
  }
  base::check(f > 0, "a press blend has a positive duration");
  const double u = std::min(std::max(h - delay, 0.0), f);
  const double w = u / f;
  auto passed = [&](double q) {
    const double T = b.delay < 0 ? b.rate * (b.delay + b.duration * q) : b.delay + b.rate * b.duration * q;
    return T - h <= std::ldexp(1.0, -50) * (std::fabs(delay) + b.rate * b.duration * q);
  };
  double p;
  if (easing.kind == EasingKind::Steps) {
    const double n = easing.steps;
    double k = std::ceil(w * n);
    if (k > 0 && !passed(k / n)) k -= 1;
    double s = std::min(k, n - 1);
    if (easing.position == StepPosition::JumpStart || easing.position == StepPosition::JumpBoth) s += 1;
    double J = n;
    if (easing.position == StepPosition::JumpNone) J = n - 1;
    else if (easing.position == StepPosition::JumpBoth) J = n + 1;
    p = std::min(std::max(s, 0.0), J) / J;
  } else if (easing.kind == EasingKind::LinearStops) {
    const auto& st = easing.stops;
    if (st.empty()) {
      p = w;
    } else if (st.size() == 1) {
      p = st[0].output;
    } else {
      std::size_t i = 0;
      while (i < st.size() && (st[i].input == 0 || passed(st[i].input))) ++i;
      const LinearStop *A, *B;
      double g;
      if (i == 0) {
        A = &st[0], B = &st[1], g = std::min(w, st[0].input);
      } else if (i == st.size()) {
        A = &st[st.size() - 2], B = &st[st.size() - 1], g = std::max(w, st.back().input);
      } else {
        A = &st[i - 1], B = &st[i], g = std::clamp(w, A->input, B->input);
      }
      p = (A->input == B->input || g == B->input) ? B->output
                                                  : A->output + (g - A->input) * (B->output - A->output) / (B->input - A->input);
    }
  } else {
    p = ease(easing, false, w);
  }
  const MotionSample s = eased_step(m, p, u, f, b.unit);
  out.value = s.value;
  out.velocity = s.velocity;
  out.progress = p;
  return out;
}

}  // namespace motion
