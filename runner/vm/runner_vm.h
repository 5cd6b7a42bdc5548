#pragma once
// The virtual machine's part of the runner record: what stays from one
// evaluation to the next (the plan's view, the text constants made so far,
// the derive cache and the dependency table it is checked against). The other
// parts of the runner (resources, settlement, the turn) live in their own
// files and hand their state to an evaluation through `VmEnv`.

#include <cstdint>

#include "runner/builtins/icu_format.h"
#include "runner/router/accents.h"
#include "runner/vm/context.h"
#include "runner/vm/program.h"
#include "runner/vm/scope.h"

namespace runner {

struct RunnerVm {
  VmPlan plan;
  StringConstantCache strings;
  DeriveCache derive_cache;
  // The plan index's dependency tables, once the runner has built them.
  const plan_index::DependencyTables* derive_deps = nullptr;
  // The runner's state word that cached derives record (its meaning is the
  // runner's: any change of it invalidates every cached entry).
  std::uint64_t state_word = 0;
  // The hooks built-ins reach: locale formatting (ICU) and accent folding
  // from the start; the router and geometry hooks are set by their parts.
  BuiltinEnv builtins;

  explicit RunnerVm(VmPlan p) : plan(std::move(p)) {
    strings.reset(plan.strings.size());
    derive_cache.entries.resize(plan.derives.size());
    builtins.format = icu_format_hook();
    builtins.fold_accents = fold_accents_function();
  }
  RunnerVm(const RunnerVm&) = delete;
  RunnerVm& operator=(const RunnerVm&) = delete;

  // An environment wired to this part; the caller adds parameters, scopes,
  // slots, resources, settled derives and hooks.
  VmEnv env() {
    VmEnv e;
    e.plan = &plan;
    e.strings = &strings;
    e.derive_cache = &derive_cache;
    e.derive_deps = derive_deps;
    e.state_word = state_word;
    e.builtins = builtins;
    return e;
  }
};

}  // namespace runner
