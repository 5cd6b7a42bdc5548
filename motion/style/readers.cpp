#include "motion/style/readers.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "kernel/style/color_text.h"
#include "motion/color.h"
#include "motion/keyframes_text.h"
#include "motion/links.h"

namespace motion::style {

namespace {

// A colour text as a premultiplied motion value: plain sRGB colours, and
// Oklab and OkLCh colours in Oklab. Other colour spaces are refused.
std::optional<MotionValue> motion_colour(std::string_view text) {
  auto c = kernel::style::parse_color_text(text, true);
  if (!c) return std::nullopt;
  const double a = std::clamp(c->alpha, 0.0, 1.0);
  if (c->kind == kernel::style::ColorRecord::Plain)
    return MotionValue{{c->r / 255.0 * a, c->g / 255.0 * a, c->b / 255.0 * a, a}, 0};
  if (c->kind != kernel::style::ColorRecord::Wide) return std::nullopt;
  double L = c->components[0], A = c->components[1], B = c->components[2];
  if (c->space == kernel::style::WideSpace::Oklch) {
    const double h = B * 0.017453292519943295, chroma = A;
    A = chroma * std::cos(h);
    B = chroma * std::sin(h);
  } else if (c->space != kernel::style::WideSpace::Oklab) {
    return std::nullopt;
  }
  if (!std::isfinite(L) || !std::isfinite(A) || !std::isfinite(B)) return std::nullopt;
  return MotionValue{{L * a, A * a, B * a, a}, 1};
}

}  // namespace

bool install_motion_style_readers() {
  const bool colours = register_colour_reader([](std::string_view text) -> std::optional<KeyframeColour> {
    if (auto pair = kernel::style::split_light_dark(text)) {
      auto light = motion_colour(pair->first);
      auto dark = motion_colour(pair->second);
      if (!light || !dark) return std::nullopt;
      return KeyframeColour{*light, *dark};
    }
    auto plain = motion_colour(text);
    if (!plain) return std::nullopt;
    return KeyframeColour{*plain, std::nullopt};
  });
  namespace ks = kernel::style;
  register_animation_links();
  register_transition_links();
  const bool transitions = ks::install_transition_list_reader(
      [](std::string_view text) -> std::shared_ptr<const ks::TransitionListValue> {
        auto list = parse_transition_value(text);
        if (!list) return nullptr;
        return std::make_shared<const TransitionListStyleValue>(std::move(*list));
      });
  const bool animations = ks::install_animation_list_reader(
      [](std::string_view text) -> std::shared_ptr<const ks::AnimationListValue> {
        auto list = parse_animation_value(text);
        if (!list) return nullptr;
        return std::make_shared<const AnimationListStyleValue>(std::move(*list));
      });
  // Exit and view-transition animation lists: every record must pass its check.
  const bool check = ks::install_animation_check([](const ks::AnimationListValue& value) {
    const auto* list = dynamic_cast<const AnimationListStyleValue*>(&value);
    if (list == nullptr || list->list.size() > kMaxAnimations) return false;
    for (const auto& record : list->list)
      if (check_animation_record(record)) return false;
    return true;
  });
  // `scale` (x and y factors; the style keeps no z) and `rotate` (degrees,
  // with its axis).
  const bool scale = ks::install_scale_reader([](std::string_view text) -> std::optional<std::pair<double, double>> {
    auto s = parse_scale_value(text);
    if (!s) return std::nullopt;
    return std::pair{s->x, s->y};
  });
  const bool rotation =
      ks::install_rotation_axis_reader([](std::string_view text) -> std::optional<ks::RotationAxisReading> {
        auto r = parse_rotate_value(text);
        // The style stores the angle in single precision: an angle beyond it is refused.
        if (!r || !(std::fabs(r->angle) <= std::numeric_limits<float>::max())) return std::nullopt;
        return ks::RotationAxisReading{static_cast<float>(r->angle), r->x, r->y, r->z};
      });
  return colours && transitions && animations && check && scale && rotation;
}

}  // namespace motion::style
