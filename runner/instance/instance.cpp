#include "runner/instance/instance.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/fault.h"
#include "kernel/attributes/attributes.h"
#include "runner/vm/scope.h"

namespace runner {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

namespace {

std::vector<std::uint16_t> set_members(const plan_index::PropertySet& set) {
  std::vector<std::uint16_t> out;
  for (std::uint16_t p = 0; p < set.size() * 64; ++p) {
    if (property_set_has(set, p)) out.push_back(p);
  }
  return out;
}

}  // namespace

std::string view_op_text(const ViewOp& op) {
  return std::visit(
      Overloaded{
          [](const CreateView& o) { return fmt::format("CreateView {} kind {}", o.id, o.kind); },
          [](const DestroyView& o) { return fmt::format("DestroyView {}", o.id); },
          [](const SetProp& o) {
            return fmt::format("SetProp {} {} {}", o.id, o.key, prop_value_text(o.value));
          },
          [](const ClearProp& o) { return fmt::format("ClearProp {} {}", o.id, o.key); },
          [](const ClearStyle& o) {
            return fmt::format("ClearStyle {} flag {} [{}]", o.id, o.flag,
                               fmt::join(set_members(o.properties), ", "));
          },
          [](const SetChildren& o) {
            return fmt::format("SetChildren {} [{}]", o.id, fmt::join(o.children, ", "));
          },
      },
      op);
}

plan_index::PropertySet property_set_of(std::uint16_t property) {
  plan_index::PropertySet set{};
  base::check(property < set.size() * 64, "known to the bridge");
  set[property / 64] |= std::uint64_t{1} << (property % 64);
  return set;
}

bool property_set_has(const plan_index::PropertySet& set, std::uint16_t property) {
  return property < set.size() * 64 && ((set[property / 64] >> (property % 64)) & 1) != 0;
}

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

// ---- The recording style side ----

std::expected<StyleApplyOutcome, RunnerError> RecordingStyleSide::apply_style_binding(
    InstanceRunner&, Instance& instance, std::uint32_t position, const plan::BindingRow& binding,
    const plan::Value& value, bool track, std::shared_ptr<PendingStyleBlock>& block) {
  log.push_back(fmt::format("apply {} @{} style {} {}{}", instance.id, position, binding.property,
                            plan::value_debug_string(value), track ? " tracked" : ""));
  auto it = replies.find(binding.property);
  if (it == replies.end()) return StyleApplyOutcome{};
  if (it->second.fault) return std::unexpected(*it->second.fault);
  if (it->second.declares) {
    if (!block) block = std::make_shared<PendingStyleBlock>();
    block->declared[binding.property / 64] |= std::uint64_t{1} << (binding.property % 64);
  }
  return it->second.outcome;
}

void RecordingStyleSide::retract_binding(InstanceRunner&, Instance& instance,
                                         std::uint32_t position, const plan::BindingRow& binding) {
  log.push_back(fmt::format("retract {} @{} style {}", instance.id, position, binding.property));
}

void RecordingStyleSide::forget_style_binding(InstanceRunner&, Instance& instance,
                                              std::uint32_t position, std::uint16_t property) {
  log.push_back(fmt::format("forget {} @{} style {}", instance.id, position, property));
}

std::uint32_t RecordingStyleSide::mode_variant(const plan::Plan&,
                                               const std::optional<plan::Value>& value,
                                               std::uint32_t fallback) {
  log.push_back(fmt::format("mode_variant {} {}",
                            value ? plan::value_debug_string(*value) : std::string("none"),
                            fallback));
  if (value && value->is_text()) {
    if (auto it = mode_variants.find(value->as_text()); it != mode_variants.end()) {
      return it->second;
    }
  }
  return fallback;
}

bool RecordingStyleSide::is_plain_offset_text(std::string_view text) {
  return std::find(plain_offsets.begin(), plain_offsets.end(), text) != plain_offsets.end();
}

DecorationStylesRecord RecordingStyleSide::resolve_decoration_styles(
    InstanceRunner&, const Instance& instance, const PropValue& value,
    const DecorationStylesRecord* previous) {
  log.push_back(fmt::format("decoration styles {} variant {}{}", instance.id,
                            instance.theme_variant, previous ? " with previous" : ""));
  DecorationStylesRecord record{.value = value, .token_mask = decoration_mask};
  if (previous) record.token_mask |= previous->token_mask;
  return record;
}

void RecordingStyleSide::release_wide_colour_reader(std::uint32_t reader) {
  log.push_back(fmt::format("release reader {}", reader));
}

std::pair<PropValue, std::uint64_t> RecordingStyleSide::resolve_face_colours(
    InstanceRunner&, const PropValue& value, std::vector<std::string>& invalid) {
  log.push_back("face colours");
  invalid.insert(invalid.end(), invalid_face_colours.begin(), invalid_face_colours.end());
  return {value, face_mask};
}

std::expected<void, RunnerError> RecordingStyleSide::finish_pass(
    InstanceRunner&, Instance& instance, const PassEnd& end,
    std::shared_ptr<PendingStyleBlock> block) {
  log.push_back(fmt::format("finish {}{} variant {} -> {}{}{}", instance.id,
                            end.first ? " first" : "", end.variant_at_start, instance.theme_variant,
                            end.binds_scheme ? " scheme" : "", block ? " block" : ""));
  return {};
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
  names.prop = kernel::attributes::attribute_name;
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
