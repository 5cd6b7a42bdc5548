#include "motion/style/readers.h"

#include <cmath>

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
  return colours && transitions && animations && check;
}

}  // namespace motion::style
