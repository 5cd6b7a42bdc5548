#pragma once
// Every instruction a code body can reach without running it: the body, then
// each derived-value body and plan function it can reach (each once), in the
// order they were found, the most recently found first.

#include <cstdint>
#include <optional>
#include <vector>

#include "runner/vm/instruction.h"
#include "runner/vm/program.h"

namespace runner {

// One listed instruction; a failed decode carries the fault instead.
struct ReachedInstruction {
  Instruction ins;               // pc relative to its own body
  std::optional<VmFault> fault;  // set for a failed decode (opcode byte 255)
};

std::vector<ReachedInstruction> reachable_instructions(const VmPlan& plan, CodeSpan body);

}  // namespace runner
