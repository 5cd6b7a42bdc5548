// Evaluates assembled plan code and prints the result's debug text or the
// fault. A debugging aid:
//
//   runner_vm_run file.asm [param-number ...]
//   echo 'Number 2
//         Number 3
//         Add
//         Return' | runner_vm_run -
//
// The text form is the assembler's (one instruction a line, "name:" labels,
// "@name" label uses, quoted string operands). Extra arguments become the
// code's parameters, as numbers.
#include <fmt/format.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <sstream>

#include "base/fault.h"
#include "plan/testing/assembler.h"
#include "runner/environment/runner_vm.h"
#include "runner/vm/interpreter.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: runner_vm_run <file.asm | -> [number ...]\n");
    return 2;
  }
  std::stringstream text;
  if (std::string_view(argv[1]) == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream in(argv[1]);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      return 2;
    }
    text << in.rdbuf();
  }
  runner::VmPlan vm;
  std::deque<std::string> strings;
  auto intern = [&](std::string_view s) {
    for (std::size_t i = 0; i < strings.size(); ++i) {
      if (strings[i] == s) return static_cast<std::uint32_t>(i);
    }
    strings.emplace_back(s);
    vm.strings.push_back(strings.back());
    return static_cast<std::uint32_t>(strings.size() - 1);
  };
  auto code = plan::testing::try_assemble(text.str(), intern);
  if (!code) {
    std::fprintf(stderr, "%s\n", code.error().c_str());
    return 2;
  }
  vm.code = *code;
  std::vector<plan::Value> params;
  for (int i = 2; i < argc; ++i)
    params.push_back(plan::Value::number(std::strtod(argv[i], nullptr)));
  const auto code_size = static_cast<std::uint32_t>(vm.code.size());
  runner::RunnerVm runner_vm(std::move(vm));
  runner::VmEnv env = runner_vm.env();
  env.params = params;
  runner::EvalShared shared;
  std::string message;
  int rc = 0;
  bool ok = base::catch_internal_fault(
      [&] {
        auto v = runner::evaluate_span(env, {0, code_size}, shared);
        if (v) {
          std::printf("%s\n", plan::value_debug_string(*v).c_str());
        } else {
          std::printf("fault: %s\n", runner::vm_fault_text(v.error()).c_str());
          rc = 1;
        }
      },
      message);
  if (!ok) {
    std::fprintf(stderr, "internal fault: %s\n", message.c_str());
    return 3;
  }
  return rc;
}
