#include "runner/environment/runner_vm.h"

#include "runner/builtins/icu_format.h"
#include "runner/builtins/library.h"
#include "runner/router/accents.h"

namespace runner {

BuiltinEnv standard_builtin_env() {
  BuiltinEnv hooks;
  hooks.library = &builtin_library();
  hooks.format = icu_format_hook();
  hooks.fold_accents = fold_accents_function();
  return hooks;
}

RunnerVm::RunnerVm(VmPlan p) : plan(std::move(p)), builtins(standard_builtin_env()) {
  strings.reset(plan.strings.size());
  derive_cache.entries.resize(plan.derives.size());
}

VmEnv RunnerVm::env() {
  VmEnv e;
  wire(e);
  return e;
}

void RunnerVm::wire(VmEnv& e) {
  e.plan = &plan;
  e.decoded = decoded;
  e.strings = &strings;
  e.derive_cache = &derive_cache;
  e.derive_deps = derive_deps;
  e.state_word = state_word;
  e.builtins = &builtins;
}

}  // namespace runner
