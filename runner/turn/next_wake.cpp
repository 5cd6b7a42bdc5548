#include "runner/turn/next_wake.h"

#include <cmath>

#include "runner/turn/driver_work.h"
#include "runner/turn/live_time.h"

namespace runner {

WakeDeadlines collect_wake_deadlines(Runtime& rt, bool frames_paused) {
  WakeDeadlines d;
  auto timer = frames_paused || rt.frame_timer_hold ? rt.timers.earliest_outside_frames() : rt.timers.earliest();
  if (timer) d.timer = timer->due;
  if (rt.work)
    if (auto overrun = rt.work->earliest_overrun(rt)) d.overrun = overrun->first;
  if (rt.driver) d.driver = earliest_driver_due(rt, *rt.driver);
  if (rt.runner) d.live_time = earliest_live_time_due(rt.runner->view.live_times);
  return d;
}

std::optional<double> earliest_wake(const WakeDeadlines& deadlines) {
  std::optional<double> best;
  for (const auto& due : {deadlines.timer, deadlines.overrun, deadlines.driver, deadlines.live_time})
    if (due && std::isfinite(*due) && (!best || *due < *best)) best = due;
  return best;
}

}  // namespace runner
