#pragma once
// Whether a stored value may stand as a resource's value: the check shared
// by everything that takes a value from outside the plan's code into a
// resource row (a landed answer, a kept answer read back, a module's
// write-back, an outstanding read). It changes nothing.

#include <cstdint>
#include <expected>

#include "plan/value.h"
#include "runner/settlement/errors.h"

namespace plan {
struct Plan;
}

namespace runner {

class ConformCache;
class ResourceTable;

// The plan row that declares resource row `row`: its family's for a family
// member, otherwise its own index.
std::uint32_t declaring_row(const ResourceTable& rows, std::uint32_t row);

// Answers that `value` conforms to the type declared for row `row` (the
// row's own copy of its declaration when it carries one), or
// `Shape` with the declaration's name and where and why the value departs
// from the type. The cache is held for the one check.
std::expected<void, RunnerError> check_resource_conformance(const plan::Plan& plan, ConformCache& cache,
                                                            const ResourceTable& rows, std::uint32_t row,
                                                            const plan::Value& value);

}  // namespace runner
