#pragma once
// The virtual machine's view of a loaded plan, made from the plan's tables.
// It borrows from the plan, which must outlive it.

#include "plan/plan.h"
#include "runner/vm/program.h"

namespace runner {

VmPlan vm_plan_of(const plan::Plan& plan);

}  // namespace runner
