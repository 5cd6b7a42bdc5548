#include "motion/style/readers.h"

namespace motion::style {

bool install_motion_style_readers() {
  namespace ks = kernel::style;
  const bool transitions = ks::install_transition_list_reader(
      [](std::string_view text) -> std::shared_ptr<const ks::TransitionListValue> {
        auto list = parse_transition_list(text);
        if (!list) return nullptr;
        return std::make_shared<const TransitionListStyleValue>(std::move(*list));
      });
  const bool animations = ks::install_animation_list_reader(
      [](std::string_view text) -> std::shared_ptr<const ks::AnimationListValue> {
        auto list = parse_animation_list(text);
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
  return transitions && animations && check;
}

}  // namespace motion::style
