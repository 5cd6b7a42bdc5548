#pragma once
// `LoadDerive`: settled derived values are read; on-demand ones are evaluated
// in a nested run and, when marked cached, memoised with a record of what
// they read, per runner or per mounted arm.

#include <cstdint>
#include <expected>
#include <span>

#include "plan/value.h"
#include "runner/vm/context.h"

namespace runner {

std::expected<plan::Value, VmFault> load_derive(VmContext& ctx, std::uint64_t derive,
                                                std::uint64_t pc);

// Whether every record of `entry` still matches the environment and the
// given scope stack.
bool cache_entry_valid(const DeriveCacheEntry& entry, const VmEnv& env,
                       std::span<const ScopeEntry> scopes);

}  // namespace runner
