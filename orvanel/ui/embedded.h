#pragma once
// Orvanel's plan image and its build manifest, carried in the program's own
// sections: the image in `__loram_plan`, the manifest (JSON: the image's
// length and SHA-256 under "embedded"/"plan") in `__loram_compat`. The
// sections come with the object that defines these functions, so a program
// that boots Orvanel's plan calls one of them; the host then finds both
// sections the usual way (`plan::embedded_plan_section`,
// `loram_compat_manifest`).

#include <optional>
#include <string_view>

#include "plan/plan.h"

namespace orvanel::ui {

// The image as a backing for `read_plan` in borrowed mode; none only when
// the program was linked without the plan section.
std::optional<plan::PlanBacking> embedded_plan();

// The build manifest's text as linked (empty when the section is missing).
std::string_view embedded_manifest();

}  // namespace orvanel::ui
