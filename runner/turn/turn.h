#pragma once
// One turn: the host's advance entry by mode, `run_turn` and its body, the
// due-work loop over the owned timers.

#include <cstdint>
#include <variant>

#include "runner/turn/runtime.h"

namespace runner {

TurnOutcome run_turn(Runtime& rt, bool until_request, bool frame, bool inner, bool frame_timer_check,
                     double time);
TurnOutcome run_turn_body(Runtime& rt, bool until_request, bool frame, bool frame_timer_check, double time);

// The host's advance entry: mode 0 frame, 1 until request, 2 replies (the
// clock does not move); other modes turn as a frame. A runtime that has not
// booted answers with the fixed "not booted" reply and nothing runs.
std::variant<TurnOutcome, std::string_view> advance_entry(Runtime& rt, std::uint32_t mode, double time);

// The turn's log line: "advance → N timer(s) fired, epoch E".
std::string advance_line(std::uint64_t count, std::uint64_t epoch);

}  // namespace runner
