#pragma once
// Comparing a member's arguments with what the runner already holds for
// its row: waits registered for other arguments, whether the row's answer
// was for the same arguments (only the identifying ones where the row shows
// a kept answer), and the row's state snapshotted once per call for the
// effects.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "plan/value.h"

namespace runner {

class ResourceTable;

// A registered wait: its kind, the row it waits on and its arguments.
struct ArgumentWait {
  std::uint8_t kind = 0;
  std::uint32_t row = 0;
  std::vector<plan::Value> arguments;
};

// Whether two argument lists are equal position by position.
bool same_arguments(std::span<const plan::Value> a, std::span<const plan::Value> b);

// Drops the waits of kind 0 on `row` registered for other arguments; the
// others keep their order.
void drop_waits_for_other_arguments(std::vector<ArgumentWait>& waits, std::uint32_t row,
                                    std::span<const plan::Value> arguments);

// Whether the row's answer was for these arguments: all of them, or, when
// the row shows a kept answer, its first `identifying` ones (the answered
// list then holding exactly that many).
bool same_answered_arguments(const std::optional<std::vector<plan::Value>>& answered, bool shows_kept,
                             std::size_t identifying, std::span<const plan::Value> arguments);

// A row's state as the effects read it, taken at the row's first visit in
// a call.
struct EffectSnapshot {
  std::uint32_t row = 0;
  double clock = 0;
  std::optional<std::vector<plan::Value>> recorded;
  std::uint64_t content_hash = 0;
  std::uint8_t recorded_kind = 104;  // 104: no recorded list
  std::uint8_t kept_taken = 0;
  std::uint8_t shows_kept = 0;
  std::uint8_t first_placeholder_mark = 0;
  std::uint8_t further[3] = {0, 0, 0};
};

// Appends the row's snapshot unless the call holds one for it already;
// answers whether it did.
bool snapshot_row_once(std::vector<EffectSnapshot>& snapshots, const EffectSnapshot& snapshot);

}  // namespace runner
