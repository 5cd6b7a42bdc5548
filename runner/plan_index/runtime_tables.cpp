#include "runner/plan_index/runtime_tables.h"

#include <random>

namespace runner {

ValueSlots new_value_slots(const plan_index::PlanHolder& holder, std::uint8_t platform_class) {
  ValueSlots out;
  out.slots.resize(holder.plan().strings.size());
  const DecodedCode& code = holder.decoded_code();
  if (!code.empty()) out.decoded = &code;
  out.platform_class = platform_class;
  return out;
}

KeyframeState new_keyframe_state(const plan_index::PlanHolder& holder,
                                 std::pair<float, float> scale) {
  KeyframeState out;
  const plan::Plan& plan = holder.plan();
  for (const plan::KeyframeRow& row : plan.keyframes) {
    out.keyframes.push_back(KeyframeEntry{std::string(plan::expect_plan_string(plan, row.name)),
                                          std::string(plan::expect_plan_string(plan, row.css)), 0});
  }
  std::random_device rd;
  out.seed = (std::uint64_t{rd()} << 32) | rd();
  out.index = holder.shared_plan_index();
  out.scale = scale;
  return out;
}

}  // namespace runner
