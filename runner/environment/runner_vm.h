#pragma once
// The virtual machine's part of the runner record: what stays from one
// evaluation to the next (the plan's view, the text constants made so far,
// the derive cache and the dependency table it is checked against, the
// plan-wide decoded code) and the hooks every evaluation gets. This is the one
// place an environment is made: the built-in library, locale formatting and
// accent folding are installed here, so a built-in behaves the same in a
// handler, a derive and a view binding. The other parts of the runner
// (resources, settlement, the turn) hand their state to an evaluation through
// the environment.

#include <cstdint>

#include "runner/vm/context.h"
#include "runner/vm/program.h"
#include "runner/vm/scope.h"

namespace runner {

// The hooks every runner starts with: the built-in library, locale
// formatting (ICU) and accent folding. The router and geometry hooks are set
// by their parts.
BuiltinEnv standard_builtin_env();

struct RunnerVm {
  VmPlan plan;
  StringConstantCache strings;
  DeriveCache derive_cache;
  // The plan-wide decoded instructions, when the runner has them.
  const DecodedCode* decoded = nullptr;
  // The plan index's dependency tables, once the runner has built them.
  const plan_index::DependencyTables* derive_deps = nullptr;
  // The runner's state word that cached derives record (its meaning is the
  // runner's: any change of it invalidates every cached entry).
  std::uint64_t state_word = 0;
  BuiltinEnv builtins;

  explicit RunnerVm(VmPlan p);
  RunnerVm(const RunnerVm&) = delete;
  RunnerVm& operator=(const RunnerVm&) = delete;

  // An environment wired to this part; the caller adds parameters, scopes,
  // slots, resources and settled derives.
  VmEnv env();
  // Rewires `e` to this part, keeping the capacity of its vectors and what
  // the caller adds.
  void wire(VmEnv& e);
};

}  // namespace runner
