#pragma once
// Type defaults (the value a state cell or resource starts with) and copies
// of runs of values.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "plan/value.h"
#include "runner/vm/program.h"

namespace runner {

// The default of a plan type: 0, false, unit, none, the empty list, the first
// literal of a text type (or the empty text), and for a record the defaults of
// its fields. None for a type index past the table, or a record whose field
// range lies outside the field table or has a field without a default.
std::optional<plan::Value> default_value_of_type(const VmPlan& plan, std::uint32_t type);
std::optional<std::vector<plan::Value>> default_record_fields(std::span<const FieldInfo> fields,
                                                              const VmPlan& plan);

// Copies sharing the values' shared parts.
std::vector<plan::Value> clone_values(std::span<const plan::Value> values);

}  // namespace runner
