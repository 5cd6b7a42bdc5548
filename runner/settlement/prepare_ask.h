#pragma once
// Preparing an ask: the request generation stamp of an asked row (with
// the stamp it had before the call's first ask kept), the outcomes a
// request key cell decides without asking the source (uploads cut off,
// answered, or sent already), and whether a re-ask is worth an inspection
// event.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "plan/value.h"
#include "runner/settlement/ask.h"

namespace plan {
struct Plan;
}

namespace runner {

class ConformCache;
class ResourceTable;

// Of a resource's uploads, only this many newest keep their answers.
inline constexpr int kKeptUploads = 32;

// A member's request key cell, as far as preparing the ask reads it.
struct KeyCell {
  enum class Kind : std::uint8_t { None, Pending, InterruptedUpload, AnsweredUpload, SentUpload, Other };
  Kind kind = Kind::None;
  plan::Value value;                  // an answered upload's value
  std::optional<AskOutcome> outcome;  // what another cell resolves to
};

// The outcome the cell decides without the source, if any.
std::optional<AskOutcome> key_cell_outcome(const plan::Plan& plan, ConformCache& cache, const ResourceTable& rows,
                                           std::uint32_t row, const KeyCell& cell);

// While inspection is on: keeps the row's stamp as it was before the
// call's first ask of it, then stamps the row with the next inspection
// generation (after a checkpoint). Off: nothing changes.
void stamp_request_generation(ResourceTable& rows, std::uint32_t row, bool inspection_on,
                              std::uint64_t& inspection_generation,
                              std::vector<std::pair<std::uint32_t, std::uint64_t>>& previous_stamps);

struct SettlementWork;

// Resets the member at `position` (row `row`) for a new request: marked
// dirty when `dirty` (listed in the asked-again list, or its kept answer
// acted on while the source was open), no longer asked for a placeholder,
// its answer in flight, answered as far as the row has an answer, the row's
// second placeholder mark cleared after a checkpoint, and the row out of the
// waiting rows. Answers whether the row was waiting.
bool reset_for_ask(ResourceTable& rows, SettlementWork& work, std::uint32_t position, std::uint32_t row, bool dirty,
                   std::vector<std::uint32_t>& waiting_rows);

// Whether asking `row` with these arguments is a re-ask with other
// arguments that inspection reports (an event of kind 8).
bool reask_reported(const std::map<std::uint32_t, std::vector<plan::Value>>& last_asks, std::uint32_t row,
                    std::span<const plan::Value> arguments, std::uint8_t inspection_mode,
                    const std::set<std::uint32_t>& reported);

}  // namespace runner
