#include "runner/session/call_scan.h"

#include "base/fault.h"
#include "plan/opcodes.h"
#include "plan/plan.h"
#include "runner/vm/instruction.h"

namespace runner {

bool scan_calls(const plan::Plan& plan, plan::CodeRange body, const CallPredicate& predicate, CallScan& state) {
  if (state.found) return true;
  auto code = plan.code.bytes();
  base::check(std::uint64_t{body.start} + body.length <= code.size(), "a function body outside the code bytes");
  CodeCursor cursor{std::span<const std::uint8_t>(code.data() + body.start, body.length), 0};
  while (cursor.pos < cursor.code.size()) {
    auto ins = decode_instruction(cursor);
    base::check(ins.has_value(), "a function body that does not decode");
    if (ins->op != plan::Opcode::Command) continue;
    std::string_view member = plan::expect_plan_string(plan, static_cast<std::uint32_t>(ins->a));
    if (predicate(member, ins->b)) {
      state.found = true;
      return true;
    }
  }
  return false;
}

bool is_set_locale(std::string_view name) { return name == "setLocale"; }
bool is_set_scheme(std::string_view name) { return name == "setScheme"; }

}  // namespace runner
