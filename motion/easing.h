#pragma once
// The two timing models of the motion engine: easings, which map progress to
// eased progress, and springs, damped harmonic oscillators evaluated in closed
// form. Pure functions: no state, no allocation, no failure.

#include <cstdint>
#include <utility>
#include <vector>

namespace motion {

enum class EasingKind : std::uint8_t { Linear, Ease, EaseIn, EaseOut, EaseInOut, CubicBezier, Steps, LinearStops };
enum class StepPosition : std::uint8_t { JumpStart, JumpEnd, JumpNone, JumpBoth };

struct LinearStop {
  double input = 0;
  double output = 0;
  friend bool operator==(const LinearStop&, const LinearStop&) = default;
};

struct Easing {
  EasingKind kind = EasingKind::Linear;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // CubicBezier
  std::uint16_t steps = 1;                // Steps
  StepPosition position = StepPosition::JumpEnd;
  std::vector<LinearStop> stops;          // LinearStops: inputs non-decreasing

  static Easing cubic_bezier(double x1, double y1, double x2, double y2) {
    Easing e;
    e.kind = EasingKind::CubicBezier;
    e.x1 = x1;
    e.y1 = y1;
    e.x2 = x2;
    e.y2 = y2;
    return e;
  }
  static Easing step_easing(std::uint16_t n, StepPosition pos) {
    Easing e;
    e.kind = EasingKind::Steps;
    e.steps = n;
    e.position = pos;
    return e;
  }
  static Easing linear_stops(std::vector<LinearStop> stops) {
    Easing e;
    e.kind = EasingKind::LinearStops;
    e.stops = std::move(stops);
    return e;
  }
  static Easing named(EasingKind kind) {
    Easing e;
    e.kind = kind;
    return e;
  }
};

struct Spring {
  double stiffness = 100;  // > 0
  double damping = 10;     // >= 0
  double mass = 1;         // > 0
};

// Springs run as samples at this rate and settle below this displacement and velocity.
inline constexpr double kSpringSampleRate = 240;
inline constexpr double kSpringRest = 0.001;

double ease(const Easing& easing, bool before_flag, double progress);

struct SpringState {
  double x = 0;  // displacement from rest
  double v = 0;  // velocity
};
SpringState spring_response(const Spring& spring, double x0, double v0, double t);

// What a spring's response at one time shares across starts: the decay and
// the oscillation (or the two exponentials) at that time. A motion moving
// several channels with one spring evaluates them once per sample.
struct SpringFrame {
  enum class Regime : std::uint8_t { Under, Critical, Over };
  Spring spring;
  double t = 0;
  double beta = 0, w02 = 0, delta = 0, e = 0;
  Regime regime = Regime::Under;
  double wd = 0, c = 0, s = 0;            // underdamped
  double r1 = 0, r2 = 0, e1 = 0, e2 = 0;  // overdamped
};
SpringFrame spring_frame(const Spring& spring, double t);
// Equal, bit for bit, to spring_response(frame.spring, x0, v0, frame.t).
SpringState spring_response(const SpringFrame& frame, double x0, double v0);
double spring_settle_time(const Spring& spring, double x0, double v0);

}  // namespace motion
