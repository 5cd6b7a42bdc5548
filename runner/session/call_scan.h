#pragma once
// Scans of plan functions for calls of a named member (whether the app
// calls setLocale or setScheme, for instance).

#include <functional>
#include <string_view>

#include "plan/tables.h"

namespace plan {
struct Plan;
}

namespace runner {

// Remembers a scan that found its call, so later scans answer at once.
struct CallScan {
  bool found = false;
};

using CallPredicate = std::function<bool(std::string_view member, std::uint64_t operand)>;

// Whether the function body in `body` calls a member the predicate accepts.
// A body that does not decode is a broken plan.
bool scan_calls(const plan::Plan& plan, plan::CodeRange body, const CallPredicate& predicate, CallScan& state);

bool is_set_locale(std::string_view name);
bool is_set_scheme(std::string_view name);

}  // namespace runner
