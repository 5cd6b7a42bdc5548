#include "runner/instance/instance.h"

#include <algorithm>

#include "base/fault.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/value.h"
#include "runner/vm/scope.h"

namespace runner {

std::optional<std::size_t> ambient_cell_of(std::uint16_t property) {
  auto it = std::find(kAmbientProperties.begin(), kAmbientProperties.end(), property);
  if (it == kAmbientProperties.end()) return std::nullopt;
  return static_cast<std::size_t>(it - kAmbientProperties.begin());
}

InstanceSide& ensure_side(Instance& instance) {
  if (!instance.side) instance.side = std::make_unique<InstanceSide>();
  return *instance.side;
}

namespace {

bool overflow_flag(const std::vector<std::uint8_t>& bytes, std::uint32_t position) {
  const std::size_t i = position - 64;
  return i < bytes.size() && bytes[i] != 0;
}

}  // namespace

bool binding_token_dependent(const Instance& instance, std::uint32_t position) {
  if (position < 64) return ((instance.token_dependent >> position) & 1) != 0;
  return instance.flag_overflow && overflow_flag(instance.flag_overflow->token_dependent, position);
}

bool binding_applied(const Instance& instance, std::uint32_t position) {
  if (position < 64) return ((instance.applied >> position) & 1) != 0;
  return instance.flag_overflow && overflow_flag(instance.flag_overflow->applied, position);
}

void set_binding_flags(Instance& instance, std::uint32_t position, bool token_dependent,
                       bool applied) {
  if (position < 64) {
    const std::uint64_t bit = std::uint64_t{1} << position;
    instance.token_dependent =
        token_dependent ? instance.token_dependent | bit : instance.token_dependent & ~bit;
    instance.applied = applied ? instance.applied | bit : instance.applied & ~bit;
    return;
  }
  if (!instance.flag_overflow) {
    if (!token_dependent && !applied) return;
    instance.flag_overflow = std::make_unique<BindingFlagOverflow>();
  }
  BindingFlagOverflow& o = *instance.flag_overflow;
  const std::size_t i = position - 64;
  if (o.token_dependent.size() <= i) o.token_dependent.resize(i + 1, 0);
  if (o.applied.size() <= i) o.applied.resize(i + 1, 0);
  o.token_dependent[i] = token_dependent ? 1 : 0;
  o.applied[i] = applied ? 1 : 0;
}

PropertyNames kernel_property_names() {
  PropertyNames names;
  names.prop = kernel::attributes::attribute_name;
  names.style = [](std::uint16_t property) -> std::optional<std::string_view> {
    if (!kernel::style::is_property(property)) return std::nullopt;
    return kernel::style::property_name(property);
  };
  return names;
}

InstanceRunner::InstanceRunner(std::shared_ptr<const plan_index::PlanHolder> h)
    : holder(std::move(h)), index(holder->shared_plan_index()), vm(vm_plan_of(holder->plan())) {
  vm.decoded = &holder->decoded_code();
  fast.code = &holder->decoded_code();
  fast.plan = &holder->plan();
  values.slots.assign(vm.plan.slots.size(), plan::Value::unit());
  values.derives.assign(vm.plan.derives.size(), plan::Value::absent());
  registry.node_counters.resize(holder->plan().nodes.size());
  hooks.names = kernel_property_names();
}

// Out of line so one place instantiates the move of an operation into the
// list (GCC 12 misreads that move as reading an uninitialized alternative
// when it is inlined at every caller).
void InstanceOutput::emit(ViewOp op) {
  ops.push_back(std::move(op));
}

VmEnv& InstanceRunner::env(std::span<const ScopeEntry> scopes) {
  VmEnv& e = env_;
  vm.wire(e);
  e.slots = values.slots;
  e.derive_values = values.derives;
  e.resources = hooks.resources;  // what LoadResource reads
  e.scopes.assign(scopes.begin(), scopes.end());
  return e;
}

}  // namespace runner
