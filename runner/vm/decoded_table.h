#pragma once
// The plan-wide table of decoded instructions: the code region decoded once
// from its start, so that spans run for the first time need not decode.
// Made only for regions of at most 65,536 bytes, for at most 4,096
// instructions; a byte that does not decode is skipped.

#include <cstdint>
#include <span>
#include <vector>

#include "runner/vm/instruction.h"

namespace runner {

struct PlanDecodedTable {
  struct Entry {
    Instruction ins;  // pc: the offset in the code region
    std::uint32_t length = 0;
  };
  std::vector<Entry> entries;
  // One cell per code byte plus one: 1 + the entry's index, 0 for none. When
  // the whole region was decoded, the cell of its end holds 1 + the count.
  std::vector<std::uint16_t> offset_index;

  bool empty() const { return offset_index.empty(); }
};

PlanDecodedTable build_plan_decoded_table(std::span<const std::uint8_t> code);

}  // namespace runner
