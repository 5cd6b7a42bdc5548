#include "runner/vm/derive.h"

#include <algorithm>

#include "base/scope.h"
#include "runner/vm/dependency_tables.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/sameness.h"

namespace runner {

using plan::Value;

namespace {

std::unexpected<VmFault> fault(VmFaultKind kind, std::uint64_t pc, std::uint64_t detail = 0) {
  return std::unexpected(VmFault::at(kind, pc, detail));
}

bool optional_identical(const std::optional<Value>& a, const std::optional<Value>& b) {
  if (!a || !b) return !a && !b;
  return values_identical(*a, *b);
}

// Two resource value cells that hold the same answer.
bool equivalent_cells(const HeldRef& a, const HeldRef& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  if (a->kept.index() != b->kept.index() || !values_identical(a->value, b->value)) return false;
  if (const LazyList* x = a->lazy()) {
    const LazyList* y = b->lazy();
    return x->root.get() == y->root.get() && x->len == y->len;
  }
  if (const auto* x = std::get_if<CompiledValueSpan>(&a->kept)) {
    const auto& y = std::get<CompiledValueSpan>(b->kept);
    return x->offset == y.offset && x->length == y.length;
  }
  return true;
}

template <typename T>
T column_at(const std::vector<T>& col, std::size_t i, T missing) {
  return i < col.size() ? col[i] : missing;
}

// The current state of dependency id `id`.
DependencyRecord record_dependency(const VmEnv& env, const plan_index::DependencyTables& t,
                                   std::uint64_t id) {
  DependencyRecord r;
  const std::uint64_t S = t.slots, D = t.derives, R = t.resources, M = t.mutations;
  const ResourceColumns* res = env.resources;
  auto resource_exists = [&](std::uint64_t i) { return res != nullptr && i < res->value.size(); };
  if (id < S) {
    r.kind = DependencyRecord::Slot;
    r.index = static_cast<std::uint32_t>(id);
    r.value = id < env.slots.size() ? env.slots[id] : Value::unit();
  } else if ((id -= S) < D) {
    r.kind = DependencyRecord::Derive;
    r.index = static_cast<std::uint32_t>(id);
    if (id < env.derive_values.size() && !env.derive_values[id].is_absent()) {
      r.value = env.derive_values[id];
    }
    r.flag = id < env.derive_marks.size() ? env.derive_marks[id] : 0;
  } else if ((id -= D) < R) {
    r.kind = DependencyRecord::ResourceValue;
    r.index = static_cast<std::uint32_t>(id);
    if (resource_exists(id)) {
      r.cell = res->value[id];
      r.flag = column_at<std::uint8_t>(res->mark, id, 0);
    }
  } else if ((id -= R) < R) {
    r.kind = DependencyRecord::ResourcePending;
    r.index = static_cast<std::uint32_t>(id);
    r.flag = resource_exists(id) ? column_at<std::uint8_t>(res->pending, id, 0) : 2;
  } else if ((id -= R) < R) {
    r.kind = DependencyRecord::ResourceCurrent;
    r.index = static_cast<std::uint32_t>(id);
    r.flag = resource_exists(id) ? column_at<std::uint8_t>(res->current, id, 0) : 2;
  } else if ((id -= R) < M) {
    r.kind = DependencyRecord::Mutation;
    r.index = static_cast<std::uint32_t>(id);
    if (const MutationColumns* mut = env.mutations) {
      r.flag = column_at<std::uint8_t>(mut->pending, id, 0);
      if (id < mut->failure.size()) r.failure = mut->failure[id];
    }
  } else if ((id -= M) < R) {
    r.kind = DependencyRecord::ResourceFailure;
    r.index = static_cast<std::uint32_t>(id);
    if (res != nullptr) r.failure = failure_record_at(res->failed, res->failure, id);
  } else {
    r.kind = DependencyRecord::Environment;
    r.word = env.state_word;
  }
  return r;
}

bool record_still_holds(const DependencyRecord& old, const DependencyRecord& now) {
  switch (old.kind) {
    case DependencyRecord::Slot:
      return optional_identical(old.value, now.value);
    case DependencyRecord::Derive:
      return optional_identical(old.value, now.value) && old.flag == now.flag;
    case DependencyRecord::ResourceValue:
      return equivalent_cells(old.cell, now.cell) && old.flag == now.flag;
    case DependencyRecord::ResourcePending:
    case DependencyRecord::ResourceCurrent:
      if (old.flag == 2 || now.flag == 2) return old.flag == now.flag;
      return (old.flag & 1) == (now.flag & 1);
    case DependencyRecord::Mutation:
      return old.flag == now.flag && old.failure == now.failure;
    case DependencyRecord::ResourceFailure:
      return old.failure == now.failure;
    case DependencyRecord::Environment:
      return old.word == now.word;
  }
  return false;
}

// The index of a record's kind in the id space, to recompute it.
std::uint64_t record_id(const DependencyRecord& r, const plan_index::DependencyTables& t) {
  const std::uint64_t S = t.slots, D = t.derives, R = t.resources, M = t.mutations;
  switch (r.kind) {
    case DependencyRecord::Slot:
      return r.index;
    case DependencyRecord::Derive:
      return S + r.index;
    case DependencyRecord::ResourceValue:
      return S + D + r.index;
    case DependencyRecord::ResourcePending:
      return S + D + R + r.index;
    case DependencyRecord::ResourceCurrent:
      return S + D + 2 * R + r.index;
    case DependencyRecord::Mutation:
      return S + D + 3 * R + r.index;
    case DependencyRecord::ResourceFailure:
      return S + D + 3 * R + M + r.index;
    case DependencyRecord::Environment:
      return S + D + 4 * R + M;
  }
  return 0;
}

bool mask_has(std::uint64_t mask, std::size_t level) {
  return (mask >> std::min<std::size_t>(level, 63)) & 1;
}

std::vector<ArmMutationState> mutation_states(const VmEnv& env, const ArmStore& store) {
  std::vector<ArmMutationState> out;
  for (const ArmMutation& m : store.mutations) {
    ArmMutationState s{m, 0, std::nullopt};
    if (const MutationColumns* cols = env.mutations) {
      s.pending = column_at<std::uint8_t>(cols->pending, m.state, 0);
      if (m.state < cols->failure.size()) s.failure = cols->failure[m.state];
    }
    out.push_back(std::move(s));
  }
  return out;
}

bool same_cells(const std::vector<ResourceCell>& a, const std::vector<ResourceCell>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const ResourceCell &x = a[i], &y = b[i];
    if (x.resource != y.resource || x.pending != y.pending || x.current != y.current ||
        x.failed != y.failed || x.mark != y.mark || x.failure != y.failure ||
        !equivalent_cells(x.value, y.value)) {
      return false;
    }
  }
  return true;
}

DeriveCacheEntry build_entry(const VmEnv& env, const plan_index::DependencyTables& t,
                             const plan_index::DepRecord& deps, std::span<const ScopeEntry> scopes,
                             Value value, bool read_marked) {
  DeriveCacheEntry e;
  for (std::size_t w = 0; w < deps.reads.words.size(); ++w) {
    for (std::uint64_t bits = deps.reads.words[w]; bits != 0; bits &= bits - 1) {
      std::uint64_t id = w * 64 + static_cast<std::uint64_t>(std::countr_zero(bits));
      e.deps.push_back(record_dependency(env, t, id));
    }
  }
  for (std::size_t level = 0; level < scopes.size(); ++level) {
    if (!mask_has(deps.item_levels, level)) continue;
    const ScopeEntry& s = scopes[scopes.size() - 1 - level];
    ScopeRecord r{static_cast<std::uint32_t>(level), s.item, s.bound, std::nullopt};
    if (mask_has(deps.index_levels, level)) r.index = s.row_index;
    e.scopes.push_back(std::move(r));
  }
  if (deps.scoped_slot && !scopes.empty()) {
    for (std::size_t i = 0; i < scopes.size(); ++i) {
      const auto& store = scopes[i].store;
      if (!store) continue;
      e.arms.push_back(
          ArmSnapshot{i, store->slots, store->resources, mutation_states(env, *store)});
    }
  }
  e.value = std::move(value);
  e.read_marked = read_marked ? 1 : 0;
  return e;
}

// The cache slot of a derive: in the owning arm's store or in the runner's.
std::optional<DeriveCacheEntry>* runner_slot(VmEnv& env, std::uint64_t derive) {
  if (env.derive_cache == nullptr) return nullptr;
  auto& entries = env.derive_cache->entries;
  if (entries.size() <= derive) entries.resize(derive + 1);
  return &entries[derive];
}

}  // namespace

bool cache_entry_valid(const DeriveCacheEntry& entry, const VmEnv& env,
                       std::span<const ScopeEntry> scopes) {
  const plan_index::DependencyTables* t = env.derive_deps;
  if (t == nullptr) return false;
  for (const DependencyRecord& old : entry.deps) {
    if (!record_still_holds(old, record_dependency(env, *t, record_id(old, *t)))) return false;
  }
  for (const ScopeRecord& r : entry.scopes) {
    if (r.level >= scopes.size()) return false;
    const ScopeEntry& s = scopes[scopes.size() - 1 - r.level];
    if (!optional_identical(r.item, s.item) || !optional_identical(r.bound, s.bound)) return false;
    if (r.index && r.index != s.row_index) return false;
  }
  for (const ArmSnapshot& snap : entry.arms) {
    if (snap.position >= scopes.size() || !scopes[snap.position].store) return false;
    const ArmStore& store = *scopes[snap.position].store;
    if (store.slots.size() != snap.slots.size()) return false;
    for (auto a = snap.slots.begin(), b = store.slots.begin(); a != snap.slots.end(); ++a, ++b) {
      if (a->first != b->first || !values_identical(a->second, b->second)) return false;
    }
    if (!same_cells(snap.cells, store.resources)) return false;
    std::vector<ArmMutationState> now = mutation_states(env, store);
    if (now.size() != snap.mutations.size()) return false;
    for (std::size_t i = 0; i < now.size(); ++i) {
      const ArmMutationState &x = now[i], &y = snap.mutations[i];
      if (x.entry.mutation != y.entry.mutation || x.entry.state != y.entry.state ||
          x.pending != y.pending || x.failure != y.failure) {
        return false;
      }
    }
  }
  return true;
}

std::expected<Value, VmFault> load_derive(VmContext& ctx, std::uint64_t derive, std::uint64_t pc) {
  VmEnv& env = *ctx.env;
  const VmPlan& plan = *env.plan;
  if (derive >= plan.derives.size() || !plan.derives[derive].on_demand) {
    if (derive >= env.derive_values.size()) return fault(VmFaultKind::Malformed, pc);
    const Value& v = env.derive_values[derive];
    if (v.is_absent()) return fault(VmFaultKind::Pending, pc);
    if (derive < env.derive_marks.size() && env.derive_marks[derive] != 0) ctx.read_marked = true;
    return v;
  }
  const DeriveInfo& row = plan.derives[derive];
  if (!row.body || std::uint64_t{row.body->start} + row.body->length > plan.code.size()) {
    return fault(VmFaultKind::Malformed, pc);
  }
  // The scope stack the derive sees: up to and including its owning entry.
  std::span<const ScopeEntry> cut;
  const ScopeEntry* owner = nullptr;
  if (row.owner.owned) {
    std::optional<std::uint32_t> region = plan.arm_region(row.owner);
    for (std::size_t i = env.scopes.size(); i-- > 0;) {
      if (region && env.scopes[i].owner_region == region) {
        owner = &env.scopes[i];
        cut = std::span<const ScopeEntry>(env.scopes).first(i + 1);
        break;
      }
    }
    if (owner == nullptr) return fault(VmFaultKind::BadScope, pc, 0);
  }
  if (!row.cached) {
    if (++ctx.counters->derive_evals > kMaxDeriveEvaluations) {
      return fault(VmFaultKind::CallLimit, pc);
    }
  }
  const plan_index::DependencyTables* table = env.derive_deps;
  // A derive whose reads the analysis could not follow is never memoised.
  const bool memo = row.cached && ctx.gate == nullptr && table != nullptr && table->present &&
                    derive < table->derives_records.size() &&
                    !table->derives_records[derive].opaque;
  auto store = owner ? owner->store : nullptr;
  const bool can_store = memo && (owner ? store != nullptr : env.derive_cache != nullptr);
  if (can_store) {
    const DeriveCacheEntry* hit = nullptr;
    if (store) {
      auto it = store->derive_cache.find(static_cast<std::uint32_t>(derive));
      if (it != store->derive_cache.end()) hit = &it->second;
    } else if (auto* slot = runner_slot(env, derive); slot && *slot) {
      hit = &**slot;
    }
    if (hit && cache_entry_valid(*hit, env, cut)) {
      if (hit->read_marked) ctx.read_marked = true;
      return hit->value;
    }
  }
  if (ctx.depth >= kMaxDeriveDepth) return fault(VmFaultKind::CallDepth, pc);

  VmEnv sub = env;
  sub.scopes.assign(cut.begin(), cut.end());
  Effects discarded;
  EvalCounters fresh;
  VmContext inner;
  inner.code = plan.code.subspan(row.body->start, row.body->length);
  inner.code_offset = row.body->start;
  inner.cursor = CodeCursor{inner.code, 0};
  inner.env = &sub;
  inner.effects = &discarded;
  inner.counters = row.cached ? &fresh : ctx.counters;
  inner.pool = ctx.pool;
  inner.measures = ctx.measures;
  inner.depth = static_cast<std::uint16_t>(ctx.depth + 1);
  inner.restricted = ctx.restricted;
  inner.gate = ctx.gate;
  Machine m = ctx.pool->take();
  auto result = run_to_value(inner, m);
  ctx.pool->give(std::move(m));
  if (inner.read_marked) ctx.read_marked = true;
  if (inner.path_detail) ctx.path_detail = std::move(inner.path_detail);
  if (inner.refused_name) ctx.refused_name = std::move(inner.refused_name);
  if (inner.refusal_detail) ctx.refusal_detail = std::move(inner.refusal_detail);
  if (!result) return std::unexpected(result.error());

  if (can_store) {
    DeriveCacheEntry entry = build_entry(env, *table, table->derives_records[derive], cut,
                                         std::move(*result), inner.read_marked);
    if (env.derive_cache) env.derive_cache->evaluations += 1;
    if (store) {
      base::check(!store->borrowed, "arm store borrowed twice");
      base::ScopedSet<bool> borrow(store->borrowed, true);
      auto it = store->derive_cache.find(static_cast<std::uint32_t>(derive));
      if (it != store->derive_cache.end() && same_value(it->second.value, entry.value)) {
        entry.value = it->second.value;
      }
      Value out = entry.value;
      store->derive_cache[static_cast<std::uint32_t>(derive)] = std::move(entry);
      return out;
    }
    DeriveCache& cache = *env.derive_cache;
    base::check(!cache.borrowed, "derive cache borrowed twice");
    base::ScopedSet<bool> borrow(cache.borrowed, true);
    std::optional<DeriveCacheEntry>& slot = *runner_slot(env, derive);
    if (slot && same_value(slot->value, entry.value)) entry.value = slot->value;
    Value out = entry.value;
    slot = std::move(entry);
    return out;
  }
  return std::move(*result);
}

}  // namespace runner
