#include "motion/easing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace motion {
namespace {

TEST(Ease, ClampsProgressForEveryKind) {
  const Easing kinds[] = {Easing::named(EasingKind::Linear), Easing::named(EasingKind::Ease),
                          Easing::named(EasingKind::EaseIn), Easing::named(EasingKind::EaseOut),
                          Easing::named(EasingKind::EaseInOut), Easing::cubic_bezier(0.1, 1.5, 0.2, 1.5),
                          Easing::step_easing(4, StepPosition::JumpEnd),
                          Easing::linear_stops({{0, 0}, {1, 1}})};
  for (const auto& e : kinds) {
    EXPECT_EQ(ease(e, false, -0.5), ease(e, false, 0)) << int(e.kind);
    EXPECT_EQ(ease(e, false, 1.7), ease(e, false, 1)) << int(e.kind);
  }
  EXPECT_EQ(ease(Easing{}, false, 0.3), 0.3);
  EXPECT_TRUE(std::isnan(ease(Easing{}, false, std::numeric_limits<double>::quiet_NaN())));
}

// Independent reference: solve X(t) = p by dense bisection on the cubic.
double reference_bezier(double x1, double y1, double x2, double y2, double p) {
  auto b = [](double a, double c, double t) { return 3 * (1 - t) * (1 - t) * t * a + 3 * (1 - t) * t * t * c + t * t * t; };
  double lo = 0, hi = 1;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    (b(x1, x2, mid) < p ? lo : hi) = mid;
  }
  return b(y1, y2, (lo + hi) / 2);
}

TEST(Ease, CubicBezier) {
  const auto overshoot = Easing::cubic_bezier(0.1, 1.5, 0.2, 1.5);
  EXPECT_EQ(ease(overshoot, false, 0), 0);
  EXPECT_EQ(ease(overshoot, false, 1), 1);
  EXPECT_GT(ease(overshoot, false, 0.5), 1);
  EXPECT_NEAR(ease(Easing::cubic_bezier(0, 0, 0, 1), false, 0.0001), 0.0062633, 1e-6);
  EXPECT_NEAR(ease(Easing::named(EasingKind::Ease), false, 0.5), 0.8024034, 1e-6);
  EXPECT_EQ(ease(Easing::named(EasingKind::EaseInOut), false, 0.5), 0.5);
  for (double p : {0.05, 0.2, 0.37, 0.5, 0.81, 0.99}) {
    EXPECT_NEAR(ease(Easing::named(EasingKind::EaseIn), false, p), reference_bezier(0.42, 0, 1, 1, p), 1e-6) << p;
    EXPECT_NEAR(ease(Easing::named(EasingKind::EaseOut), false, p), reference_bezier(0, 0, 0.58, 1, p), 1e-6) << p;
  }
}

TEST(Ease, Steps) {
  const auto end = Easing::step_easing(4, StepPosition::JumpEnd);
  EXPECT_EQ(ease(end, false, 0.2), 0);
  EXPECT_EQ(ease(end, false, 0.25), 0.25);
  EXPECT_EQ(ease(end, false, 1), 1);
  EXPECT_EQ(ease(end, true, 0.25), 0);
  const auto start = Easing::step_easing(4, StepPosition::JumpStart);
  EXPECT_EQ(ease(start, false, 0), 0.25);
  EXPECT_EQ(ease(start, true, 0), 0);
  const auto none = Easing::step_easing(3, StepPosition::JumpNone);
  EXPECT_EQ(ease(none, false, 0.2), 0);
  EXPECT_EQ(ease(none, false, 0.5), 0.5);
  EXPECT_EQ(ease(none, false, 1), 1);
  const auto both = Easing::step_easing(2, StepPosition::JumpBoth);
  EXPECT_DOUBLE_EQ(ease(both, false, 0), 1.0 / 3);
  EXPECT_EQ(ease(both, false, 1), 1);
}

TEST(Ease, LinearStops) {
  EXPECT_EQ(ease(Easing::linear_stops({}), false, 0.4), 0.4);
  EXPECT_EQ(ease(Easing::linear_stops({{0.3, 0.7}}), false, 0.9), 0.7);
  const auto jump = Easing::linear_stops({{0, 0}, {0.5, 0.8}, {0.5, 0.2}, {1, 1}});
  EXPECT_EQ(ease(jump, false, 0.5), 0.2);
  EXPECT_NEAR(ease(jump, false, 0.4999999), 0.8, 1e-6);
  const auto late = Easing::linear_stops({{0.2, 0.4}, {0.6, 0.8}});
  EXPECT_NEAR(ease(late, false, 0.1), 0.3, 1e-12);  // extrapolated along the first segment
}

// Closed forms written out here, independently of the implementation.
TEST(Spring, ClosedForms) {
  const double t = 0.37;
  {  // underdamped: k 100, c 10, m 1
    const double beta = 5, wd = std::sqrt(75.0), x0 = 1, v0 = 0;
    const double x = std::exp(-beta * t) * (x0 * std::cos(wd * t) + (v0 + beta * x0) / wd * std::sin(wd * t));
    EXPECT_NEAR(spring_response({100, 10, 1}, x0, v0, t).x, x, 1e-12);
  }
  {  // critically damped: k 100, c 20
    const double x = std::exp(-10 * t) * (1 + 10 * t);
    const double v = -100 * t * std::exp(-10 * t);
    const auto r = spring_response({100, 20, 1}, 1, 0, t);
    EXPECT_NEAR(r.x, x, 1e-12);
    EXPECT_NEAR(r.v, v, 1e-12);
  }
  {  // overdamped: k 125, c 30 -> roots -5 and -25
    const double C1 = 25.0 / 20, C2 = -5.0 / 20;
    const double x = C1 * std::exp(-5 * t) + C2 * std::exp(-25 * t);
    EXPECT_NEAR(spring_response({125, 30, 1}, 1, 0, t).x, x, 1e-12);
  }
  const auto at0 = spring_response({100, 10, 1}, 3, -2, 0);
  EXPECT_NEAR(at0.x, 3, 1e-12);
  EXPECT_NEAR(at0.v, -2, 1e-12);
}

TEST(Spring, RegimesAndGuards) {
  // 20 + 1e-12 still counts as critically damped; 20 + 2e-11 is overdamped.
  const auto crit = spring_response({100, 20, 1}, 1, 0, 0.5);
  const auto near = spring_response({100, 20 + 1e-12, 1}, 1, 0, 0.5);
  EXPECT_NEAR(crit.x, near.x, 1e-9);
  const auto big = spring_response({100, 10, 1}, 1e308, 1e308, 0.01);
  EXPECT_TRUE(std::isfinite(big.x));
  EXPECT_TRUE(std::isfinite(big.v));
  EXPECT_LE(std::fabs(big.x), 1.7976931348623157e308);
  EXPECT_EQ(spring_settle_time({100, 0, 1}, 1, 0), 10);
  EXPECT_EQ(spring_settle_time({100, 10, 1}, 0.0001, 0), 0);
  const double settle = spring_settle_time({100, 20, 1}, 1, 0);
  EXPECT_GT(settle, 0.5);
  EXPECT_LT(settle, 2);
  const auto at = spring_response({100, 20, 1}, 1, 0, settle);
  EXPECT_LT(std::fabs(at.x), 0.001);
}

}  // namespace
}  // namespace motion
