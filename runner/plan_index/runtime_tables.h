#pragma once
// The two tables a new runtime gets when it is created: its value slots (one
// per plan string, filled later) with the plan's decoded code, and its
// keyframe state with the plan's shared plan index.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plan/value.h"
#include "runner/plan_index/plan_index.h"

namespace runner {

struct ValueSlots {
  std::vector<std::optional<plan::Value>> slots;  // one per string and pool entry
  const DecodedCode* decoded = nullptr;           // none when the plan decodes to nothing
  std::uint8_t platform_class = 0;
};

struct KeyframeEntry {
  std::string name;
  std::string css;
  std::uint32_t uses = 0;
};

struct KeyframeState {
  std::vector<KeyframeEntry> keyframes;  // in row order
  std::unordered_map<std::string, std::uint32_t> by_name;
  std::uint64_t seed = 0;  // the map's fresh random seed
  std::shared_ptr<const plan_index::PlanIndex> index;
  std::pair<float, float> scale{0, 0};
};

ValueSlots new_value_slots(const plan_index::PlanHolder& holder, std::uint8_t platform_class);
KeyframeState new_keyframe_state(const plan_index::PlanHolder& holder,
                                 std::pair<float, float> scale);

}  // namespace runner
