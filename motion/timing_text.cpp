#include "motion/timing_text.h"

#include <cmath>
#include <limits>
#include <string>

#include "base/ascii.h"
#include "motion/color.h"

namespace motion {
namespace {

std::unexpected<MotionParseError> not_an_easing(std::string_view text) {
  return std::unexpected(MotionParseError{MotionParseError::Kind::NotAnEasing, std::string(text), ""});
}
std::unexpected<MotionParseError> bad(std::string_view text, const char* fn) {
  return std::unexpected(MotionParseError{MotionParseError::Kind::BadEasingFunction, std::string(text), fn});
}

constexpr const char* kFunctions[] = {"steps", "linear", "cubic-bezier", "-loram-spring"};

std::optional<std::uint16_t> read_count(std::string_view t) {
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty() || t.size() > 5) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (v > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

struct PendingStop {
  std::optional<double> input;
  double output;
};

std::optional<std::vector<PendingStop>> read_stop(std::string_view arg) {
  std::vector<std::string_view> words;
  for (auto w : split_top_level(arg, ' '))
    if (!w.empty()) words.push_back(w);
  if (words.empty() || words.size() > 3) return std::nullopt;
  auto position = [](std::string_view w) -> std::optional<double> {
    if (!w.ends_with('%')) return std::nullopt;
    auto v = read_number(w.substr(0, w.size() - 1));
    if (!v) return std::nullopt;
    return *v / 100;
  };
  std::optional<double> output;
  std::vector<std::string_view> positions;
  if (auto first = read_number(words.front())) {
    output = first;
    positions.assign(words.begin() + 1, words.end());
  } else {
    output = read_number(words.back());
    if (!output) return std::nullopt;
    positions.assign(words.begin(), words.end() - 1);
  }
  std::vector<PendingStop> out;
  for (auto w : positions) {
    auto p = position(w);
    if (!p) return std::nullopt;
    out.push_back({p, *output});
  }
  if (out.empty()) out.push_back({std::nullopt, *output});
  return out;
}

}  // namespace

std::expected<Timing, MotionParseError> parse_easing(std::string_view text) {
  const std::string lower = base::ascii_lower(text);
  if (lower == "linear") return Easing::named(EasingKind::Linear);
  if (lower == "ease") return Easing::named(EasingKind::Ease);
  if (lower == "ease-in") return Easing::named(EasingKind::EaseIn);
  if (lower == "ease-out") return Easing::named(EasingKind::EaseOut);
  if (lower == "ease-in-out") return Easing::named(EasingKind::EaseInOut);
  if (lower == "step-start") return Easing::step_easing(1, StepPosition::JumpStart);
  if (lower == "step-end") return Easing::step_easing(1, StepPosition::JumpEnd);

  const auto open = text.find('(');
  if (open == std::string_view::npos || !text.ends_with(')')) return not_an_easing(text);
  const std::string name = base::ascii_lower(text.substr(0, open));
  const char* fn = nullptr;
  for (const char* f : kFunctions)
    if (name == f) fn = f;
  if (fn == nullptr) return not_an_easing(text);
  const std::string_view inner = trim(text.substr(open + 1, text.rfind(')') - open - 1));
  std::vector<std::string_view> args;
  if (!inner.empty())
    for (auto a : split_top_level(inner, ',')) args.push_back(trim(a));

  if (name == "steps") {
    if (args.empty() || args.size() > 2) return bad(text, fn);
    auto count = read_count(args[0]);
    if (!count) return bad(text, fn);
    StepPosition pos = StepPosition::JumpEnd;
    if (args.size() == 2) {
      const std::string p = base::ascii_lower(args[1]);
      if (p == "jump-start" || p == "start") pos = StepPosition::JumpStart;
      else if (p == "jump-end" || p == "end") pos = StepPosition::JumpEnd;
      else if (p == "jump-none") pos = StepPosition::JumpNone;
      else if (p == "jump-both") pos = StepPosition::JumpBoth;
      else return bad(text, fn);
    }
    return Easing::step_easing(*count, pos);
  }
  if (name == "cubic-bezier") {
    if (args.size() != 4) return bad(text, fn);
    double v[4];
    for (int i = 0; i < 4; ++i) {
      auto n = read_number(args[i]);
      if (!n) return bad(text, fn);
      v[i] = *n;
    }
    return Easing::cubic_bezier(v[0], v[1], v[2], v[3]);
  }
  if (name == "-loram-spring") {
    if (args.empty()) return Spring{100, 10, 1};
    if (args.size() != 3) return bad(text, fn);
    double v[3];
    for (int i = 0; i < 3; ++i) {
      auto n = read_number(args[i]);
      if (!n) return bad(text, fn);
      v[i] = *n;
    }
    return Spring{v[0], v[1], v[2]};
  }
  // linear(stop, stop, ...)
  if (args.size() < 2) return bad(text, fn);
  std::vector<PendingStop> stops;
  for (auto a : args) {
    auto s = read_stop(a);
    if (!s) return bad(text, fn);
    stops.insert(stops.end(), s->begin(), s->end());
  }
  if (!stops.front().input) stops.front().input = 0;
  if (!stops.back().input) stops.back().input = 1;
  double largest = -std::numeric_limits<double>::infinity();
  for (auto& s : stops)
    if (s.input) {
      if (*s.input < largest) s.input = largest;
      largest = *s.input;
    }
  for (std::size_t i = 0; i < stops.size();) {
    if (stops[i].input) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (!stops[j].input) ++j;
    const double a = *stops[i - 1].input, b = *stops[j].input;
    const std::size_t k = j - i;
    for (std::size_t n = 1; n <= k; ++n) stops[i + n - 1].input = a + (b - a) * static_cast<double>(n) / static_cast<double>(k + 1);
    i = j;
  }
  std::vector<LinearStop> out;
  out.reserve(stops.size());
  for (const auto& s : stops) out.push_back({*s.input, s.output});
  return Easing::linear_stops(std::move(out));
}

bool is_easing_token(std::string_view text) {
  const std::string lower = base::ascii_lower(text);
  for (const char* k : {"linear", "ease", "ease-in", "ease-out", "ease-in-out", "step-start", "step-end"})
    if (lower == k) return true;
  const auto open = lower.find('(');
  if (open != std::string::npos)
    for (const char* f : kFunctions)
      if (lower.compare(0, open, f) == 0 && std::string_view(f).size() == open) return true;
  return lower.starts_with("spring(");
}

std::optional<EasingError> check_easing(const Easing& e) {
  switch (e.kind) {
    case EasingKind::CubicBezier:
      if (!std::isfinite(e.x1) || !std::isfinite(e.y1) || !std::isfinite(e.x2) || !std::isfinite(e.y2))
        return EasingError::NonFinite;
      if (e.x1 < 0 || e.x1 > 1 || e.x2 < 0 || e.x2 > 1) return EasingError::ControlPointOutOfRange;
      return std::nullopt;
    case EasingKind::Steps:
      if (e.steps == 0) return EasingError::ZeroSteps;
      if (e.position == StepPosition::JumpNone && e.steps == 1) return EasingError::JumpNoneNeedsTwoSteps;
      return std::nullopt;
    case EasingKind::LinearStops: {
      if (e.stops.size() < 2) return EasingError::TooFewStops;
      if (e.stops.size() > kMaxLinearStops) return EasingError::TooManyStops;
      double prev = 0;
      for (const auto& s : e.stops) {
        if (!std::isfinite(s.input) || !std::isfinite(s.output)) return EasingError::NonFinite;
        if (s.input < 0 || s.input > 1) return EasingError::StopOutOfRange;
        if (s.input < prev) return EasingError::StopsNotSorted;
        prev = s.input;
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::optional<SpringError> check_spring(const Spring& s) {
  using K = SpringError::Kind;
  if (!std::isfinite(s.stiffness)) return SpringError{K::NonFinite, "stiffness"};
  if (!std::isfinite(s.damping)) return SpringError{K::NonFinite, "damping"};
  if (!std::isfinite(s.mass)) return SpringError{K::NonFinite, "mass"};
  if (s.stiffness <= 0) return SpringError{K::NonPositiveStiffness};
  if (s.damping < 0) return SpringError{K::NegativeDamping};
  if (s.mass <= 0) return SpringError{K::NonPositiveMass};
  const double beta = s.damping / (2 * s.mass), w2 = s.stiffness / s.mass;
  if (!std::isfinite(w2) || !std::isfinite(beta * beta - w2) || !std::isfinite(beta)) return SpringError{K::OutOfRange};
  constexpr double kBig = 3.4028234663852886e38;
  for (double t : {0.0, 1.0 / 240, 10.0})
    for (double v : {kBig, -kBig}) {
      const auto r = spring_response(s, kBig, v, t);
      if (!std::isfinite(r.x) || !std::isfinite(r.v)) return SpringError{K::OutOfRange};
    }
  return std::nullopt;
}

TimedMotion resolve_spring_timing(const TimedMotion& t, AnimatedProperty property) {
  const auto* spring = std::get_if<Spring>(&t.timing);
  if (spring == nullptr || descriptor(property).spring_kept) return t;
  int i = 1;
  for (; i < 2400; ++i) {
    const auto r = spring_response(*spring, 1, 0, i / kSpringSampleRate);
    if (std::fabs(r.x) < kSpringRest && std::fabs(r.v) < kSpringRest) break;
  }
  const double T = i / kSpringSampleRate;
  const int L = std::max(static_cast<int>(std::ceil(T * 60)), 1);
  const int stride = std::max((i + 1) / L, 1);
  std::vector<LinearStop> stops;
  for (int k = 0; k < i; k += stride) {
    const double at = k / kSpringSampleRate;
    const double x = spring_response(*spring, 1, 0, at).x;
    stops.push_back({static_cast<float>(at / T), static_cast<float>(1 - x)});
  }
  stops.push_back({1, 1});
  return TimedMotion{Easing::linear_stops(std::move(stops)), T, t.delay};
}

MotionValue motion_value_delta(const MotionValue& a, const MotionValue& b) {
  MotionValue x = a, y = b;
  if (a.flag != b.flag) {
    auto ok = [](const MotionValue& v) {
      if (v.flag != 0) return v;
      const auto c = color_to_oklab({v.ch[0], v.ch[1], v.ch[2], v.ch[3], false});
      return MotionValue{{c.c0, c.c1, c.c2, c.alpha}, 1};
    };
    x = ok(a);
    y = ok(b);
  }
  MotionValue out;
  for (std::size_t i = 0; i < 4; ++i) out.ch[i] = x.ch[i] - y.ch[i];
  out.flag = x.flag;
  return out;
}

}  // namespace motion
