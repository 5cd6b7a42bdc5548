#pragma once
// The interface plan (the application's sources and the types they use, with
// every name stored once), the plan lookups other subsystems call, and the
// walk over a plan's code ranges.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "plan/event_kind.h"
#include "plan/plan.h"

namespace plan {

// The interface plan of `plan`: header stamps and identity, the eight generic
// stacks, the types reachable from the sources (renumbered in their original
// order) and every source; nothing else. It is validated; a failure is a fault
// of this builder and stops the program.
Plan build_interface_plan(const Plan& plan);

// The first `fetches` row whose source is named `name`, or none.
std::optional<std::uint32_t> fetch_for_source(const Plan& plan, std::string_view name);

// The first `modules` row whose source is named `name`, or none.
std::optional<std::uint32_t> module_for_source(const Plan& plan, std::string_view name);

struct EventRecordParameter {
  bool is_event_record = false;
  std::uint32_t fields = 0;  // the field count the event's record has: 6, 13, or 0
  bool operator==(const EventRecordParameter&) const = default;
};

// Whether parameter `position` of action `action` is the plain event record of
// `kind`: "MouseEvent" with 6 fields for a press; "PointerEvent" with 13 fields
// for contextmenu and the pointer events.
EventRecordParameter event_record_parameter(const Plan& plan, std::uint32_t action,
                                            std::uint32_t position, EventKind kind);

// Calls `visit(start, length)` for every code range of the plan in a fixed
// order: slot inits, derive bodies, args, action bodies, each timer's gate, key
// and delay, each sequence's eight ranges, each region's subject and key,
// surface args, bindings. Function bodies are not visited; there is no early
// exit (the visitor keeps its own stop flag).
void for_each_code_range(
    const Plan& plan, const std::function<void(std::uint32_t start, std::uint32_t length)>& visit);

}  // namespace plan
