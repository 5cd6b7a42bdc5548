#pragma once
// A small in-memory plan for interpreter tests: functions and derives are
// assembled into one code region; tables are filled by hand.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "plan/testing/assembler.h"
#include "runner/builtins/library.h"
#include "runner/vm/interpreter.h"

namespace runner {
inline void PrintTo(const VmFault& f, std::ostream* os) {
  *os << vm_fault_text(f);
}
}  // namespace runner

namespace runner::testing {

using plan::Opcode;
using plan::Value;
using plan::testing::Assembler;

class VmFixture {
 public:
  VmFixture() {
    env.plan = &plan;
    env.strings = &strings;
    env.derive_cache = &derive_cache;
    // Only the library: the tests install the hooks they exercise.
    hooks.library = &builtin_library();
    env.builtins = &hooks;
  }

  // Appends `code` to the region and returns its span.
  CodeSpan add_code(const std::vector<std::uint8_t>& code) {
    CodeSpan span{static_cast<std::uint32_t>(region_.size()),
                  static_cast<std::uint32_t>(code.size())};
    region_.insert(region_.end(), code.begin(), code.end());
    plan.code = region_;
    return span;
  }
  CodeSpan add_code(Assembler& a) { return add_code(a.finish()); }
  CodeSpan add_text(std::string_view text) {
    return add_code(
        plan::testing::assemble(text, [this](std::string_view s) { return string(s); }));
  }

  std::uint32_t add_fn(std::string_view text, std::uint16_t arity) {
    plan.fns.push_back(FnInfo{add_text(text), arity, true});
    return static_cast<std::uint32_t>(plan.fns.size() - 1);
  }

  std::uint32_t string(std::string_view s) {
    for (std::size_t i = 0; i < plan.strings.size(); ++i) {
      if (plan.strings[i] == s) return static_cast<std::uint32_t>(i);
    }
    owned_strings_.push_back(std::make_unique<std::string>(s));
    plan.strings.push_back(*owned_strings_.back());
    strings.reset(plan.strings.size());
    return static_cast<std::uint32_t>(plan.strings.size() - 1);
  }

  std::expected<Value, VmFault> eval(CodeSpan span, std::vector<std::uint32_t> writes = {}) {
    writes_ = std::move(writes);
    shared = EvalShared{};
    return evaluate_span(env, span, shared, writes_);
  }
  std::expected<Value, VmFault> eval_text(std::string_view text,
                                          std::vector<std::uint32_t> writes = {}) {
    return eval(add_text(text), std::move(writes));
  }

  VmPlan plan;
  StringConstantCache strings;
  DeriveCache derive_cache;
  BuiltinEnv hooks;
  VmEnv env;
  EvalShared shared;

 private:
  std::vector<std::uint8_t> region_;
  std::vector<std::unique_ptr<std::string>> owned_strings_;
  std::vector<std::uint32_t> writes_;
};

inline VmFault fault(VmFaultKind kind, std::uint64_t pc, std::uint64_t detail = 0) {
  return VmFault::at(kind, pc, detail);
}
inline std::uint64_t op(Opcode o) {
  return static_cast<std::uint64_t>(o);
}

}  // namespace runner::testing
