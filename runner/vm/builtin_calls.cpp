#include "runner/vm/builtin_calls.h"

#include "plan/opcodes.h"

namespace runner {

namespace {

VmFault mismatch(std::uint64_t pc, plan::Opcode op) {
  return VmFault::at(VmFaultKind::TypeMismatch, pc, static_cast<std::uint64_t>(op));
}

}  // namespace

std::expected<plan::Value, VmFault> call_builtin(VmContext& ctx, std::uint8_t id,
                                                 std::span<const plan::Value> stack,
                                                 std::size_t start, std::uint64_t pc) {
  const BuiltinLibrary* library = ctx.env->builtins->library;
  if (!library) return std::unexpected(mismatch(pc, plan::Opcode::Call));
  return library->call(ctx, id, stack, start, pc);
}

bool builtin_reads_outside(const VmContext& ctx, std::uint8_t id) {
  const BuiltinLibrary* library = ctx.env->builtins->library;
  return library && library->reads_outside(id);
}

std::expected<plan::Value, VmFault> call_native_props(VmContext& ctx,
                                                      std::span<const plan::Value> pairs,
                                                      std::uint64_t pc) {
  const BuiltinLibrary* library = ctx.env->builtins->library;
  if (!library) return std::unexpected(mismatch(pc, plan::Opcode::NativeProps));
  return library->native_props(pairs, pc);
}

}  // namespace runner
