#include "runner/errors/style_errors.h"

#include <array>

#include "base/fault.h"
#include "kernel/attributes/attributes.h"

namespace runner {
namespace {

constexpr std::array<std::string_view, 8> kEasingErrorNames{
    "NonFinite", "ControlPointOutOfRange", "ZeroSteps", "JumpNoneNeedsTwoSteps",
    "TooFewStops", "StopsNotSorted", "StopOutOfRange", "TooManyStops"};

constexpr std::array<std::string_view, 21> kMotionErrorNames{
    "TooMany",        "TooManyKeyframes", "TooManyValues",       "Repeated",     "NonFinite",
    "NegativeDuration", "NegativeCount",  "OffsetOutOfRange",    "Unordered",    "ValueShape",
    "Easing",         "HalfShadow",       "DarkWithoutLight",    "AxesDiffer",   "Endless",
    "TooManyPathCommands", "TooManyPolygonPoints", "InvalidClip", "InvalidVisibility",
    "TooManyTransformFunctions", "Unlinked"};

constexpr std::array<std::string_view, 8> kTimingErrorNames{
    "TooMany", "NonFinite", "NegativeDuration", "SpringDeclaresDuration", "SpringNegativeDelay",
    "Easing",  "Spring",    "Unlinked"};

constexpr std::array<std::string_view, 5> kSpringErrorNames{"NonFinite", "NonPositiveStiffness", "NegativeDamping",
                                                            "NonPositiveMass", "OutOfRange"};

constexpr std::array<std::string_view, 6> kEngineErrorNames{"ClockWentBackwards", "NonFinite", "InvalidValueShape",
                                                            "HoldSerialExhausted", "Transition", "InvalidAnimation"};

constexpr std::array<std::string_view, 7> kBridgeErrorNames{"UnknownProp", "UnknownStyle", "PropKind", "Unset",
                                                            "Style",       "StyleKind",    "FontStack"};

template <std::size_t N>
std::string_view name_at(const std::array<std::string_view, N>& names, std::size_t i) {
  base::check(i < N, "an error kind outside its name table");
  return names[i];
}

void write_value(base::DebugWriter& w, const plan::Value& v) {
  std::string text;
  plan::fmt_value_debug(v, text, w.pretty());
  w.raw(text);
}

}  // namespace

std::string_view easing_error_name(motion::EasingError e) { return name_at(kEasingErrorNames, static_cast<std::size_t>(e)); }

std::string_view animatable_prop_name(motion::AnimatedProperty p) {
  auto i = static_cast<std::size_t>(p);
  base::check(i < motion::kPropertyTable.size(), "an animatable property outside its table");
  return motion::kPropertyTable[i].name;
}

std::string view_prop_name(std::uint16_t prop) {
  auto name = kernel::attributes::attribute_name(prop);
  return name ? std::string(*name) : std::to_string(prop);
}

std::string style_prop_name(kernel::style::PropertyId style) {
  if (!kernel::style::is_property(style)) return std::to_string(style);
  std::string out;
  kernel::style::write_property_debug_name(style, out);
  return out;
}

void write_debug(base::DebugWriter& w, motion::EasingError e) { w.raw(easing_error_name(e)); }
void write_debug(base::DebugWriter& w, motion::AnimatedProperty p) { w.raw(animatable_prop_name(p)); }

void write_debug(base::DebugWriter& w, const motion::SpringError& e) {
  std::string_view name = name_at(kSpringErrorNames, static_cast<std::size_t>(e.kind));
  if (e.kind != motion::SpringError::Kind::NonFinite) {
    w.raw(name);
    return;
  }
  w.begin_tuple(name).text(e.parameter).end_tuple();
}

void write_debug(base::DebugWriter& w, const TimingError& e) {
  using K = TimingError::Kind;
  std::string_view name = name_at(kTimingErrorNames, static_cast<std::size_t>(e.kind));
  switch (e.kind) {
    case K::NonFinite:
      w.begin_tuple(name).text(e.what).end_tuple();
      return;
    case K::Easing:
      base::check(e.easing.has_value(), "an easing timing error without its easing error");
      w.begin_tuple(name);
      write_debug(w, *e.easing);
      w.end_tuple();
      return;
    case K::Spring:
      base::check(e.spring.has_value(), "a spring timing error without its spring error");
      w.begin_tuple(name);
      write_debug(w, *e.spring);
      w.end_tuple();
      return;
    default:
      w.raw(name);
  }
}

void write_debug(base::DebugWriter& w, const MotionError& e) {
  using K = motion::MotionValueError;
  std::string_view name = name_at(kMotionErrorNames, static_cast<std::size_t>(e.kind));
  switch (e.kind) {
    case K::Repeated:
    case K::DarkWithoutLight:
      w.begin_tuple(name);
      write_debug(w, e.prop);
      w.end_tuple();
      return;
    case K::NonFinite:
      w.begin_tuple(name).text(e.value).end_tuple();
      return;
    case K::Easing:
      w.begin_tuple(name);
      write_debug(w, e.easing);
      w.end_tuple();
      return;
    default:
      w.raw(name);
  }
}

void write_debug(base::DebugWriter& w, const motion::EngineError& e) {
  std::string_view name = name_at(kEngineErrorNames, static_cast<std::size_t>(e.kind));
  if (e.kind != motion::EngineError::Kind::Transition) {
    w.raw(name);
    return;
  }
  base::check(e.transition.has_value(), "a transition engine error without its transition error");
  w.begin_tuple(name);
  write_debug(w, *e.transition);
  w.end_tuple();
}

void write_debug(base::DebugWriter& w, const BridgeError& e) {
  using K = BridgeError::Kind;
  std::string_view name = name_at(kBridgeErrorNames, static_cast<std::size_t>(e.kind));
  switch (e.kind) {
    case K::UnknownProp:
    case K::UnknownStyle:
      w.begin_tuple(name).u64(e.number).end_tuple();
      return;
    case K::PropKind:
      w.begin_struct(name).field("prop").raw(view_prop_name(e.number)).field("value");
      write_value(w, e.value);
      w.end_struct();
      return;
    case K::Unset:
      w.begin_tuple(name).raw(view_prop_name(e.number)).end_tuple();
      return;
    case K::Style: {
      w.begin_tuple(name);
      std::string inner;
      kernel::style::write_style_error_debug(e.style_error, inner, w.pretty());
      w.raw(inner);
      w.end_tuple();
      return;
    }
    case K::StyleKind:
      w.begin_struct(name).field("style").raw(style_prop_name(e.style)).field("value");
      write_value(w, e.value);
      w.end_struct();
      return;
    case K::FontStack:
      w.begin_struct(name).field("index").u64(e.index).field("stacks").u64(e.stacks).end_struct();
      return;
  }
}

}  // namespace runner
