#include "runner/turn/turn.h"

#include <cmath>

#include <fmt/format.h>

#include "runner/turn/clock.h"
#include "runner/turn/driver_work.h"
#include "runner/turn/live_time.h"

namespace runner {

std::string advance_line(std::uint64_t count, std::uint64_t epoch) {
  return fmt::format("advance → {} timer{} fired, epoch {}", count, count == 1 ? "" : "s", epoch);
}

namespace {

TurnOutcome ended(TurnOutcome out, const Runner& r) {
  out.clock = r.turn.clock;
  return out;
}

// Runs one owned timer: re-arms a repeating one (or drops a one-shot one)
// before its handler runs, so that a handler may re-arm it itself.
TurnResult fire_owned_timer(Runtime& rt, const OwnedTimer& timer) {
  if (timer.every && *timer.every > 0) {
    OwnedTimer next = timer;
    next.due = timer.due + *timer.every;
    rt.timers.arm(next);
  } else {
    rt.timers.disarm(timer.id);
  }
  return rt.work->run_timer(rt, timer);
}

}  // namespace

TurnOutcome run_turn(Runtime& rt, bool until_request, bool frame, bool /*inner*/, bool frame_timer_check,
                     double time) {
  Runner& r = *rt.runner;
  if (r.turn.poisoned) {
    TurnOutcome out;
    out.error = TurnError::of(TurnError::Kind::Poisoned);
    return ended(std::move(out), r);
  }
  TurnOutcome out = run_turn_body(rt, until_request, frame, frame_timer_check, time);
  if (out.error || out.stopped_at_commit || out.yielded_to_host) return out;
  std::uint64_t mark = rt.work->yield_mark(rt);
  auto [results, error] = rt.work->run_wakes(rt);
  for (auto& o : results) out.fired.emplace_back(std::move(o), r.turn.clock);
  out.error = std::move(error);
  out.clock = r.turn.clock;
  if (rt.work->yields_to_host(rt, mark)) out.yielded_to_host = true;
  return out;
}

TurnOutcome run_turn_body(Runtime& rt, bool until_request, bool frame, bool frame_timer_check, double target) {
  Runner& r = *rt.runner;
  TurnOutcome out;
  if (!rt.clock.source) publish_clock(rt.cells, false, r.turn.clock);
  if (!std::isfinite(target)) {
    out.error = TurnError::of(TurnError::Kind::NonFiniteClock, target);
    return ended(std::move(out), r);
  }
  if (target < r.turn.clock && !rt.clock.source) return ended(std::move(out), r);
  if (target > kLargestClockValue) {
    out.error = TurnError::of(TurnError::Kind::ClockOutOfRange, target);
    return ended(std::move(out), r);
  }
  std::uint64_t mark = rt.work->yield_mark(rt);
  std::uint64_t items = 0;
  std::uint64_t silent = 0;  // timers run without an output
  for (;;) {
    if (rt.work->yields_to_host(rt, mark)) {
      out.yielded_to_host = true;
      return ended(std::move(out), r);
    }
    // Outside a frame tick only between-frames timers run.
    auto timer = !frame                ? rt.timers.earliest_between_frames_timer()
                 : rt.frame_timer_hold ? rt.timers.earliest_outside_frames()
                                       : rt.timers.earliest();
    // Slots owed a second ask come before timers due at the same time.
    auto overrun = rt.work->earliest_overrun(rt);
    if (overrun && overrun->first > target) overrun.reset();
    if (timer && timer->due > target) timer.reset();
    // The driver's put-off work follows timers and second asks due at the
    // same time.
    std::optional<double> held = rt.driver ? earliest_driver_due(rt, *rt.driver) : std::nullopt;
    if (held && !(*held <= target)) held.reset();
    if (held && ((timer && timer->due <= *held) || (overrun && overrun->first <= *held))) held.reset();
    if (!timer && !overrun && !held) break;
    bool ask = overrun && (!timer || overrun->first <= timer->due);
    if (!held && !ask && timer->between_frames && (frame_timer_check || !out.fired.empty())) {
      out.yielded_to_host = true;
      return ended(std::move(out), r);
    }
    if (items >= kTurnItemLimit || (rt.step_budget && *rt.step_budget == 0)) {
      out.error = TurnError::of(TurnError::Kind::TimerFireLimit, 0, kTurnItemLimit);
      return ended(std::move(out), r);
    }
    if (rt.step_budget) --*rt.step_budget;
    ++items;
    std::uint64_t epoch = r.turn.epoch;
    if (held) {
      r.turn.clock = std::max(r.turn.clock, *held);
      std::size_t before = out.fired.size();
      if (auto e = run_due_driver_work(rt, *rt.driver, out.fired, *held)) {
        out.error = std::move(*e);
        return ended(std::move(out), r);
      }
      if (out.fired.size() == before) ++silent;
    } else if (ask) {
      r.turn.clock = std::max(r.turn.clock, overrun->first);
      TurnResult result = rt.work->ask_again(rt, overrun->second, overrun->first);
      if (!result) {
        out.error = std::move(result.error());
        return ended(std::move(out), r);
      }
      if (*result) out.fired.emplace_back(std::move(**result), r.turn.clock);
    } else {
      r.turn.clock = std::max(r.turn.clock, timer->due);
      TurnResult result = fire_owned_timer(rt, *timer);
      if (!result) {
        log_owned_line(r, fmt::format("timer {}: {}", timer->id, turn_error_text(result.error())));
        out.error = std::move(result.error());
        return ended(std::move(out), r);
      }
      if (*result)
        out.fired.emplace_back(std::move(**result), r.turn.clock);
      else
        ++silent;
    }
    if (until_request && r.turn.epoch != epoch) {
      out.stopped_at_commit = true;
      return ended(std::move(out), r);
    }
  }
  r.turn.clock = rt.clock.source ? std::max(r.turn.clock, target) : target;
  if (rt.live_time_host) {
    auto due = earliest_live_time_due(r.view.live_times);
    if (due && *due <= r.turn.clock) {
      auto refreshed = refresh_live_times(r.view.live_times, *rt.live_time_host, r.view.live_place, r.turn.clock);
      if (!refreshed) {
        out.error = TurnError::of(TurnError::Kind::Work, 0, 0, refreshed.error());
        return ended(std::move(out), r);
      }
    }
  }
  std::uint64_t count = out.fired.size() + silent;
  if (count > 0) {
    std::uint64_t epoch = out.fired.empty() ? r.turn.epoch : out.fired.back().first.epoch;
    log_owned_line(r, advance_line(count, epoch));
  }
  return ended(std::move(out), r);
}

std::variant<TurnOutcome, std::string_view> advance_entry(Runtime& rt, std::uint32_t mode, double time) {
  if (!rt.booted || !rt.runner) return kNotBootedReply;
  if (mode == 2) return advance_clock(rt, false, false, false, rt.runner->turn.clock);
  double t = time;
  if (std::isfinite(t) && !rt.clock.source && rt.clock.detached_at) t = std::max(t, *rt.clock.detached_at);
  return advance_clock(rt, mode == 1, true, false, t);
}

}  // namespace runner
