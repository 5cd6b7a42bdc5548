#include "runner/turn/clock.h"

#include <cmath>

#include "runner/turn/turn.h"

namespace runner {

namespace {

// Takes the source's time into the clock (upward only) and publishes it.
void take_source_time(Runtime& rt) {
  double now = rt.clock.source->now();
  double& clock = rt.runner->turn.clock;
  if (usable_clock_value(now)) clock = std::isnan(clock) ? now : std::max(clock, now);
  publish_clock(rt.cells, true, clock);
}

// Takes the first fired waiter out of the outbox, keeping the others' order,
// and rewrites the fired flag under the lock.
std::optional<std::string> take_fired_waiter(Runtime& rt) {
  OutboxCell& cell = *rt.cells.outbox;
  std::lock_guard lock(cell.mutex);
  auto& entries = cell.outbox.entries;
  std::optional<std::string> key;
  bool more = false;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->kind != 3) continue;
    if (!key) {
      key = std::move(it->name);
      it = entries.erase(it);
      if (it == entries.end()) break;
      if (it->kind == 3) more = true;
      continue;
    }
    more = true;
  }
  cell.holds_kind3.store(more, std::memory_order_release);
  return key;
}

bool between_frames_due(const Runtime& rt, double time) {
  auto due = rt.timers.earliest_between_frames();
  return due && *due <= time;
}

}  // namespace

void read_host_clock(Runtime& rt) {
  ++rt.clock.passes;
  if (rt.clock.source) take_source_time(rt);
  if (rt.clock.marking_turns) rt.clock.turn_mark = rt.runner->turn.clock;
  if (!rt.clock.pass_open) rt.clock.outer_pass_start = rt.runner->turn.clock;
}

void sync_clock_from_source(Runtime& rt) {
  if (rt.clock.source) take_source_time(rt);
}

void set_clock_source(Runtime& rt, std::shared_ptr<HostClockSource> source) {
  if (source) {
    rt.clock.detached_at.reset();
  } else if (rt.clock.source) {
    take_source_time(rt);
    rt.clock.detached_at = rt.runner->turn.clock;
  }
  rt.clock.source = std::move(source);
  publish_clock(rt.cells, false, rt.runner->turn.clock);
}

TurnOutcome advance_clock(Runtime& rt, bool until_request, bool frame, bool inner, double time) {
  Runner& r = *rt.runner;
  rt.clock.held_input_marker = 0;
  TurnOutcome drained;
  bool stopped = false;
  bool yielded = false;
  bool usable = usable_clock_value(time) && (time >= r.turn.clock || rt.clock.source);
  if (!r.turn.poisoned && usable && rt.cells.outbox->holds_kind3.load(std::memory_order_acquire)) {
    std::uint64_t mark = rt.work->yield_mark(rt);
    while (auto key = take_fired_waiter(rt)) {
      std::uint64_t epoch = r.turn.epoch;
      TurnResult result = rt.work->deliver_clock_waiter(rt, *key);
      if (!result) {
        drained.error = std::move(result.error());
        drained.clock = r.turn.clock;
        return drained;
      }
      if (*result) drained.fired.emplace_back(std::move(**result), r.turn.clock);
      if (until_request && r.turn.epoch != epoch) {
        stopped = true;
        break;
      }
      if (rt.work->yields_to_host(rt, mark)) {
        yielded = true;
        break;
      }
    }
    if (inner || !drained.fired.empty()) {
      if (between_frames_due(rt, time) || yielded || stopped) {
        drained.clock = r.turn.clock;
        drained.stopped_at_commit = stopped;
        drained.yielded_to_host = yielded || between_frames_due(rt, time);
        return drained;
      }
    }
  }
  bool saved = rt.in_turn;
  rt.in_turn = true;
  TurnOutcome rest = run_turn(rt, until_request, frame, true, !drained.fired.empty(), time);
  rt.in_turn = saved;
  for (auto& f : rest.fired) drained.fired.push_back(std::move(f));
  drained.error = std::move(rest.error);
  drained.clock = rest.clock;
  drained.stopped_at_commit = rest.stopped_at_commit;
  drained.yielded_to_host = rest.yielded_to_host;
  return drained;
}

}  // namespace runner
