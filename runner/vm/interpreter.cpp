#include "runner/vm/interpreter.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/utf.h"
#include "plan/builtins.h"
#include "runner/vm/builtin_calls.h"
#include "runner/vm/fast_code.h"
#include "runner/vm/derive.h"

namespace runner {

using plan::Opcode;
using plan::Value;

namespace {

std::uint64_t op_byte(Opcode op) {
  return static_cast<std::uint64_t>(op);
}

RunResult fail(VmFaultKind kind, std::uint64_t pc, std::uint64_t detail = 0) {
  return std::unexpected(VmFault::at(kind, pc, detail));
}

StepOutcome fault_out(VmFaultKind kind, std::uint64_t pc, std::uint64_t detail = 0) {
  return fail(kind, pc, detail);
}

StepOutcome finish(Value v) {
  return RunResult(RunValue{std::move(v), nullptr});
}

bool pop(Machine& m, Value& out) {
  if (m.stack.empty()) return false;
  // Swapped out: the slot left behind holds `out`'s old value, which the
  // stack drops (a unit, as callers pass, costs nothing to drop).
  out.swap(m.stack.back());
  m.stack.pop_back();
  return true;
}

// The innermost scope entry owned by the region of `owner`'s arm.
ScopeEntry* owning_entry(VmEnv& env, const OwnerArm& owner) {
  std::optional<std::uint32_t> region = env.plan->arm_region(owner);
  if (!region) return nullptr;
  for (auto it = env.scopes.rbegin(); it != env.scopes.rend(); ++it) {
    if (it->owner_region == region) return &*it;
  }
  return nullptr;
}

// The resource as the status opcodes and LoadResource see it.
struct ResourceView {
  const HeldRef* value = nullptr;
  std::uint8_t pending = 0;
  std::uint8_t current = 0;
  std::uint8_t mark = 0;
  std::optional<FailureRecord> failure;  // with the failed mark only
  bool failed = false;
  bool record_missing = false;  // failed without a recorded failure
};

std::expected<ResourceView, VmFault> find_resource(VmContext& ctx, std::uint64_t index,
                                                   std::uint64_t pc, bool status) {
  VmEnv& env = *ctx.env;
  const VmPlan& plan = *env.plan;
  auto missing = [&] {
    return std::unexpected(VmFault::at(status ? VmFaultKind::Pending : VmFaultKind::Malformed, pc));
  };
  if (index >= plan.resources.size()) return missing();
  ResourceView view;
  const ResourceInfo& row = plan.resources[index];
  if (row.owner.owned) {
    ScopeEntry* entry = owning_entry(env, row.owner);
    const ResourceCell* cell = entry && entry->store
                                   ? entry->store->resource_cell(static_cast<std::uint32_t>(index))
                                   : nullptr;
    if (cell == nullptr) return std::unexpected(VmFault::at(VmFaultKind::BadScope, pc, 0));
    view.value = cell->value ? &cell->value : nullptr;
    view.pending = cell->pending;
    view.current = cell->current;
    view.mark = cell->mark;
    view.failed = cell->failed != 0;
    if (view.failed) {
      view.failure = cell->failure;
      view.record_missing = !cell->failure;
    }
    if (view.value == nullptr && !status)
      return std::unexpected(VmFault::at(VmFaultKind::Pending, pc));
    return view;
  }
  const ResourceColumns* cols = env.resources;
  if (cols == nullptr || index >= cols->value.size()) return missing();
  if (!cols->value[index]) return std::unexpected(VmFault::at(VmFaultKind::Pending, pc));
  view.value = &cols->value[index];
  auto byte_at = [&](const std::vector<std::uint8_t>& col) -> std::uint8_t {
    return index < col.size() ? col[index] : 0;
  };
  view.pending = byte_at(cols->pending);
  view.current = byte_at(cols->current);
  view.mark = byte_at(cols->mark);
  view.failed = byte_at(cols->failed) != 0;
  if (view.failed) {
    view.record_missing = !(index < cols->failure.size() && cols->failure[index]);
    view.failure = failure_record_at(cols->failed, cols->failure, index);
  }
  return view;
}

// The state of a mutation: pending flag and failure (none when there is none).
struct MutationView {
  std::uint8_t pending = 0;
  bool failed = false;
  std::optional<FailureRecord> failure;
};

MutationView find_mutation(VmContext& ctx, std::uint64_t index) {
  VmEnv& env = *ctx.env;
  MutationView view;
  if (index >= env.plan->mutations.size()) return view;
  std::optional<std::uint64_t> state = index;
  const MutationInfo& row = env.plan->mutations[index];
  if (row.owner.owned) {
    state.reset();
    ScopeEntry* entry = owning_entry(env, row.owner);
    if (entry && entry->store) {
      if (const ArmMutation* m = entry->store->mutation(static_cast<std::uint32_t>(index))) {
        state = m->state;
      }
    }
  }
  const MutationColumns* cols = env.mutations;
  if (!state || cols == nullptr) return view;
  if (*state < cols->pending.size()) view.pending = cols->pending[*state];
  if (*state < cols->failure.size() && cols->failure[*state]) {
    view.failed = true;
    view.failure = cols->failure[*state];
  }
  return view;
}

const char* failure_kind_name(FailureKind kind) {
  static constexpr const char* kNames[] = {"offline", "timeout", "refused",
                                           "shape",   "storage", "error"};
  return kNames[static_cast<std::size_t>(kind)];
}

// The option of a failure record as plan code reads it.
Value failure_value(const std::optional<FailureRecord>& failure, bool record_missing) {
  if (!failure) return Value::none();
  if (record_missing) {
    return plan::some_value(plan::record_value(
        {plan::text_value("error"), plan::text_value("it failed"), plan::text_value("")}));
  }
  const FailureRecord& f = *failure;
  bool has_detail = f.detail.has_value();
  std::string_view first =
      has_detail && !f.detail->empty() ? std::string_view(*f.detail) : failure_kind_name(f.kind);
  std::string_view third = has_detail ? std::string_view(*f.detail) : "overrun";
  return plan::some_value(plan::record_value(
      {plan::text_value(first), plan::text_value(f.message), plan::text_value(third)}));
}

bool declared(const VmContext& ctx, std::uint64_t slot) {
  return std::find(ctx.declared_writes.begin(), ctx.declared_writes.end(), slot) !=
         ctx.declared_writes.end();
}

// A jump target must stay within the span and the innermost loop's body.
bool jump_ok(const VmContext& ctx, const Machine& m, std::uint64_t target) {
  if (target > ctx.code.size()) return false;
  if (!m.frames.empty() && target > m.frames.back().end_pc) return false;
  return true;
}

std::optional<bool> numbers_compare(Opcode op, double l, double r) {
  switch (op) {
    case Opcode::Lt:
      return l < r;
    case Opcode::Le:
      return l <= r;
    case Opcode::Gt:
      return l > r;
    case Opcode::Ge:
      return l >= r;
    default:
      return std::nullopt;
  }
}

// The commonest instructions in their plain cases, done in place: a number
// constant, a local, and arithmetic or comparison of two numbers. Each leaves
// for the general path (another opcode, other operands, or a fault to
// report), which then sees the machine untouched.
enum class Scalar : std::uint8_t {
  General,
  Number,
  LoadLocal,
  Add,
  Sub,
  Mul,
  Div,
  Rem,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge
};

constexpr auto kScalarOf = [] {
  std::array<Scalar, 256> t{};  // General for every other byte
  auto set = [&](Opcode op, Scalar s) { t[static_cast<std::uint8_t>(op)] = s; };
  set(Opcode::Number, Scalar::Number);
  set(Opcode::LoadLocal, Scalar::LoadLocal);
  set(Opcode::Add, Scalar::Add);
  set(Opcode::Sub, Scalar::Sub);
  set(Opcode::Mul, Scalar::Mul);
  set(Opcode::Div, Scalar::Div);
  set(Opcode::Rem, Scalar::Rem);
  set(Opcode::Eq, Scalar::Eq);
  set(Opcode::Ne, Scalar::Ne);
  set(Opcode::Lt, Scalar::Lt);
  set(Opcode::Le, Scalar::Le);
  set(Opcode::Gt, Scalar::Gt);
  set(Opcode::Ge, Scalar::Ge);
  return t;
}();

// The scalar forms agree with the table: two numbers in, one value out, or
// one value pushed.
constexpr bool scalar_forms_sound() {
  for (std::size_t i = 0; i < plan::kOpcodeCount; ++i) {
    const plan::OpcodeInfo& info = plan::opcode_table::kOpcodes[i];
    switch (kScalarOf[i]) {
      case Scalar::General:
        break;
      case Scalar::Number:
      case Scalar::LoadLocal:
        if (info.effect.pops != 0 || info.effect.pushes != 1) return false;
        break;
      default:
        if (info.effect.count != plan::PopCount::Fixed || info.effect.pops != 2 ||
            info.effect.pushes != 1) {
          return false;
        }
    }
  }
  return true;
}
static_assert(scalar_forms_sound());

// The two top values when both are numbers (`x` below `y`), left in place.
[[gnu::always_inline]] inline bool top_numbers(const Machine& m, double& x, double& y) {
  const std::size_t n = m.stack.size();
  if (n < 2) return false;
  const Value& l = m.stack[n - 2];
  const Value& r = m.stack[n - 1];
  if (!l.is_number() || !r.is_number()) return false;
  x = l.as_number();
  y = r.as_number();
  return true;
}

std::uint8_t scalar_kind(Opcode op) {
  return static_cast<std::uint8_t>(kScalarOf[static_cast<std::uint8_t>(op)]);
}

constexpr bool is_binary(Scalar s) {
  return s >= Scalar::Add;
}

// The binary scalar `s` of two numbers: a number, or a truth value (as 1 or
// 0, with `truth` set).
[[gnu::always_inline]] inline double binary_result(Scalar s, double x, double y, bool& truth) {
  truth = false;
  switch (s) {
    case Scalar::Add:
      return x + y;
    case Scalar::Sub:
      return x - y;
    case Scalar::Mul:
      return x * y;
    case Scalar::Div:
      return x / y;
    case Scalar::Rem:
      return number_remainder(x, y);
    default:
      break;
  }
  truth = true;
  switch (s) {
    case Scalar::Eq:
      return x == y;
    case Scalar::Ne:
      return x != y;
    case Scalar::Lt:
      return x < y;
    case Scalar::Le:
      return x <= y;
    case Scalar::Gt:
      return x > y;
    default:
      return x >= y;
  }
}

[[gnu::always_inline]] inline Value scalar_value(double r, bool truth) {
  return truth ? Value::boolean(r != 0) : Value::number(r);
}

// Applies the binary scalar `s` to the two numbers on top.
[[gnu::always_inline]] inline bool binary_scalar(Machine& m, Scalar s) {
  double x = 0, y = 0;
  if (!top_numbers(m, x, y)) return false;
  bool truth = false;
  const double r = binary_result(s, x, y, truth);
  m.stack.fold_scalar_pair([&] { return scalar_value(r, truth); });
  return true;
}

// Applies the binary scalar `s` to the number on top and `y` (a number
// about to be pushed), in place; false when the top is no number.
[[gnu::always_inline]] inline bool binary_scalar_with(Machine& m, Scalar s, double y) {
  if (m.stack.empty() || !m.stack.back().is_number()) return false;
  bool truth = false;
  const double r = binary_result(s, m.stack.back().as_number(), y, truth);
  m.stack.replace_scalar_top([&] { return scalar_value(r, truth); });
  return true;
}

[[gnu::always_inline]] inline bool scalar_step(Machine& m, const Instruction& ins) {
  const Scalar s = kScalarOf[static_cast<std::uint8_t>(ins.op)];
  switch (s) {
    case Scalar::General:
      return false;
    case Scalar::Number:
      m.stack.emplace_from([&] { return Value::number(std::bit_cast<double>(ins.wide)); });
      return true;
    case Scalar::LoadLocal:
      if (ins.a >= m.locals.size()) return false;
      m.stack.push_back(m.locals[ins.a]);
      return true;
    default:
      return binary_scalar(m, s);
  }
}

// Runs, straight from the span's decoded cache, the plain scalar instructions
// that follow `pc`, up to the innermost loop's end, a cache miss or the first
// instruction that needs the general path (left for it to run). Only for runs
// without held values about and without the gate.
//
// Each handler ends in a jump of its own to the next one, so that a loop
// body's sequence of instructions is predicted handler by handler. A number
// (a constant or a number local) followed by a binary scalar is applied to
// the top in place when the top is a number: the same result as pushing it
// and running the next instruction, which is otherwise what happens.
[[gnu::noinline]] void run_scalars(VmContext& ctx, Machine& m) {
  static void* const kHandlers[] = {&&general, &&number, &&local,  &&binary, &&binary,
                                    &&binary,  &&binary, &&binary, &&binary, &&binary,
                                    &&binary,  &&binary, &&binary, &&binary};
  static_assert(sizeof kHandlers / sizeof kHandlers[0] == static_cast<std::size_t>(Scalar::Ge) + 1);
  const std::uint64_t end = m.frames.empty() ? UINT64_MAX : m.frames.back().end_pc;
  const std::uint64_t size = ctx.code.size();
  const DecodeCache& cache = ctx.cache;
  // The entry that runs after `e`; none where the run stops.
  auto follow = [&](const DecodedEntry* e) -> const DecodedEntry* {
    if (e->next == end || e->next >= size) return nullptr;
    return cache.next_after(*e);
  };
  auto handler = [](const DecodedEntry* e) {
    return e == nullptr ? kHandlers[0] : kHandlers[e->ins.scalar];
  };
  const DecodedEntry* e = m.pc == end || m.pc >= size ? nullptr : cache.find(m.pc);
  const DecodedEntry* n = nullptr;
  double y = 0;
  goto* handler(e);
number:
  y = std::bit_cast<double>(e->ins.wide);
  goto operand;
local:
  if (e->ins.a >= m.locals.size()) return;
  if (const Value& v = m.locals[e->ins.a]; v.is_number()) {
    y = v.as_number();
    goto operand;
  } else {
    m.stack.push_back(v);
  }
  m.pc = e->next;
  e = follow(e);
  goto* handler(e);
operand:
  n = follow(e);
  if (n != nullptr && is_binary(static_cast<Scalar>(n->ins.scalar)) &&
      binary_scalar_with(m, static_cast<Scalar>(n->ins.scalar), y)) {
    m.pc = n->next;
    e = follow(n);
    goto* handler(e);
  }
  m.stack.emplace_from([&] { return Value::number(y); });
  m.pc = e->next;
  e = n;
  goto* handler(e);
binary:
  if (!binary_scalar(m, static_cast<Scalar>(e->ins.scalar))) return;
  m.pc = e->next;
  e = follow(e);
  goto* handler(e);
general:
  return;
}

// Starts the pass of the innermost loop at its current index.
[[gnu::always_inline]] inline std::optional<VmFault> start_pass(VmContext& ctx, Machine& m) {
  ListFrame& f = m.frames.back();
  ctx.cache.set_capacity(ctx.code.size());
  std::uint32_t& steps = ctx.counters->steps;
  if (steps != UINT32_MAX) ++steps;
  if (steps > 65'536) return VmFault::at(VmFaultKind::IterationLimit, f.loop_pc);
  m.locals.push_back(f.source.elements()[f.index]);
  m.locals.emplace_from([&] { return Value::number(static_cast<double>(f.index)); });
  m.pc = f.body_pc;
  return std::nullopt;
}

// The innermost loop's body reached its end: collect its value and start the
// next pass or finish the loop.
StepOutcome finish_pass(VmContext& ctx, Machine& m) {
  ListFrame& f = m.frames.back();
  if (m.stack.size() != 1 || m.locals.size() != f.locals_base + 2) {
    return fault_out(VmFaultKind::Malformed, m.pc);
  }
  const Value* kept = nullptr;
  if (f.filter) {
    const Value& result = m.stack.back();
    if (!result.is_bool()) {
      return fault_out(VmFaultKind::TypeMismatch, f.loop_pc, op_byte(Opcode::Filter));
    }
    if (result.as_bool()) kept = &f.source.elements()[f.index];
  } else {
    kept = &m.stack.back();
  }
  if (kept != nullptr) {
    ValueMeasure m1;
    if (kept->is_number() || kept->is_bool() || kept->is_unit()) {
      // A scalar: one node, no text (the common case, measured inline).
    } else if (auto kind = measure_value(*kept, *ctx.measures, m1)) {
      return fault_out(*kind, f.loop_pc);
    }
    f.total.nodes += m1.nodes;
    f.total.bytes += m1.bytes;
    f.total.depth = std::max(f.total.depth, m1.depth + 1);
    if (auto kind = check_measure(f.total)) return fault_out(*kind, f.loop_pc);
    if (f.filter) {
      f.outputs.push_back(*kept);
    } else {
      f.outputs.push_back(std::move(m.stack.back()));
    }
  }
  m.stack.pop_back();
  m.locals.resize(f.locals_base);
  ++f.index;
  if (f.index < f.length) {
    if (auto fault = start_pass(ctx, m)) return RunResult(std::unexpected(*fault));
    return std::nullopt;
  }
  ListFrame done = std::move(m.frames.back());
  m.frames.pop_back();
  m.stack = std::move(done.saved_stack);
  m.pc = done.end_pc;
  if (done.filter && done.outputs.size() == done.length) {
    m.stack.push_back(std::move(done.source));
  } else {
    Value list = plan::list_value(std::move(done.outputs));
    remember_measure(list, done.total, *ctx.measures);
    m.stack.push_back(std::move(list));
  }
  return std::nullopt;
}

StepOutcome begin_loop(VmContext& ctx, Machine& m, const Instruction& ins) {
  const std::uint64_t end = ins.a;
  if (end < m.pc || end > ctx.code.size()) return fault_out(VmFaultKind::BadJump, ins.pc, end);
  Value source;
  if (!pop(m, source)) return fault_out(VmFaultKind::StackUnderflow, ins.pc);
  if (!source.is_list()) return fault_out(VmFaultKind::TypeMismatch, ins.pc, op_byte(ins.op));
  if (source.elements().empty()) {
    if (!jump_ok(ctx, m, end)) return fault_out(VmFaultKind::BadJump, ins.pc, end);
    m.pc = end;
    m.stack.push_back(std::move(source));
    return std::nullopt;
  }
  ListFrame f;
  f.saved_stack = std::move(m.stack);
  m.stack.clear();
  f.filter = ins.op == Opcode::Filter;
  f.length = source.elements().size();
  if (!f.filter) f.outputs.reserve(f.length);
  f.source = std::move(source);
  f.loop_pc = ins.pc;
  f.body_pc = m.pc;
  f.end_pc = end;
  f.locals_base = m.locals.size();
  m.frames.push_back(std::move(f));
  if (auto fault = start_pass(ctx, m)) return RunResult(std::unexpected(*fault));
  return std::nullopt;
}

StepOutcome do_command(VmContext& ctx, Machine& m, const Instruction& ins) {
  const VmPlan& plan = *ctx.env->plan;
  std::optional<std::string_view> name = plan.plan_string(ins.a);
  if (!name) return fault_out(VmFaultKind::Malformed, ins.pc);
  const std::uint64_t count = ins.b;
  if (m.stack.size() < count) return fault_out(VmFaultKind::StackUnderflow, ins.pc);
  std::vector<Value> args(std::make_move_iterator(m.stack.end() - count),
                          std::make_move_iterator(m.stack.end()));
  m.stack.resize(m.stack.size() - count);
  if (*name != "@forget") {
    ctx.effects->commands.push_back({std::string(*name), std::move(args)});
    return std::nullopt;
  }
  if (args.size() != 1 || !args[0].is_text()) return fault_out(VmFaultKind::Malformed, ins.pc);
  std::string_view target = args[0].as_text();
  for (std::size_t slot = 0; slot < plan.slots.size(); ++slot) {
    const SlotInfo& row = plan.slots[slot];
    if (row.owner.owned || !row.persist || row.name != target) continue;
    if (!declared(ctx, slot)) return fault_out(VmFaultKind::WriteNotDeclared, ins.pc, slot);
    ctx.effects->forgets.push_back(ctx.effects->slot_writes.size());
    ctx.effects->slot_writes.push_back({static_cast<std::uint32_t>(slot), Value::unit()});
    return std::nullopt;
  }
  return fault_out(VmFaultKind::Malformed, ins.pc);
}

// Pushes a new container of the top `count` values (the deepest first),
// measured against the value limits.
StepOutcome make_container(VmContext& ctx, Machine& m, const Instruction& ins, std::uint64_t count,
                           bool record) {
  if (m.stack.size() < count) return fault_out(VmFaultKind::StackUnderflow, ins.pc);
  ContainerMeasure measure;
  auto first = m.stack.end() - static_cast<std::ptrdiff_t>(count);
  for (auto it = first; it != m.stack.end(); ++it) {
    if (auto kind = measure.add(*it, *ctx.measures)) return fault_out(*kind, ins.pc);
  }
  std::vector<Value> items(std::make_move_iterator(first), std::make_move_iterator(m.stack.end()));
  m.stack.resize(m.stack.size() - count);
  Value v = record ? plan::record_value(std::move(items)) : plan::list_value(std::move(items));
  remember_measure(v, measure.total(), *ctx.measures);
  m.stack.push_back(std::move(v));
  return std::nullopt;
}

StepOutcome push_some(VmContext& ctx, Machine& m, Value inner, std::uint64_t pc) {
  ValueMeasure measure;
  if (auto kind = measure_value(inner, *ctx.measures, measure)) return fault_out(*kind, pc);
  measure.nodes += 1;
  measure.depth += 1;
  if (auto kind = check_measure(measure)) return fault_out(*kind, pc);
  m.stack.push_back(plan::some_value(std::move(inner)));
  return std::nullopt;
}

StepOutcome load_slot(VmContext& ctx, Machine& m, const Instruction& ins) {
  VmEnv& env = *ctx.env;
  if (ins.a >= env.plan->slots.size()) return fault_out(VmFaultKind::Malformed, ins.pc);
  const SlotInfo& row = env.plan->slots[ins.a];
  if (row.owner.owned) {
    ScopeEntry* entry = owning_entry(env, row.owner);
    if (!entry || !entry->store) return fault_out(VmFaultKind::BadScope, ins.pc, 0);
    auto it = entry->store->slots.find(static_cast<std::uint32_t>(ins.a));
    if (it == entry->store->slots.end()) return fault_out(VmFaultKind::BadScope, ins.pc, 0);
    m.stack.push_back(it->second);
    return std::nullopt;
  }
  if (ins.a >= env.slots.size()) return fault_out(VmFaultKind::Malformed, ins.pc);
  m.stack.push_back(env.slots[ins.a]);
  return std::nullopt;
}

StepOutcome store_slot(VmContext& ctx, Machine& m, const Instruction& ins) {
  VmEnv& env = *ctx.env;
  if (ins.a >= env.plan->slots.size()) return fault_out(VmFaultKind::Malformed, ins.pc);
  if (!declared(ctx, ins.a)) return fault_out(VmFaultKind::WriteNotDeclared, ins.pc, ins.a);
  Value v;
  if (!pop(m, v)) return fault_out(VmFaultKind::StackUnderflow, ins.pc);
  const SlotInfo& row = env.plan->slots[ins.a];
  auto slot = static_cast<std::uint32_t>(ins.a);
  if (row.owner.owned) {
    ScopeEntry* entry = owning_entry(env, row.owner);
    if (!entry || !entry->store) return fault_out(VmFaultKind::BadScope, ins.pc, 0);
    ctx.effects->arm_slot_writes.push_back({std::move(v), slot, entry->store});
  } else {
    ctx.effects->slot_writes.push_back({slot, std::move(v)});
  }
  return std::nullopt;
}

StepOutcome load_scope(VmContext& ctx, Machine& m, const Instruction& ins) {
  const auto& scopes = ctx.env->scopes;
  const std::uint64_t depth = ins.a;
  if (depth >= scopes.size()) return fault_out(VmFaultKind::BadScope, ins.pc, depth);
  const ScopeEntry& e = scopes[scopes.size() - 1 - depth];
  if (ins.op == Opcode::LoadIndex) {
    if (!e.row_index) return fault_out(VmFaultKind::BadScope, ins.pc, depth);
    m.stack.push_back(Value::number(static_cast<double>(*e.row_index)));
    return std::nullopt;
  }
  const std::optional<Value>& v = ins.op == Opcode::LoadItem ? e.item : e.bound;
  if (!v) return fault_out(VmFaultKind::BadScope, ins.pc, depth);
  m.stack.push_back(*v);
  return std::nullopt;
}

StepOutcome resource_status(VmContext& ctx, Machine& m, const Instruction& ins) {
  auto view = find_resource(ctx, ins.a, ins.pc, true);
  if (!view) return RunResult(std::unexpected(view.error()));
  switch (ins.op) {
    case Opcode::PendingResource:
      m.stack.push_back(Value::boolean(view->pending != 0));
      return std::nullopt;
    case Opcode::CurrentResource:
      m.stack.push_back(Value::boolean(view->current != 0));
      return std::nullopt;
    case Opcode::FailedResource:
      m.stack.push_back(Value::boolean(view->failed));
      return std::nullopt;
    default: {
      Value failure = failure_value(view->failure, view->record_missing);
      if (failure.is_none()) {
        m.stack.push_back(std::move(failure));
        return std::nullopt;
      }
      return push_some(ctx, m, *failure.option_value(), ins.pc);
    }
  }
}

StepOutcome mutation_status(VmContext& ctx, Machine& m, const Instruction& ins) {
  MutationView view = find_mutation(ctx, ins.a);
  switch (ins.op) {
    case Opcode::PendingMutation:
      m.stack.push_back(Value::boolean(view.pending != 0));
      return std::nullopt;
    case Opcode::FailedMutation:
      m.stack.push_back(Value::boolean(view.failed));
      return std::nullopt;
    default: {
      Value failure = failure_value(view.failure, false);
      if (failure.is_none()) {
        m.stack.push_back(std::move(failure));
        return std::nullopt;
      }
      return push_some(ctx, m, *failure.option_value(), ins.pc);
    }
  }
}

StepOutcome do_call_fn(VmContext& ctx, Machine& m, const Instruction& ins) {
  RunResult r = call_function(ctx, ins.a, ins.b, m.locals, {}, ins.pc);
  if (!r) return r;
  if (r->held) {
    decode_held_value(*r->held, *ctx.env->plan);
    m.stack.push_back(r->held->value);
  } else {
    m.stack.push_back(std::move(r->value));
  }
  return std::nullopt;
}

}  // namespace

std::optional<bool> binding_value_unchanged(const Value& a, const Value& b) {
  if (a.is_number() && b.is_number()) return a.as_number() == b.as_number();
  if (a.is_bool() && b.is_bool()) return a.as_bool() == b.as_bool();
  if (a.is_text() && b.is_text()) return plan::values_equal(a, b);
  if (a.is_unit() && b.is_unit()) return true;
  if (a.is_option() && b.is_option()) {
    const Value* x = a.option_value();
    const Value* y = b.option_value();
    if (x == nullptr || y == nullptr) return x == y;
    return binding_value_unchanged(*x, *y);
  }
  if (a.is_list_block() && a.tag() == b.tag()) {
    auto x = a.elements(), y = b.elements();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      std::optional<bool> same = binding_value_unchanged(x[i], y[i]);
      if (!same || !*same) return same;
    }
    return true;
  }
  return std::nullopt;
}

VmContext VmContext::top_level(VmEnv& env, CodeSpan span, EvalShared& shared) {
  VmContext ctx;
  base::check(std::uint64_t{span.start} + span.length <= env.plan->code.size(),
              "code span inside the code region");
  ctx.code = env.plan->code.subspan(span.start, span.length);
  ctx.code_offset = span.start;
  ctx.cursor = CodeCursor{ctx.code, 0};
  ctx.env = &env;
  ctx.effects = &shared.effects;
  ctx.counters = &shared.counters;
  ctx.pool = &shared.pool;
  ctx.measures = &shared.measures;
  return ctx;
}

namespace {

// The instruction at `pc` from the plan-wide table, when the span lies in the
// code region and the table holds an instruction there that ends inside the
// span.
const DecodedEntry* plan_table_entry(VmContext& ctx, std::uint64_t pc) {
  const DecodedCode* t = ctx.env->decoded;
  if (t == nullptr || t->empty()) return nullptr;
  const std::uint64_t abs = ctx.code_offset + pc;
  if (ctx.code_offset + ctx.code.size() > ctx.env->plan->code.size()) return nullptr;
  if (abs >= t->offset_index.size() || t->offset_index[abs] == 0) return nullptr;
  const std::size_t index = t->offset_index[abs] - 1u;
  if (index >= t->decoded.size()) return nullptr;
  const DecodedEntry& e = t->decoded[index];  // offsets in the code region
  const std::uint64_t length = e.next - e.ins.pc;
  if (pc + length > ctx.code.size()) return nullptr;
  ctx.scratch = DecodedEntry{e.ins, pc + length};
  ctx.scratch.ins.pc = pc;
  return &ctx.scratch;
}

}  // namespace

Fetched decoded_at(VmContext& ctx, std::uint64_t pc, const DecodedEntry*& entry, VmFault& fault) {
  if (pc >= ctx.code.size()) return Fetched::EndOfCode;
  entry = ctx.cache.find(pc);
  if (entry == nullptr) {
    entry = plan_table_entry(ctx, pc);
    if (entry == nullptr) {
      if (ctx.cursor.pos != pc) ctx.cursor.pos = pc;
      auto ins = decode_instruction(ctx.cursor);
      if (!ins) {
        fault = ins.error();
        return Fetched::Fault;
      }
      ctx.scratch = DecodedEntry{*ins, ctx.cursor.pos};
      entry = &ctx.scratch;
    }
    // Code that runs more than once (a loop body) is kept, with its kind.
    if (pc < ctx.cache.capacity()) {
      ctx.cache.insert(ctx.scratch);
      ctx.cache.set_scalar(pc, scalar_kind(entry->ins.op));
    }
  }
  if (ctx.restricted) {
    if (auto refusal = gate_instruction(ctx, entry->ins)) {
      fault = *refusal;
      return Fetched::Fault;
    }
  }
  return Fetched::Instruction;
}

std::optional<VmFault> gate_instruction(VmContext& ctx, const Instruction& ins) {
  if (ctx.gate != nullptr) return ctx.gate->check(*ctx.env, ins);
  const VmPlan& plan = *ctx.env->plan;
  const plan::OpcodeInfo& info = plan::opcode_info(ins.op);
  auto row_name = [&](const auto& table) -> std::string {
    return ins.a < table.size() ? std::string(table[ins.a].name) : std::string();
  };
  std::optional<std::string> name;
  switch (info.op_class) {
    case plan::OpClass::StateRead:
    case plan::OpClass::Status:
    case plan::OpClass::Effect:
      // What reads or changes state outside the code is named by the row
      // its operand names; a command by its own name.
      if (info.indexes(plan::CodeTable::Slots)) {
        name = row_name(plan.slots);
      } else if (info.indexes(plan::CodeTable::Derives)) {
        name = row_name(plan.derives);
      } else if (info.indexes(plan::CodeTable::Resources)) {
        name = row_name(plan.resources);
      } else if (info.indexes(plan::CodeTable::Mutations)) {
        name = row_name(plan.mutations);
      } else {
        base::check(info.operands[0].kind == plan::OperandKind::StringId, "a named effect");
        name = std::string(plan.plan_string(ins.a).value_or("")) + "()";
      }
      break;
    case plan::OpClass::ScopeRead:
      name = "component prop";
      break;
    case plan::OpClass::Builtin:
      if (ins.a < plan::kBuiltinCount && builtin_reads_outside(ctx, static_cast<std::uint8_t>(ins.a))) {
        name = std::string(plan::builtin_name(static_cast<std::uint8_t>(ins.a))) + "()";
      }
      break;
    default:
      break;
  }
  if (!name) return std::nullopt;
  ctx.refused_name = std::move(*name);
  return VmFault::at(VmFaultKind::Malformed, ins.pc);
}

StepOutcome step(VmContext& ctx, Machine& m) {
  if (!m.frames.empty() && m.pc == m.frames.back().end_pc) return finish_pass(ctx, m);
  const DecodedEntry* entry = nullptr;
  VmFault fault;
  switch (decoded_at(ctx, m.pc, entry, fault)) {
    case Fetched::EndOfCode:
      return RunResult(std::unexpected(VmFault::no_result()));
    case Fetched::Fault:
      return RunResult(std::unexpected(fault));
    case Fetched::Instruction:
      break;
  }
  m.pc = entry->next;
  return execute(ctx, m, entry->ins);
}

StepOutcome execute(VmContext& ctx, Machine& m, const Instruction& ins) {
  VmEnv& env = *ctx.env;
  const VmPlan& plan = *env.plan;
  const std::uint64_t pc = ins.pc;
  auto mismatch = [&] { return fault_out(VmFaultKind::TypeMismatch, pc, op_byte(ins.op)); };
  auto underflow = [&] { return fault_out(VmFaultKind::StackUnderflow, pc); };
  switch (ins.op) {
    case Opcode::Number:
      scalar_step(m, ins);
      return std::nullopt;
    case Opcode::Bool:
      m.stack.push_back(Value::boolean(ins.a != 0));
      return std::nullopt;
    case Opcode::Str: {
      StringConstantCache* cache = env.strings;
      if (cache == nullptr || ins.a >= cache->cells.size())
        return fault_out(VmFaultKind::Malformed, pc);
      Value& cell = cache->cells[ins.a];
      if (cell.is_absent()) {
        std::optional<std::string_view> text = plan.plan_string(ins.a);
        if (!text) return fault_out(VmFaultKind::Malformed, pc);
        cell = plan::text_value(*text);
      }
      m.stack.push_back(cell);
      return std::nullopt;
    }
    case Opcode::None:
      m.stack.push_back(Value::none());
      return std::nullopt;
    case Opcode::Unit:
      m.stack.push_back(Value::unit());
      return std::nullopt;
    case Opcode::Some: {
      Value v;
      if (!pop(m, v)) return underflow();
      return push_some(ctx, m, std::move(v), pc);
    }
    case Opcode::LoadSlot:
      return load_slot(ctx, m, ins);
    case Opcode::LoadDerive: {
      auto v = load_derive(ctx, ins.a, pc);
      if (!v) return RunResult(std::unexpected(v.error()));
      m.stack.push_back(std::move(*v));
      return std::nullopt;
    }
    case Opcode::LoadResource: {
      auto view = find_resource(ctx, ins.a, pc, false);
      if (!view) return RunResult(std::unexpected(view.error()));
      HeldValue& held = **view->value;
      decode_held_value(held, plan);
      if (view->mark) ctx.read_marked = true;
      m.stack.push_back(held.value);
      return std::nullopt;
    }
    case Opcode::LoadParam:
      if (ins.a >= env.params.size()) return fault_out(VmFaultKind::BadParam, pc, ins.a);
      m.stack.push_back(env.params[ins.a]);
      return std::nullopt;
    case Opcode::LoadItem:
    case Opcode::LoadBound:
    case Opcode::LoadIndex:
      return load_scope(ctx, m, ins);
    case Opcode::Field: {
      Value r;
      if (!pop(m, r)) return underflow();
      if (!r.is_record()) return mismatch();
      if (ins.a >= r.elements().size()) return fault_out(VmFaultKind::BadField, pc, ins.a);
      m.stack.push_back(r.elements()[ins.a]);
      return std::nullopt;
    }
    case Opcode::Record: {
      // The type index is checked: a type past the table, or one that is not
      // a record, is malformed code.
      if (ins.a >= plan.types.size() || plan.types[ins.a].kind != TypeKind::Record) {
        return fault_out(VmFaultKind::Malformed, pc);
      }
      return make_container(ctx, m, ins, plan.types[ins.a].field_count, true);
    }
    case Opcode::List:
      return make_container(ctx, m, ins, ins.a, false);
    case Opcode::Add:
    case Opcode::Sub:
    case Opcode::Mul:
    case Opcode::Div:
    case Opcode::Rem:
    case Opcode::Lt:
    case Opcode::Le:
    case Opcode::Gt:
    case Opcode::Ge:
    case Opcode::Eq:
    case Opcode::Ne:
    case Opcode::Concat: {
      if (scalar_step(m, ins)) return std::nullopt;
      if (m.stack.size() < 2) return underflow();
      Value r = std::move(m.stack.back());
      m.stack.pop_back();
      Value l = std::move(m.stack.back());
      m.stack.pop_back();
      if (ins.op == Opcode::Eq || ins.op == Opcode::Ne) {
        std::optional<bool> same = binding_value_unchanged(l, r);
        if (!same) return mismatch();
        m.stack.push_back(Value::boolean(ins.op == Opcode::Eq ? *same : !*same));
        return std::nullopt;
      }
      if (ins.op == Opcode::Concat) {
        if (!l.is_text() || !r.is_text()) return mismatch();
        std::string_view x = l.as_text(), y = r.as_text();
        if (x.size() + y.size() > kTextLimit) return fault_out(VmFaultKind::StringTooLong, pc);
        std::string joined;
        joined.reserve(x.size() + y.size());
        joined.append(x).append(y);
        m.stack.push_back(plan::text_value(joined));
        return std::nullopt;
      }
      if (l.is_text() && r.is_text()) {
        int c = base::compare_utf16(l.as_text(), r.as_text());
        std::optional<bool> out = numbers_compare(ins.op, c, 0);
        if (!out) return mismatch();
        m.stack.push_back(Value::boolean(*out));
        return std::nullopt;
      }
      // Two numbers were handled above; any other mix is refused.
      return mismatch();
    }
    case Opcode::Neg: {
      if (m.stack.empty()) return underflow();
      if (!m.stack.back().is_number()) return mismatch();
      const double x = -m.stack.back().as_number();
      m.stack.pop_back();
      m.stack.emplace_from([&] { return Value::number(x); });
      return std::nullopt;
    }
    case Opcode::Not: {
      if (m.stack.empty()) return underflow();
      Value& top = m.stack.back();
      if (!top.is_bool()) return mismatch();
      const bool b = !top.as_bool();
      m.stack.pop_back();
      m.stack.emplace_from([&] { return Value::boolean(b); });
      return std::nullopt;
    }
    case Opcode::Jump:
      if (!jump_ok(ctx, m, ins.a)) return fault_out(VmFaultKind::BadJump, pc, ins.a);
      m.pc = ins.a;
      return std::nullopt;
    case Opcode::JumpIfFalse: {
      if (m.stack.empty()) return underflow();
      if (!m.stack.back().is_bool()) return mismatch();
      const bool b = m.stack.back().as_bool();
      m.stack.pop_back();
      if (!b) {
        if (!jump_ok(ctx, m, ins.a)) return fault_out(VmFaultKind::BadJump, pc, ins.a);
        m.pc = ins.a;
      }
      return std::nullopt;
    }
    case Opcode::JumpIfNone: {
      if (m.stack.empty()) return underflow();
      const Value& top = m.stack.back();
      if (!top.is_option()) return mismatch();
      if (top.is_none()) {
        if (!jump_ok(ctx, m, ins.a)) return fault_out(VmFaultKind::BadJump, pc, ins.a);
        m.pc = ins.a;
      }
      return std::nullopt;
    }
    case Opcode::Unwrap: {
      Value v;
      if (!pop(m, v)) return underflow();
      if (!v.is_option()) return mismatch();
      if (v.is_none()) return fault_out(VmFaultKind::UnwrapNone, pc);
      m.stack.push_back(*v.option_value());
      return std::nullopt;
    }
    case Opcode::Call: {
      if (ins.a >= plan::kBuiltinCount) return fault_out(VmFaultKind::Malformed, pc);
      auto id = static_cast<std::uint8_t>(ins.a);
      std::size_t arity = plan::builtin_operand_count(id);
      if (arity > m.stack.size()) return fault_out(VmFaultKind::Arity, pc, arity);
      std::size_t start = m.stack.size() - arity;
      auto result = call_builtin(ctx, id, m.stack, start, pc);
      if (!result) return RunResult(std::unexpected(result.error()));
      m.stack.resize(start);
      m.stack.push_back(std::move(*result));
      return std::nullopt;
    }
    case Opcode::StoreSlot:
      return store_slot(ctx, m, ins);
    case Opcode::Command:
      return do_command(ctx, m, ins);
    case Opcode::Pop:
      if (m.stack.empty()) return underflow();
      m.stack.pop_back();
      return std::nullopt;
    case Opcode::BindLocal: {
      Value v;
      if (!pop(m, v)) return underflow();
      m.locals.push_back(std::move(v));
      return std::nullopt;
    }
    case Opcode::LoadLocal:
      if (scalar_step(m, ins)) return std::nullopt;
      return fault_out(VmFaultKind::BadScope, pc, ins.a);
    case Opcode::DropLocal: {
      std::size_t floor = m.frames.empty() ? 0 : m.frames.back().locals_base + 2;
      if (m.locals.size() <= floor) return fault_out(VmFaultKind::Malformed, pc);
      m.locals.pop_back();
      return std::nullopt;
    }
    case Opcode::Return: {
      if (!m.frames.empty()) return fault_out(VmFaultKind::Malformed, pc);
      Value v;
      if (!pop(m, v)) v = Value::unit();
      return finish(std::move(v));
    }
    case Opcode::Send: {
      // The mutation index is checked against its table before its row is read.
      if (ins.a >= plan.mutations.size()) return fault_out(VmFaultKind::Malformed, pc);
      std::uint32_t slot = plan.mutations[ins.a].slot;
      if (!declared(ctx, slot)) return fault_out(VmFaultKind::WriteNotDeclared, pc, slot);
      std::optional<std::string_view> name = plan.plan_string(ins.b);
      if (!name) return fault_out(VmFaultKind::Malformed, pc);
      if (m.stack.size() < ins.c) return underflow();
      std::vector<Value> args(std::make_move_iterator(m.stack.end() - ins.c),
                              std::make_move_iterator(m.stack.end()));
      m.stack.resize(m.stack.size() - ins.c);
      ctx.effects->sends.push_back(
          {std::string(*name), static_cast<std::uint32_t>(ins.a), std::move(args)});
      return std::nullopt;
    }
    case Opcode::Refresh:
      ctx.effects->refreshes.push_back(static_cast<std::uint32_t>(ins.a));
      return std::nullopt;
    case Opcode::PendingResource:
    case Opcode::FailedResource:
    case Opcode::FailureResource:
    case Opcode::CurrentResource:
      return resource_status(ctx, m, ins);
    case Opcode::PendingMutation:
    case Opcode::FailedMutation:
    case Opcode::FailureMutation:
      return mutation_status(ctx, m, ins);
    case Opcode::NativeProps: {
      if (ins.a > m.stack.size() / 2) return underflow();
      std::size_t start = m.stack.size() - 2 * ins.a;
      auto text = call_native_props(ctx, std::span<const Value>(m.stack).subspan(start), pc);
      m.stack.resize(start);
      if (!text) return RunResult(std::unexpected(text.error()));
      m.stack.push_back(std::move(*text));
      return std::nullopt;
    }
    case Opcode::Map:
    case Opcode::Filter:
      return begin_loop(ctx, m, ins);
    case Opcode::CallFn:
      return do_call_fn(ctx, m, ins);
  }
  return fault_out(VmFaultKind::Malformed, pc);
}

RunResult call_function(VmContext& ctx, std::uint64_t fn, std::uint64_t first,
                        std::span<const Value> caller_locals, LazyLocals lazy, std::uint64_t pc) {
  const VmPlan& plan = *ctx.env->plan;
  auto malformed = [&] { return fail(VmFaultKind::Malformed, pc); };
  if (fn > UINT32_MAX || fn >= plan.fns.size()) return malformed();
  if (ctx.fn_bound && fn >= *ctx.fn_bound) return malformed();
  if (ctx.depth > kMaxCallDepth) return malformed();
  const FnInfo& row = plan.fns[fn];
  if (!row.has_body) return malformed();
  // A function whose code lies outside the code region is refused, not run.
  if (std::uint64_t{row.code.start} + row.code.length > plan.code.size()) return malformed();
  const std::uint64_t arity = row.arity;
  if (first + arity < first || first + arity > caller_locals.size()) return malformed();

  Machine m = ctx.pool->take();
  for (std::uint64_t i = first; i < first + arity; ++i)
    m.locals.push_back(caller_locals[i]);
  VmContext callee;
  callee.code = plan.code.subspan(row.code.start, row.code.length);
  callee.code_offset = row.code.start;
  callee.cursor = CodeCursor{callee.code, 0};
  callee.env = ctx.env;
  callee.declared_writes = ctx.declared_writes;
  callee.effects = ctx.effects;
  callee.counters = ctx.counters;
  callee.pool = ctx.pool;
  callee.measures = ctx.measures;
  callee.fn_bound = static_cast<std::uint32_t>(fn);
  callee.depth = static_cast<std::uint16_t>(ctx.depth + 1);
  callee.restricted = ctx.restricted;
  callee.gate = ctx.gate;
  for (auto& [index, held] : lazy)
    index -= first;
  RunResult r = run(callee, m, std::move(lazy), true);
  if (callee.read_marked) ctx.read_marked = true;
  if (callee.refused_name) ctx.refused_name = std::move(callee.refused_name);
  if (callee.path_detail) ctx.path_detail = std::move(callee.path_detail);
  if (callee.refusal_detail) ctx.refusal_detail = std::move(callee.refusal_detail);
  bool balanced = m.stack.empty() && m.locals.size() == arity && m.frames.empty();
  ctx.pool->give(std::move(m));
  if (!r) return r;
  if (!balanced) return malformed();
  return r;
}

namespace {

using LazyCallers = std::vector<std::pair<std::size_t, HeldRef>>;

// Replaces every placeholder at or above `from` by its held value's value.
void materialize(ValueStack& stack, LazyCallers& callers, std::size_t from, const VmPlan& plan) {
  while (!callers.empty() && callers.back().first >= from) {
    auto [pos, held] = std::move(callers.back());
    callers.pop_back();
    base::check(pos < stack.size(), "a placeholder below the stack's top");
    decode_held_value(*held, plan);
    stack[pos] = held->value;
  }
}

bool top_is_placeholder(const Machine& m, const LazyCallers& callers) {
  return !m.stack.empty() && !callers.empty() && callers.back().first == m.stack.size() - 1;
}

const LazyLocals::value_type* lazy_local(const LazyLocals& locals, std::size_t index) {
  auto it = std::lower_bound(locals.begin(), locals.end(), index,
                             [](const auto& e, std::size_t i) { return e.first < i; });
  return it != locals.end() && it->first == index ? &*it : nullptr;
}

// The opcodes that can bring a held value onto the stack: a global
// resource's value, a function's result, a loop's list.
constexpr plan::OpcodeSet kMayBringHeld = plan::opcodes_where([](const plan::OpcodeInfo& info) {
  return info.op_class == plan::OpClass::Loop || info.op_class == plan::OpClass::FnCall ||
         (info.op_class == plan::OpClass::StateRead && info.indexes(plan::CodeTable::Resources));
});
static_assert(plan::contains(kMayBringHeld, Opcode::LoadResource) &&
              !plan::contains(kMayBringHeld, Opcode::LoadSlot));

}  // namespace

RunResult run(VmContext& ctx, Machine& m, LazyLocals lazy_locals, bool held_allowed) {
  if (ctx.restricted && ctx.gate == nullptr && lazy_locals.empty()) {
    while (true) {
      if (StepOutcome out = step(ctx, m)) return std::move(*out);
    }
  }
  const VmPlan& plan = *ctx.env->plan;
  LazyCallers callers;
  std::vector<LazyCallers> callbacks;
  auto from_top = [&](std::size_t n) { return m.stack.size() >= n ? m.stack.size() - n : 0; };
  while (true) {
    // Only loop bodies fill the span's cache: elsewhere this is one lookup.
    if (!ctx.restricted && callers.empty() && lazy_locals.empty() &&
        ctx.cache.find(m.pc) != nullptr) {
      run_scalars(ctx, m);
    }
    if (!m.frames.empty() && m.pc == m.frames.back().end_pc) {
      if (!callers.empty()) materialize(m.stack, callers, 0, plan);
      std::size_t loops = m.frames.size();
      if (StepOutcome out = finish_pass(ctx, m)) return std::move(*out);
      if (m.frames.size() < loops) {
        base::check(!callbacks.empty(), "lazy_callers stays balanced with m.callbacks");
        callers = std::move(callbacks.back());
        callbacks.pop_back();
      }
      continue;
    }
    // A loop body's instructions come from the span's cache; only a miss (or
    // a restricted run, which gates every fetch) takes the full fetch.
    const DecodedEntry* entry =
        !ctx.restricted && m.pc < ctx.code.size() ? ctx.cache.find(m.pc) : nullptr;
    if (entry == nullptr) {
      VmFault fetch_fault;
      switch (decoded_at(ctx, m.pc, entry, fetch_fault)) {
        case Fetched::EndOfCode:
          return std::unexpected(VmFault::no_result());
        case Fetched::Fault:
          return std::unexpected(fetch_fault);
        case Fetched::Instruction:
          break;
      }
    }
    const Instruction& ins = entry->ins;
    m.pc = entry->next;
    StepOutcome out;
    // Nothing lazy is about: only the opcodes that can bring a held value in
    // need the bookkeeping below.
    if (callers.empty() && lazy_locals.empty() && !plan::contains(kMayBringHeld, ins.op)) {
      if (scalar_step(m, ins)) continue;
      if (StepOutcome done = execute(ctx, m, ins)) return std::move(*done);
      continue;
    }
    switch (ins.op) {
      case Opcode::LoadResource: {
        auto view = find_resource(ctx, ins.a, ins.pc, false);
        bool global = ins.a < plan.resources.size() && !plan.resources[ins.a].owner.owned;
        if (view && global && (*view->value)->lazy() != nullptr) {
          if (view->mark) ctx.read_marked = true;
          m.stack.push_back(Value::unit());
          callers.emplace_back(m.stack.size() - 1, *view->value);
          continue;
        }
        out = execute(ctx, m, ins);
        break;
      }
      case Opcode::Call: {
        const std::size_t arity =
            ins.a < plan::kBuiltinCount
                ? plan::builtin_operand_count(static_cast<std::uint8_t>(ins.a))
                : 0;
        const bool lazy_form = ins.a == 2 || ins.a == 3 || ins.a == 23 || ins.a == 32;
        if (lazy_form && m.stack.size() >= arity && !callers.empty() &&
            callers.back().first == m.stack.size() - arity &&
            (ins.a != 32 || m.stack.back().is_number())) {
          const LazyList& list = *callers.back().second->lazy();
          Value answer;
          switch (ins.a) {
            case 2:
              answer = Value::number(static_cast<double>(list.len));
              break;
            case 3:
              answer = Value::boolean(list.len == 0);
              break;
            case 23:
              answer = list.len == 0 ? Value::none() : plan::some_value(list.element(0));
              break;
            default:
              answer = lazy_at(list, m.stack.back().as_number());
          }
          m.stack.resize(m.stack.size() - arity);
          callers.pop_back();
          m.stack.push_back(std::move(answer));
          continue;
        }
        materialize(m.stack, callers, from_top(arity), plan);
        out = execute(ctx, m, ins);
        break;
      }
      case Opcode::Record: {
        std::size_t n = ins.a < plan.types.size() ? plan.types[ins.a].field_count : 0;
        materialize(m.stack, callers, from_top(n), plan);
        out = execute(ctx, m, ins);
        break;
      }
      case Opcode::Pop:
        if (top_is_placeholder(m, callers)) {
          callers.pop_back();
          m.stack.pop_back();
          continue;
        }
        out = execute(ctx, m, ins);
        break;
      case Opcode::BindLocal:
        if (top_is_placeholder(m, callers)) {
          lazy_locals.emplace_back(m.locals.size(), std::move(callers.back().second));
          callers.pop_back();
          m.stack.pop_back();
          m.locals.push_back(Value::unit());
          continue;
        }
        out = execute(ctx, m, ins);
        break;
      case Opcode::LoadLocal:
        if (ins.a < m.locals.size()) {
          if (const auto* entry = lazy_local(lazy_locals, ins.a)) {
            m.stack.push_back(Value::unit());
            callers.emplace_back(m.stack.size() - 1, entry->second);
            continue;
          }
        }
        out = execute(ctx, m, ins);
        break;
      case Opcode::DropLocal: {
        std::size_t floor = m.frames.empty() ? 0 : m.frames.back().locals_base + 2;
        if (!m.locals.empty() && m.locals.size() > floor && !lazy_locals.empty() &&
            lazy_locals.back().first == m.locals.size() - 1) {
          lazy_locals.pop_back();
          m.locals.pop_back();
          continue;
        }
        out = execute(ctx, m, ins);
        break;
      }
      case Opcode::Return:
        if (held_allowed && m.frames.empty() && top_is_placeholder(m, callers)) {
          HeldRef held = std::move(callers.back().second);
          callers.pop_back();
          m.stack.pop_back();
          return RunValue{Value::unit(), std::move(held)};
        }
        materialize(m.stack, callers, from_top(1), plan);
        out = execute(ctx, m, ins);
        break;
      case Opcode::Map:
      case Opcode::Filter: {
        materialize(m.stack, callers, from_top(1), plan);
        std::size_t loops = m.frames.size();
        out = execute(ctx, m, ins);
        if (!out && m.frames.size() > loops) {
          callbacks.push_back(std::move(callers));
          callers.clear();
        }
        break;
      }
      case Opcode::CallFn: {
        LazyLocals passed;
        std::uint64_t arity = ins.a < plan.fns.size() ? plan.fns[ins.a].arity : 0;
        for (const auto& [index, held] : lazy_locals) {
          if (index >= ins.b && index < ins.b + arity && index < m.locals.size()) {
            passed.emplace_back(index, held);
          }
        }
        RunResult r = call_function(ctx, ins.a, ins.b, m.locals, std::move(passed), ins.pc);
        if (!r) return r;
        if (r->held) {
          m.stack.push_back(Value::unit());
          callers.emplace_back(m.stack.size() - 1, std::move(r->held));
        } else {
          m.stack.push_back(std::move(r->value));
        }
        continue;
      }
      default:
        materialize(m.stack, callers, from_top(values_read(plan, ins)), plan);
        out = execute(ctx, m, ins);
        break;
    }
    if (out) return std::move(*out);
  }
}

std::expected<Value, VmFault> run_to_value(VmContext& ctx, Machine& m) {
  RunResult r = run(ctx, m, {}, false);
  if (!r) return std::unexpected(r.error());
  if (r->held) {
    decode_held_value(*r->held, *ctx.env->plan);
    return r->held->value;
  }
  return std::move(r->value);
}

std::expected<Value, VmFault> evaluate_span(VmEnv& env, CodeSpan span, EvalShared& shared,
                                            std::span<const std::uint32_t> declared_writes) {
  VmContext ctx = VmContext::top_level(env, span, shared);
  ctx.declared_writes = declared_writes;
  Machine m = shared.pool.take();
  auto result = run_to_value(ctx, m);
  shared.pool.give(std::move(m));
  return result;
}

}  // namespace runner
