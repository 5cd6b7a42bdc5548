#pragma once
// The virtual machine's view of a loaded plan.

#include "plan/plan.h"
#include "runner/vm/program.h"

namespace runner {

// Borrows from `plan`, which must outlive the result.
VmPlan vm_plan_of(const plan::Plan& plan);

}  // namespace runner
