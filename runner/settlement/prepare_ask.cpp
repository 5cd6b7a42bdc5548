#include "runner/settlement/prepare_ask.h"

#include <algorithm>

#include <fmt/format.h>

#include "runner/resources/resource_table.h"
#include "runner/settlement/conformance.h"
#include "runner/settlement/settle.h"
#include "runner/settlement/kept_answers.h"

namespace runner {

std::optional<AskOutcome> key_cell_outcome(const plan::Plan& plan, ConformCache& cache, const ResourceTable& rows,
                                           std::uint32_t row, const KeyCell& cell) {
  switch (cell.kind) {
    case KeyCell::Kind::None:
    case KeyCell::Kind::Pending: return std::nullopt;
    case KeyCell::Kind::InterruptedUpload:
      return AskFailure{"interrupted", 5,
                        "the upload was cut off before its reply; it is not sent again at these arguments"};
    case KeyCell::Kind::AnsweredUpload:
      if (check_resource_conformance(plan, cache, rows, row, cell.value)) return cell.value;
      return AskFailure{"interrupted", 3,
                        "the upload's answer no longer fits the resource's shape; it is not sent again at these "
                        "arguments"};
    case KeyCell::Kind::SentUpload:
      return AskFailure{"already-sent", 5,
                        fmt::format("already sent: the upload went out at these arguments, and of a resource's "
                                    "uploads only the newest {} keep their answers; give new arguments to send it "
                                    "again",
                                    kKeptUploads)};
    case KeyCell::Kind::Other: return cell.outcome;
  }
  return std::nullopt;
}

bool reset_for_ask(ResourceTable& rows, SettlementWork& work, std::uint32_t position, std::uint32_t row, bool dirty,
                   std::vector<std::uint32_t>& waiting_rows) {
  if (dirty) work.dirty[position] = 1;
  work.asked_for_placeholder[position] = 0;
  work.pending[position] = 1;
  work.answered[position] = rows.row(row).answer ? 1 : 0;
  rows.checkpoint_resource(row);
  rows.row_for_change(row).second_placeholder_mark = false;
  bool waiting = std::find(waiting_rows.begin(), waiting_rows.end(), row) != waiting_rows.end();
  std::erase(waiting_rows, row);
  return waiting;
}

void stamp_request_generation(ResourceTable& rows, std::uint32_t row, bool inspection_on,
                              std::uint64_t& inspection_generation,
                              std::vector<std::pair<std::uint32_t, std::uint64_t>>& previous_stamps) {
  if (!inspection_on) return;
  bool recorded = std::any_of(previous_stamps.begin(), previous_stamps.end(),
                              [&](const auto& entry) { return entry.first == row; });
  if (!recorded) previous_stamps.emplace_back(row, rows.row(row).request_generation);
  ++inspection_generation;
  rows.checkpoint_resource(row);
  rows.row_for_change(row).request_generation = inspection_generation;
}

bool reask_reported(const std::map<std::uint32_t, std::vector<plan::Value>>& last_asks, std::uint32_t row,
                    std::span<const plan::Value> arguments, std::uint8_t inspection_mode,
                    const std::set<std::uint32_t>& reported) {
  auto last = last_asks.find(row);
  if ((last != last_asks.end() && same_arguments(last->second, arguments)) || inspection_mode == 2) return false;
  return !reported.contains(row);
}

}  // namespace runner
