#pragma once
// The next-wake computation: the due times the runtime's components keep
// (owned timers, a second ask owed after a turn over its budget, the
// automation driver's put-off work, live time texts), gathered after a turn
// so the host can be told when to wake the runtime next.

#include <optional>

#include "runner/turn/runtime.h"

namespace runner {

struct WakeDeadlines {
  // The earliest owned timer; while frames are paused, frame timers wait
  // for a frame and do not count.
  std::optional<double> timer;
  std::optional<double> overrun;
  // Held fetches, fixture replies, held replies and deadlines, stream steps.
  std::optional<double> driver;
  std::optional<double> live_time;
};

WakeDeadlines collect_wake_deadlines(Runtime& rt, bool frames_paused);
// The earliest finite deadline.
std::optional<double> earliest_wake(const WakeDeadlines& deadlines);

}  // namespace runner
