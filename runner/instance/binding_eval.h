#pragma once
// Evaluating one binding by the cheapest way that applies (a recognised body
// shape read directly, a prepared fast program, the fast function runner, the
// general interpreter); faults become one warning per failure episode.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "runner/instance/instance.h"

namespace runner {

struct BindingOutcome {
  std::optional<plan::Value> value;  // none: the binding is left unset
  bool warned = false;               // a warning was added this time
  bool pending = false;              // the value cannot be computed yet
};

BindingOutcome evaluate_binding(Instance& instance, InstanceRunner& runner, std::uint32_t binding,
                                std::span<const ScopeEntry> scopes);

// The value of a body of a recognised shape, or none when the shape declines
// (then the body runs on the interpreters).
std::optional<FastResult> evaluate_shape(plan_index::BindingShape shape, CodeSpan body, VmEnv& env);

// How warnings name a binding: the prop's name, the style property's name
// with dashes, or "prop N" / "style N" when the name is not known.
std::string binding_name(const InstanceRunner& runner, const plan::BindingRow& row);

// The text appended to a fault's warning for its kind.
std::string_view fault_hint(VmFaultKind kind);

}  // namespace runner
