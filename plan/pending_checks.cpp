// Stand-ins for the code check and the cross-table rules until they are in the
// tree. They are weak so that the real checks replace them at link time; they
// accept everything, so a tree that still links them does not validate code or
// cross-table rules. Delete this file when the real checks land.

#include "plan/pending_checks.h"

namespace plan {

[[gnu::weak]] std::expected<void, CodeError> validate_code_slice(const Plan&, std::uint32_t,
                                                                 std::uint32_t) {
  return {};
}

[[gnu::weak]] std::expected<void, PlanLoadError> validate_plan_semantics(const Plan&) {
  return {};
}

}  // namespace plan
