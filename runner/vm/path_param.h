#pragma once
// Which route and parameter a refused route segment belongs to: the code
// around the failing encodeRouteSegment call is followed, without running it,
// to the concatenation that builds a path, which is matched against the
// plan's route patterns.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "runner/vm/context.h"
#include "runner/vm/fault.h"

namespace runner {

// The (route, parameter) of the call at `failing_pc` of `code`, when exactly
// one can be told.
std::optional<PathParamDetail> find_path_parameter(const VmPlan& plan,
                                                   std::span<const std::uint8_t> code,
                                                   std::uint64_t failing_pc);

// The thread's last path-parameter failure.
void record_path_param(std::uint64_t pc, const std::optional<PathParamDetail>& detail);
// For a PathParameter fault at the recorded pc with a recorded detail: the
// sentence to add to the fault's message; else the empty text. Forgets the
// record (except for faults of another kind).
std::string check_path_param(VmFaultKind kind, std::uint64_t pc);

}  // namespace runner
