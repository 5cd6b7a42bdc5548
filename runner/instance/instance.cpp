#include "runner/instance/instance.h"

#include <fmt/format.h>

namespace runner {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string view_op_text(const ViewOp& op) {
  return std::visit(
      Overloaded{
          [](const CreateView& o) { return fmt::format("CreateView {} kind {}", o.id, o.kind); },
          [](const DestroyView& o) { return fmt::format("DestroyView {}", o.id); },
          [](const SetProp& o) {
            return fmt::format("SetProp {} {} {}", o.id, o.key, plan::value_debug_string(o.value));
          },
          [](const ClearProp& o) { return fmt::format("ClearProp {} {}", o.id, o.key); },
          [](const SetChildren& o) {
            return fmt::format("SetChildren {} [{}]", o.id, fmt::join(o.children, ", "));
          },
      },
      op);
}

void RecordingStyleSink::set_style(std::uint32_t id, std::uint16_t property,
                                   const plan::Value& value) {
  log.push_back(fmt::format("style {} {} {}", id, property, plan::value_debug_string(value)));
}

void RecordingStyleSink::clear_style(std::uint32_t id, std::uint16_t property) {
  log.push_back(fmt::format("clear style {} {}", id, property));
}

InstanceRunner::InstanceRunner(std::shared_ptr<const plan_index::PlanHolder> h)
    : holder(std::move(h)), index(holder->shared_instance_index()), vm(vm_plan_of(holder->plan())) {
  strings.reset(vm.strings.size());
  derive_cache.entries.resize(vm.derives.size());
  fast.code = &holder->decoded_code();
  fast.plan = &holder->plan();
  slots.assign(vm.slots.size(), plan::Value::unit());
  derives.assign(vm.derives.size(), plan::Value::absent());
  registry.node_counters.resize(holder->plan().nodes.size());
}

// Out of line so one place instantiates the move of an operation into the
// list (GCC 12 misreads that move as reading an uninitialized alternative
// when it is inlined at every caller).
void InstanceRunner::emit(ViewOp op) {
  ops.push_back(std::move(op));
}

VmEnv& InstanceRunner::env(std::span<const ScopeEntry> scopes) {
  VmEnv& e = env_;
  e.plan = &vm;
  e.strings = &strings;
  e.derive_cache = &derive_cache;
  e.slots = slots;
  e.derive_values = derives;
  e.scopes.assign(scopes.begin(), scopes.end());
  return e;
}

}  // namespace runner
