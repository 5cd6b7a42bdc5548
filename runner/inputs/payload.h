#pragma once
// The event values plan handlers receive: one record per decoded input, its
// fields in the fixed order the plan's event record types expect.

#include <optional>
#include <span>

#include "plan/value.h"
#include "runner/inputs/input_records.h"

namespace runner {

// The handler's value for an event, or none for events that carry nothing.
std::optional<plan::Value> event_payload_value(const HostEvent& event);

// shift, control, alt, meta, x, y, detail, pointer type.
plan::Value press_payload_value(const Modifiers& modifiers, double x, double y, double detail,
                                std::string_view pointer_type);

// The six coordinates, the extra value as an option, the extra number (0
// when none), the scale.
struct ScrollExtra {
  plan::Value value;
  double number = 0;
};
plan::Value scroll_payload_value(std::span<const double> coordinates, double scale,
                                 const std::optional<ScrollExtra>& extra);

}  // namespace runner
