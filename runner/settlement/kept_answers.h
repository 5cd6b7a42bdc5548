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

// A request in flight for the member's row keeps its slot when the member's
// arguments changed: it carries the member's arguments from now on, and the
// arguments it was first asked with are remembered once. Answers whether
// the request's arguments changed.
bool carry_member_arguments(std::vector<plan::Value>& request_arguments,
                            std::optional<std::vector<plan::Value>>& first_arguments,
                            std::span<const plan::Value> member_arguments);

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

namespace runner {

// A kept answer waiting for a member's identifying arguments: what the
// comparison of the record's arguments with the member's found (0 they
// match, 1 only unknown arguments differ, 2 they differ), and what the
// step knows of the row and its source.
struct KeptWaitInput {
  std::uint8_t result = 0;
  bool kept_taken = false;      // the row's kept-taken flag
  bool source_open = false;
  bool record_keep = false;     // the record's kept-answer keep flag
  bool listed_surface = false;  // a kept surface whose surface the plan lists
  bool surface_known = false;
};

struct KeptWaitAction {
  enum class Act : std::uint8_t {
    Nothing,
    Forget,     // the kept answer is forgotten
    Take,       // the kept answer is taken (with the keep flag)
    MarkTaken,  // closed source: the row's kept-taken flag set, the provenance recorded
    Show,       // open source: the row's kept-taken flag set, the kept answer shown
  };
  Act act = Act::Nothing;
  bool record_cleared = false;  // the member record becomes none
  bool kept_wait = false;       // the record's kept-wait flag afterwards
  // The outcome flags the reuse decision reads.
  bool pending = false;
  bool acted_open = false;
  bool keep = false;
};

KeptWaitAction kept_wait_step(const KeptWaitInput& in);

// The kept answer of the last session, checked against the row's recorded
// arguments: 2 drops the row's recorded arguments and forgets it, 1 leaves
// it, 0 drops the recorded arguments and shows it when the kept entry's
// content hash still matches the row's.
// Compares a kept answer's identifying arguments with the member's: 0 they
// match (or cannot be judged, the member's arguments being invalid), 1 the
// only differences are member arguments not known yet (absent), 2 the
// counts or a known argument differ.
std::uint8_t kept_wait_check(std::span<const plan::Value> kept, std::span<const plan::Value> member,
                             bool arguments_valid);

enum class LastSessionAct : std::uint8_t { Forget, Nothing, Drop, Show };
LastSessionAct last_session_step(std::uint8_t result, bool hash_matches);

}  // namespace runner
