#include "runner/turn/frame_waits.h"

#include <cmath>

#include <fmt/format.h>

namespace runner {

TurnOutcome run_timer_wait_step(Runtime& rt, std::uint64_t budget, double time) {
  Runner& r = *rt.runner;
  TurnOutcome out;
  auto done = [&](TurnOutcome o) {
    o.clock = r.turn.clock;
    return o;
  };
  if (!rt.clock.source) publish_clock(rt.cells, false, r.turn.clock);
  if (r.turn.poisoned) {
    out.error = TurnError::of(TurnError::Kind::Poisoned);
    return done(std::move(out));
  }
  if (!std::isfinite(time)) {
    out.error = TurnError::of(TurnError::Kind::NonFiniteClock, time);
    return done(std::move(out));
  }
  if (time > kLargestClockValue) {
    out.error = TurnError::of(TurnError::Kind::ClockOutOfRange, time);
    return done(std::move(out));
  }
  if (!rt.clock.source) r.turn.clock = std::max(r.turn.clock, time);
  const double c = r.turn.clock;
  if (!rt.frame_batch || rt.frame_batch->time != time) {
    rt.frame_batch.emplace();
    rt.frame_batch->time = time;
    for (auto& e : rt.timers.waiting_frame_timers()) rt.frame_batch->entries.push_back(e);
  }
  std::uint64_t mark = rt.work->yield_mark(rt);
  std::uint64_t n = 0;
  while (!rt.frame_batch->entries.empty()) {
    if (rt.work->yields_to_host(rt, mark)) {
      out.yielded_to_host = true;
      return done(std::move(out));
    }
    auto [id, handle] = rt.frame_batch->entries.front();
    const OwnedTimer* t = rt.timers.find(id);
    bool live = t && t->frame_wait && t->handle == handle;
    if (live) {
      if (n >= budget || (rt.step_budget && *rt.step_budget == 0)) {
        out.error = TurnError::of(TurnError::Kind::TimerFireLimit, 0, kTurnItemLimit);
        return done(std::move(out));
      }
      if (rt.step_budget) --*rt.step_budget;
    }
    rt.frame_batch->entries.pop_front();
    if (!live) continue;
    OwnedTimer next = *t;
    next.frame_time = c;
    next.frame_fired = true;
    next.due = c + kFrameInterval;
    rt.timers.arm(next);
    ++rt.frame_timer_runs;
    if (rt.clock.source) rt.clock.turn_mark = c;
    TurnResult result = rt.work->run_timer(rt, next);
    rt.clock.turn_mark.reset();
    ++n;
    if (!result) {
      log_owned_line(r, fmt::format("frame {}: {}", id, turn_error_text(result.error())));
      out.error = std::move(result.error());
      return done(std::move(out));
    }
    if (*result) out.fired.emplace_back(std::move(**result), r.turn.clock);
  }
  rt.frame_batch.reset();
  return done(std::move(out));
}

TurnOutcome run_timer_waits(Runtime& rt, double time) {
  TurnOutcome out = run_timer_wait_step(rt, kTurnItemLimit, time);
  while (rt.frame_batch && !out.yielded_to_host && usable_clock_value(time) &&
         !(out.error && out.error->kind == TurnError::Kind::TimerFireLimit) && !rt.runner->turn.poisoned) {
    TurnOutcome step = run_timer_wait_step(rt, kTurnItemLimit, time);
    for (auto& f : step.fired) out.fired.push_back(std::move(f));
    out.clock = step.clock;
    if (!out.error) out.error = std::move(step.error);
    out.yielded_to_host = step.yielded_to_host;
  }
  return out;
}

}  // namespace runner
