#include "runner/settlement/conformance.h"

#include <string>

#include <fmt/format.h>

#include "base/fault.h"
#include "plan/plan.h"
#include "runner/conform/conform_cache.h"
#include "runner/declared/nonconformance.h"
#include "runner/resources/resource_table.h"

namespace runner {

std::uint32_t declaring_row(const ResourceTable& rows, std::uint32_t row) {
  if (row >= rows.size()) base::internal_fault(fmt::format("resource row {} of {}", row, rows.size()));
  const ResourceRow& r = rows.row(row);
  if (r.family_member) return r.family_member->family_row;
  return row;
}

std::expected<void, RunnerError> check_resource_conformance(const plan::Plan& plan, ConformCache& cache,
                                                            const ResourceTable& rows, std::uint32_t row,
                                                            const plan::Value& value) {
  std::uint32_t declared = declaring_row(rows, row);
  const ResourceRow& r = rows.row(row);
  if (!r.inline_plan_row && declared >= plan.resources.size())
    base::internal_fault(fmt::format("resource declaration {} of {}", declared, plan.resources.size()));
  const plan::ResourceRow& declaration = r.inline_plan_row ? *r.inline_plan_row : plan.resources[declared];
  if (cache.conform_value(plan, value, declaration.ty)) return {};
  return std::unexpected(RunnerError::make(
      RunnerError::Kind::Shape, {std::string(plan::expect_plan_string(plan, declaration.name)),
                                 describe_nonconformance(plan, value, declaration.ty)}));
}

}  // namespace runner
