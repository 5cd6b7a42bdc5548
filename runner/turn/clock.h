#pragma once
// The runner clock: a time in milliseconds that only the runner moves. The
// host offers times; a host clock source, when installed, pulls the clock
// upward.

#include <cstdint>
#include <memory>

#include "runner/turn/runtime.h"

namespace runner {

// The clock read at the start of every pass.
void read_host_clock(Runtime& rt);
// Raises the clock to the host clock source's time; nothing without one.
void sync_clock_from_source(Runtime& rt);
// Installs, replaces or removes (null) the host clock source.
void set_clock_source(Runtime& rt, std::shared_ptr<HostClockSource> source);

// The entry of every frame turn: delivers the fired clock waiters, then runs
// the turn to `time`.
TurnOutcome advance_clock(Runtime& rt, bool until_request, bool frame, bool inner, double time);

}  // namespace runner
