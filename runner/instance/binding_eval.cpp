#include "runner/instance/binding_eval.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "kernel/attributes/attributes.h"
#include "kernel/style/schema.gen.h"
#include "plan/fns.h"
#include "runner/vm/path_param.h"

namespace runner {

using plan::Value;
using plan_index::BindingShape;

namespace {

constexpr std::uint16_t kToolbarPlacement = kernel::attributes::key::toolbarPlacement;
constexpr std::size_t kStylePropertyCount = kernel::style::kPropertyCount;
constexpr std::uint8_t kOpField = 12, kOpJumpIfFalse = 30;

FastResult fault(VmFaultKind kind, std::uint64_t pc, std::uint64_t detail = 0) {
  return std::unexpected(VmFault::at(kind, pc, detail));
}

struct BodyBytes {
  const std::uint8_t* c;
  std::uint16_t u16(std::size_t at) const {
    std::uint16_t v;
    std::memcpy(&v, c + at, 2);
    return v;
  }
  std::uint32_t u32(std::size_t at) const {
    std::uint32_t v;
    std::memcpy(&v, c + at, 4);
    return v;
  }
  double number(std::size_t at) const {
    std::uint64_t v;
    std::memcpy(&v, c + at, 8);
    return std::bit_cast<double>(v);
  }
};

// The field read (LoadItem/LoadBound d; Field i) at `at`.
FastResult field_read(const BodyBytes& b, std::size_t at, VmEnv& env) {
  const std::uint16_t depth = b.u16(at + 1);
  const std::uint16_t index = b.u16(at + 4);
  if (depth >= env.scopes.size()) return fault(VmFaultKind::BadScope, at, depth);
  const ScopeEntry& e = env.scopes[env.scopes.size() - 1 - depth];
  const std::optional<Value>& v = b.c[at] == 10 ? e.item : e.bound;
  if (!v) return fault(VmFaultKind::BadScope, at, depth);
  if (!v->is_record()) return fault(VmFaultKind::TypeMismatch, at + 3, kOpField);
  if (index >= v->elements().size()) return fault(VmFaultKind::BadField, at + 3, index);
  return v->elements()[index];
}

// The string constant of the `Str` at `offset`, from the runner's cache.
FastResult string_constant_at(const BodyBytes& b, std::size_t offset, VmEnv& env) {
  const std::uint32_t id = b.u32(offset + 1);
  if (env.strings == nullptr || id >= env.strings->cells.size()) {
    return fault(VmFaultKind::Malformed, offset);
  }
  Value& cell = env.strings->cells[id];
  if (cell.is_absent()) {
    auto text = env.plan->plan_string(id);
    if (!text) return fault(VmFaultKind::Malformed, offset);
    cell = plan::text_value(*text);
  }
  return cell;
}

// Adds the warning once per failure episode; true when it was added.
bool report_once(Instance& instance, InstanceRunner& runner, std::uint32_t binding,
                 std::string message) {
  InstanceSide& side = ensure_side(instance);
  auto& reported = side.reported_bindings;
  if (std::find(reported.begin(), reported.end(), binding) != reported.end()) return false;
  reported.push_back(binding);
  runner.out.warnings.push_back(
      fmt::format("view {} (site {}): {}; unset", instance.id, instance.node_row, message));
  return true;
}

bool literal_bottom(const InstanceRunner& runner, plan::CodeRange code) {
  const plan::Plan& plan = runner.plan();
  const plan::Bytes f =
      plan::resolve_forwarding_body(plan, plan.code.bytes().subspan(code.start, code.length)).code;
  if (f.size() != 6) return false;
  const std::uint8_t* c = f.data();
  if (c[0] != 2 || c[5] != 40) return false;
  std::uint32_t id;
  std::memcpy(&id, c + 1, 4);
  return plan::plan_string(plan.strings, id) == std::optional<std::string_view>("bottom");
}

}  // namespace

std::string binding_name(const InstanceRunner& runner, const plan::BindingRow& row) {
  if (row.kind == 0) {
    if (runner.hooks.names.prop) {
      if (auto n = runner.hooks.names.prop(row.property)) return std::string(*n);
    }
    return fmt::format("prop {}", row.property);
  }
  if (row.property < kStylePropertyCount && runner.hooks.names.style) {
    if (auto n = runner.hooks.names.style(row.property)) {
      std::string name(*n);
      std::replace(name.begin(), name.end(), '_', '-');
      return name;
    }
  }
  return fmt::format("style {}", row.property);
}

std::string_view fault_hint(VmFaultKind kind) {
  switch (kind) {
    case VmFaultKind::StringTooLong:
      return ": past the 64 MiB a string may hold";
    case VmFaultKind::ValueTooLarge:
      return ": past the 16,777,216 nodes or 64 MiB a value may hold";
    case VmFaultKind::ValueTooDeep:
      return ": past 64 levels";
    case VmFaultKind::IterationLimit:
      return ": past the 65,536 list steps one evaluation may take";
    case VmFaultKind::CallLimit:
      return ": past the 65,536 derive calls one evaluation may take";
    case VmFaultKind::CallDepth:
      return ": past 64 derive call levels";
    default:
      return "";
  }
}

std::optional<FastResult> evaluate_shape(BindingShape shape, CodeSpan body, VmEnv& env) {
  const BodyBytes b{env.plan->code.data() + body.start};
  // The first field read always comes first, as in the body's own order.
  FastResult first = field_read(b, 0, env);
  if (!first) return first;
  switch (shape) {
    case BindingShape::ItemField:
    case BindingShape::BoundField:
      return first;
    case BindingShape::ItemTextMap:
    case BindingShape::BoundTextMap: {
      const std::uint32_t e = b.u32(11), f = b.u32(22);
      StringConstantCache* cache = env.strings;
      if (!first->is_text() || cache == nullptr || e >= cache->cells.size() ||
          f >= cache->cells.size()) {
        return std::nullopt;
      }
      FastResult e_value = string_constant_at(b, 10, env);
      if (!e_value || !e_value->is_text()) return std::nullopt;
      if (!plan::values_equal(*first, *e_value)) return first;
      return string_constant_at(b, 21, env);
    }
    case BindingShape::NumberChoice:
    case BindingShape::TextChoice: {
      if (!first->is_bool()) return fault(VmFaultKind::TypeMismatch, 6, kOpJumpIfFalse);
      if (shape == BindingShape::NumberChoice) {
        return Value::number(b.number(first->as_bool() ? 12 : 26));
      }
      return string_constant_at(b, first->as_bool() ? 11 : 21, env);
    }
    case BindingShape::NumberChoice3:
    case BindingShape::TextChoice4: {
      FastResult second = field_read(b, 7, env);
      if (!second) return second;
      if (!first->is_bool()) return fault(VmFaultKind::TypeMismatch, 17, kOpJumpIfFalse);
      const bool one = first->as_bool();
      if (shape == BindingShape::NumberChoice3) {
        if (one) return Value::number(b.number(23));
        if (!second->is_bool()) return fault(VmFaultKind::TypeMismatch, 39, kOpJumpIfFalse);
        return Value::number(b.number(second->as_bool() ? 45 : 59));
      }
      if (!second->is_bool()) {
        return fault(VmFaultKind::TypeMismatch, one ? 25 : 53, kOpJumpIfFalse);
      }
      const bool two = second->as_bool();
      return string_constant_at(b, one ? (two ? 30 : 40) : (two ? 58 : 68), env);
    }
    default:
      return std::nullopt;
  }
}

BindingOutcome evaluate_binding(Instance& instance, InstanceRunner& runner, std::uint32_t binding,
                                std::span<const ScopeEntry> scopes) {
  const plan::Plan& plan = runner.plan();
  base::check(binding < plan.bindings.size(), "validated row id");
  const plan::BindingRow row = plan.bindings[binding];
  const CodeSpan body{row.expr.start, row.expr.length};
  VmEnv& env = runner.env(scopes);
  const plan_index::PlanIndex& index = *runner.index;
  FastCounters& counts = runner.counters.engines;

  FastResult result = fault(VmFaultKind::NoResult, 0);
  const std::int32_t program = index.binding_program_of[binding];
  const BindingShape shape = index.binding_shapes[binding];
  if (program >= 0) {
    if (auto v = run_prepared(index.binding_programs[program], env, runner.fast_state)) {
      ++counts.prepared;
      result = std::move(*v);
    } else if (auto p = run_field_prefix(body, env)) {
      ++counts.field_prefix;
      result = std::move(*p);
    } else {
      ++counts.general;
      result = run_general(body, env);
    }
  } else if (shape == BindingShape::None) {
    result = run_fast(body, env, runner.fast, runner.fast_state, &counts);
  } else if (auto s = evaluate_shape(shape, body, env)) {
    ++counts.field_prefix;
    result = std::move(*s);
  } else {
    result = run_fast(body, env, runner.fast, runner.fast_state, &counts);
  }

  BindingOutcome out;
  if (!result) {
    const VmFault& f = result.error();
    if (f.kind == VmFaultKind::Pending) {
      out.pending = true;
      return out;
    }
    out.warned = report_once(
        instance, runner, binding,
        fmt::format("{} trapped Trap({}){}{}", binding_name(runner, row), vm_fault_text(f),
                    fault_hint(f.kind), check_path_param(f.kind, f.pc)));
    return out;
  }
  Value& v = *result;
  if (row.kind == 0 && row.property == kToolbarPlacement && v.is_text() &&
      v.as_text() == "bottom" && !literal_bottom(runner, row.expr)) {
    out.warned = report_once(instance, runner, binding,
                             "toolbarPlacement computed bottom; write a literal bottom toolbar "
                             "row inside the route's column and choose it with `if`");
    return out;
  }
  if (instance.side) {
    auto& reported = instance.side->reported_bindings;
    reported.erase(std::remove(reported.begin(), reported.end(), binding), reported.end());
  }
  out.value = std::move(v);
  return out;
}

}  // namespace runner
