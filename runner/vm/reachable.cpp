#include "runner/vm/reachable.h"

#include <set>

namespace runner {

using plan::Opcode;

std::vector<ReachedInstruction> reachable_instructions(const VmPlan& plan, CodeSpan body) {
  std::vector<ReachedInstruction> out;
  std::vector<CodeSpan> stack{body};
  std::set<std::uint64_t> derives_seen, fns_seen;
  // A body outside the code region cannot be walked (a broken plan); it is
  // listed as one failed decode instead of being read.
  auto inside = [&](const CodeSpan& s) {
    return std::uint64_t{s.start} + s.length <= plan.code.size();
  };
  while (!stack.empty()) {
    CodeSpan span = stack.back();
    stack.pop_back();
    if (!inside(span)) {
      Instruction bad;
      bad.op = static_cast<Opcode>(255);
      out.push_back({bad, VmFault::at(VmFaultKind::Malformed, 0)});
      continue;
    }
    CodeCursor cursor{plan.code.subspan(span.start, span.length), 0};
    while (cursor.pos < cursor.code.size()) {
      auto ins = decode_instruction(cursor);
      if (!ins) {
        Instruction bad;
        bad.pc = cursor.pos;
        bad.op = static_cast<Opcode>(255);
        out.push_back({bad, ins.error()});
        break;
      }
      out.push_back({*ins, std::nullopt});
      if (ins->op == Opcode::LoadDerive && ins->a < plan.derives.size()) {
        const DeriveInfo& row = plan.derives[ins->a];
        if (row.body && derives_seen.insert(ins->a).second) stack.push_back(*row.body);
      } else if (ins->op == Opcode::CallFn && ins->a < plan.fns.size()) {
        if (fns_seen.insert(ins->a).second) stack.push_back(plan.fns[ins->a].code);
      }
    }
  }
  return out;
}

}  // namespace runner
