#pragma once
// The session's theme at creation: the plan's theme colours become this
// thread's, and the theme rows named after system colour roles give the
// session's overrides of those roles.

#include <cstdint>
#include <vector>

#include "kernel/style/color.h"

namespace plan {
struct Plan;
}

namespace runner {

struct ColourOverride {
  std::uint8_t role = 0;  // the system colour role, 0 to 43
  kernel::style::Color colour;
  friend bool operator==(const ColourOverride&, const ColourOverride&) = default;
};

// Installs the plan's theme colours as this thread's (an earlier plan's
// entries answer no more), then, with the plan's colour profiles as the
// thread's for the while, for each theme row in order whose name is a system
// colour role, its value read through the theme's colours (a colour in one
// of the profiles among them), else as a plain style colour; a row that is
// no role, or whose value neither reads, is skipped.
std::vector<ColourOverride> prepare_session_theme(const plan::Plan& plan);

}  // namespace runner
