#pragma once
// Entry inputs: the props (or state) and configuration a boot hands to a
// snapshot entry, turned into initial values of the application's root
// slots.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plan/value.h"

namespace plan {
struct Plan;
}

namespace runner {

using EntrySeed = std::vector<std::pair<std::string, plan::Value>>;

std::expected<EntrySeed, std::string> decode_entry_inputs(const plan::Plan& plan,
                                                          const std::optional<std::string>& props,
                                                          const std::optional<std::string>& configuration);

std::expected<plan::Value, std::string> decode_entry_configuration(const plan::Plan& plan, std::uint32_t slot_type,
                                                                   std::string_view configuration);

}  // namespace runner
