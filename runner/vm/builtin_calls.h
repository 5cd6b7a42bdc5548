#pragma once
// The interpreter's way into the built-in library installed in the
// environment's hooks. Without a library every built-in call fails with
// TypeMismatch and no built-in counts as reading the outside.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "plan/value.h"
#include "runner/vm/context.h"

namespace runner {

std::expected<plan::Value, VmFault> call_builtin(VmContext& ctx, std::uint8_t id,
                                                 std::span<const plan::Value> stack,
                                                 std::size_t start, std::uint64_t pc);

bool builtin_reads_outside(const VmContext& ctx, std::uint8_t id);

std::expected<plan::Value, VmFault> call_native_props(VmContext& ctx,
                                                      std::span<const plan::Value> pairs,
                                                      std::uint64_t pc);

}  // namespace runner
