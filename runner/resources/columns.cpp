#include "runner/resources/columns.h"

namespace runner {

std::optional<FailureRecord> failure_record_at(
    const std::vector<std::uint8_t>& failed,
    const std::vector<std::optional<FailureRecord>>& records, std::size_t index) {
  if (index >= failed.size() || failed[index] == 0) return std::nullopt;
  if (index < records.size() && records[index]) return *records[index];
  return FailureRecord{FailureKind::Error, "it failed", std::nullopt};
}

}  // namespace runner
