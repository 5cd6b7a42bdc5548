#include "motion/easing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/fault.h"

namespace motion {
namespace {

struct Bezier {
  double x1, y1, x2, y2;
};

Bezier points_of(const Easing& e) {
  switch (e.kind) {
    case EasingKind::Ease:
      return {0.25, 0.1, 0.25, 1};
    case EasingKind::EaseIn:
      return {0.42, 0, 1, 1};
    case EasingKind::EaseOut:
      return {0, 0, 0.58, 1};
    case EasingKind::EaseInOut:
      return {0.42, 0, 0.58, 1};
    default:
      return {e.x1, e.y1, e.x2, e.y2};
  }
}

// The cubic 3(1-t)^2 t a + 3(1-t) t^2 b + t^3 in polynomial form.
struct Cubic {
  double a, b, c;
  Cubic(double p1, double p2) : a(1 - 3 * p2 + 3 * p1), b(3 * p2 - 6 * p1), c(3 * p1) {}
  double at(double t) const { return ((a * t + b) * t + c) * t; }
  double slope(double t) const { return (3 * a * t + 2 * b) * t + c; }
};

double solve_bezier(const Bezier& pts, double p) {
  if (p <= 0) return 0;
  if (p >= 1) return 1;
  const Cubic X(pts.x1, pts.x2), Y(pts.y1, pts.y2);
  double t = p;
  if (std::fabs(X.at(t) - p) < 1e-7) return Y.at(t);
  for (int i = 0; i < 7; ++i) {
    const double d = X.slope(t);
    if (std::fabs(d) < 1e-6) break;
    t -= (X.at(t) - p) / d;
    if (std::fabs(X.at(t) - p) < 1e-7) return Y.at(t);
  }
  // Bisection, a fresh start from t = p.
  double lo = 0, hi = 1;
  t = p;
  for (int i = 0; i < 64; ++i) {
    if (X.at(t) < p) lo = t;
    else hi = t;
    t = (lo + hi) / 2;
    if (hi - lo <= 1e-7) break;
  }
  return Y.at(t);
}

}  // namespace

double ease(const Easing& e, bool before_flag, double progress) {
  double p = progress;
  if (p < 0) p = 0;
  else if (p > 1) p = 1;
  switch (e.kind) {
    case EasingKind::Linear:
      return p;
    case EasingKind::Ease:
    case EasingKind::EaseIn:
    case EasingKind::EaseOut:
    case EasingKind::EaseInOut:
    case EasingKind::CubicBezier:
      return solve_bezier(points_of(e), p);
    case EasingKind::Steps: {
      const double n = e.steps;
      double s = std::floor(p * n);
      if (before_flag && p * n == std::floor(p * n)) s -= 1;
      if (e.position == StepPosition::JumpStart || e.position == StepPosition::JumpBoth) s += 1;
      double jumps = n;
      if (e.position == StepPosition::JumpNone) jumps = n - 1;
      else if (e.position == StepPosition::JumpBoth) jumps = n + 1;
      base::check(jumps > 0, "steps easing has at least one jump");
      return std::clamp(s, 0.0, jumps) / jumps;
    }
    case EasingKind::LinearStops: {
      const auto& s = e.stops;
      const std::size_t count = s.size();
      if (count == 0) return p;
      if (count == 1) return s[0].output;
      const std::size_t i = static_cast<std::size_t>(
          std::upper_bound(s.begin(), s.end(), p, [](double v, const LinearStop& st) { return v < st.input; }) -
          s.begin());
      const LinearStop& A = i == 0 ? s[0] : i == count ? s[count - 2] : s[i - 1];
      const LinearStop& B = i == 0 ? s[1] : i == count ? s[count - 1] : s[i];
      base::check(A.input <= B.input, "linear stops are ordered");
      if (A.input == B.input || p == B.input) return B.output;
      if (p == A.input) return A.output;
      return A.output + (p - A.input) * (B.output - A.output) / (B.input - A.input);
    }
  }
  return p;
}

namespace {

constexpr double kFloatMax = 3.4028234663852886e38;
constexpr double kDoubleMax = 1.7976931348623157e308;

struct Terms {
  double beta, w02, delta, e;
};

Terms terms(const Spring& s, double t) {
  const double beta = s.damping / (2 * s.mass);
  const double w02 = s.stiffness / s.mass;
  return {beta, w02, beta * beta - w02, std::exp(-beta * t)};
}

SpringState plain(const SpringFrame& k, double x0, double v0) {
  switch (k.regime) {
    case SpringFrame::Regime::Under: {
      const double B = (v0 + k.beta * x0) / k.wd;
      return {k.e * (x0 * k.c + B * k.s), k.e * ((k.wd * B - k.beta * x0) * k.c - (k.beta * B + x0 * k.wd) * k.s)};
    }
    case SpringFrame::Regime::Critical: {
      const double w = x0 + (v0 + k.beta * x0) * k.t;
      return {k.e * w, k.e * ((v0 + k.beta * x0) - k.beta * w)};
    }
    case SpringFrame::Regime::Over: {
      const double C1 = (v0 - k.r2 * x0) / (k.r1 - k.r2), C2 = x0 - C1;
      return {C1 * k.e1 + C2 * k.e2, k.r1 * C1 * k.e1 + k.r2 * C2 * k.e2};
    }
  }
  return {x0, v0};
}

SpringState careful(const Spring& sp, double x0, double v0, double t) {
  const Terms k = terms(sp, t);
  const double eps = k.w02 * 1e-12;
  if (k.delta < -eps) {
    const double wd = std::sqrt(-k.delta);
    const double B = (v0 + k.beta * x0) / wd;
    const double c = std::cos(wd * t), s = std::sin(wd * t);
    if (std::isfinite(B))
      return {k.e * (x0 * c + B * s), k.e * ((wd * B - k.beta * x0) * c - (k.beta * B + x0 * wd) * s)};
    const double S = s / wd;
    return {k.e * (x0 * c + v0 * S + k.beta * x0 * S), k.e * (v0 * c - k.beta * v0 * S - k.w02 * x0 * S)};
  }
  if (std::fabs(k.delta) <= eps) {
    const double w = x0 + (v0 + k.beta * x0) * t;
    return {k.e * w, k.e * ((v0 + k.beta * x0) - k.beta * w)};
  }
  const double root = std::sqrt(k.delta);
  const double r1 = -k.w02 / (k.beta + root), r2 = -k.beta - root;
  const double e1 = std::exp(r1 * t), e2 = std::exp(r2 * t);
  const double L = e1 * std::expm1((r2 - r1) * t) / (r2 - r1);
  return {x0 * e1 + (v0 - r1 * x0) * L, r1 * x0 * e1 + (v0 - r1 * x0) * (e2 + r1 * L)};
}

double cap(double v) {
  if (v == std::numeric_limits<double>::infinity()) return kDoubleMax;
  if (v == -std::numeric_limits<double>::infinity()) return -kDoubleMax;
  return v;
}

}  // namespace

SpringFrame spring_frame(const Spring& sp, double t) {
  SpringFrame f;
  f.spring = sp;
  f.t = t;
  const Terms k = terms(sp, t);
  f.beta = k.beta;
  f.w02 = k.w02;
  f.delta = k.delta;
  f.e = k.e;
  const double eps = k.w02 * 1e-12;
  if (k.delta < -eps) {
    f.regime = SpringFrame::Regime::Under;
    f.wd = std::sqrt(-k.delta);
    f.c = std::cos(f.wd * t);
    f.s = std::sin(f.wd * t);
  } else if (std::fabs(k.delta) <= eps) {
    f.regime = SpringFrame::Regime::Critical;
  } else {
    f.regime = SpringFrame::Regime::Over;
    const double root = std::sqrt(k.delta);
    f.r1 = -k.beta + root;
    f.r2 = -k.beta - root;
    f.e1 = std::exp(f.r1 * t);
    f.e2 = std::exp(f.r2 * t);
  }
  return f;
}

SpringState spring_response(const SpringFrame& f, double x0, double v0) {
  const SpringState r = plain(f, x0, v0);
  if (std::isfinite(r.x) && std::isfinite(r.v)) return r;
  if (f.t == 0) return {x0, v0};
  const double S = std::max(std::fabs(x0), std::fabs(v0));
  if (S <= kFloatMax) return careful(f.spring, x0, v0, f.t);
  const SpringState u = careful(f.spring, x0 / S, v0 / S, f.t);
  return {cap(u.x * S), cap(u.v * S)};
}

SpringState spring_response(const Spring& sp, double x0, double v0, double t) {
  return spring_response(spring_frame(sp, t), x0, v0);
}

double spring_settle_time(const Spring& sp, double x0, double v0) {
  for (int i = 0; i < 2400; ++i) {
    const double t = i / kSpringSampleRate;
    const SpringState r = spring_response(sp, x0, v0, t);
    if (std::fabs(r.x) < kSpringRest && std::fabs(r.v) < kSpringRest) return t;
  }
  return 10;
}

}  // namespace motion
