#include "runner/vm/decoded_table.h"

namespace runner {

PlanDecodedTable build_plan_decoded_table(std::span<const std::uint8_t> code) {
  PlanDecodedTable t;
  if (code.size() > DecodeCache::kMaxCodeLength) return t;
  t.offset_index.assign(code.size() + 1, 0);
  CodeCursor cursor{code, 0};
  while (cursor.pos < code.size() && t.entries.size() < DecodeCache::kMaxEntries) {
    std::size_t at = cursor.pos;
    auto ins = decode_instruction(cursor);
    if (!ins) {
      cursor.pos = at + 1;  // skip the byte that does not decode
      continue;
    }
    t.entries.push_back({*ins, static_cast<std::uint32_t>(cursor.pos - at)});
    t.offset_index[at] = static_cast<std::uint16_t>(t.entries.size());
  }
  if (cursor.pos >= code.size()) {
    t.offset_index[code.size()] = static_cast<std::uint16_t>(t.entries.size() + 1);
  }
  return t;
}

}  // namespace runner
