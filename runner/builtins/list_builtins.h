#pragma once
// The list built-ins. Those that make lists or scan them charge the
// evaluation's list-step budget and measure what they make.

#include <cstdint>
#include <expected>
#include <span>

#include "plan/value.h"
#include "runner/builtins/outcome.h"
#include "runner/vm/fault.h"
#include "runner/vm/limits.h"

namespace runner {

inline constexpr std::uint32_t kMaxListSteps = 65'536;

// What list work may spend and where its faults point.
struct ListBudget {
  std::uint32_t& steps;  // saturating
  MeasureCache& measures;
  std::uint64_t pc;
};

// Adds `amount` to the step counter (saturating); false when the counter ends
// above the budget.
bool charge_steps(std::uint32_t& steps, std::uint64_t amount);

using BuiltinResult = std::expected<plan::Value, VmFault>;
using ListArgs = std::span<const plan::Value>;

// The general library's list forms (no charge).
BuiltinOutcome list_length(ListArgs a);
BuiltinOutcome list_is_empty(ListArgs a);
BuiltinOutcome list_first(ListArgs a);
BuiltinOutcome list_at(ListArgs a);

// The fast paths. Argument kinds they do not take fail with TypeMismatch
// {op: Call}.
BuiltinResult list_includes(ListArgs a, ListBudget& b);
BuiltinResult list_index_of(ListArgs a, ListBudget& b);
BuiltinResult list_slice(ListArgs a, ListBudget& b);
BuiltinResult list_concat(ListArgs a, ListBudget& b);
BuiltinResult list_sum(ListArgs a, ListBudget& b);
BuiltinResult list_flat(ListArgs a, ListBudget& b);
BuiltinResult list_join(ListArgs a, ListBudget& b);
BuiltinResult text_split(ListArgs a, ListBudget& b);
BuiltinResult list_range(ListArgs a, ListBudget& b);
BuiltinResult list_sort_by(ListArgs a, ListBudget& b);

// A new list of `elements`, measured against the value limits.
BuiltinResult make_measured_list(std::vector<plan::Value> elements, ListBudget& b);

}  // namespace runner
