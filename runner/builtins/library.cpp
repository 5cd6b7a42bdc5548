#include "runner/builtins/library.h"

#include "runner/builtins/call.h"
#include "runner/builtins/native_props.h"

namespace runner {

namespace {

class Library final : public BuiltinLibrary {
 public:
  std::expected<plan::Value, VmFault> call(VmContext& ctx, std::uint8_t id,
                                           std::span<const plan::Value> stack, std::size_t start,
                                           std::uint64_t pc) const override {
    return run_builtin(ctx, id, stack, start, pc);
  }
  bool reads_outside(std::uint8_t id) const override { return builtin_id_reads_outside(id); }
  std::expected<plan::Value, VmFault> native_props(std::span<const plan::Value> pairs,
                                                   std::uint64_t pc) const override {
    return native_props_text(pairs, pc);
  }
};

}  // namespace

const BuiltinLibrary& builtin_library() {
  static const Library library;
  return library;
}

}  // namespace runner
