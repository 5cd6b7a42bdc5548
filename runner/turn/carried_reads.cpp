#include "runner/turn/carried_reads.h"

namespace runner {

std::optional<CarriedRead> next_carried_read(CarriedCursor& cursor) {
  while (cursor.next < cursor.end && cursor.next < cursor.rows->size()) {
    std::uint32_t index = cursor.next++;
    const CarriedRow& row = (*cursor.rows)[index];
    if (row.answer_marked || row.has_waits || !row.answer || row.answer_held) continue;
    plan::Value value = *row.answer;
    if (cursor.kept) {
      if (auto kept = cursor.kept->find(index); kept != cursor.kept->end()) {
        if (!kept->second) continue;
        value = *kept->second;
      }
    }
    return CarriedRead{row.name, row.module, row.arguments, value};
  }
  return std::nullopt;
}

}  // namespace runner
