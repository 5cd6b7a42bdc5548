#pragma once
// Frame-timer waits: the host gives a frame's time, and every frame timer
// waiting for a frame runs once, in a fixed order, its next due time one
// sixtieth of a second later.

#include <cstdint>

#include "runner/turn/runtime.h"

namespace runner {

inline constexpr double kFrameInterval = 1000.0 / 60.0;

// Runs the batch of frame timers for `time`, at most `budget` of them.
TurnOutcome run_timer_wait_step(Runtime& rt, std::uint64_t budget, double time);
// Repeats the step until no waiting frame timer is left for `time`.
TurnOutcome run_timer_waits(Runtime& rt, double time);

}  // namespace runner
