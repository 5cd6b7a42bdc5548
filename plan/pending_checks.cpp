// Stand-in for the cross-table rules until they are in the tree. It is weak so
// that the real check replaces it at link time; it accepts every plan, so a
// tree that still links it does not judge cross-table rules. Delete this file
// when the real check lands.

#include "plan/pending_checks.h"

namespace plan {

[[gnu::weak]] std::expected<void, PlanLoadError> validate_plan_semantics(const Plan&) {
  return {};
}

}  // namespace plan
