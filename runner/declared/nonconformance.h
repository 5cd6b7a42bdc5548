#pragma once
// The sentence that says where and how a value fails the type the plan
// declares for it: "{path}: {reason}", the path growing from the type's name
// by ".field" and "[index]".

#include <cstdint>
#include <string>

#include "plan/value.h"

namespace plan {
struct Plan;
}

namespace runner {

std::string describe_nonconformance(const plan::Plan& plan, const plan::Value& value, std::uint32_t type);

// The short description of a value used in reasons.
std::string describe_value_briefly(const plan::Value& value);

// The name of a type kind in messages: "Number", "Bool", "String", "Unit",
// "Option", "List", "Record".
std::string_view type_kind_name(std::uint8_t kind);

}  // namespace runner
