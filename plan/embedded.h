#pragma once
// The plan image a program carries in its own `__loram_plan` section. On Linux
// the image is placed there by the assembler (`.incbin` inside a
// `.pushsection __loram_plan, "a"`), and the linker marks the section's ends
// with `__start___loram_plan` and `__stop___loram_plan`. The bytes have static
// storage, so a plan read from them in borrowed mode can never outlive them.

#include <optional>

#include "plan/plan.h"

namespace plan {

// The section's bytes as a backing for `read_plan`, or none when the program
// carries no plan section (or an empty one).
std::optional<PlanBacking> embedded_plan_section();

}  // namespace plan
