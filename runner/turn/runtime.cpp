#include "runner/turn/runtime.h"

#include "runner/errors/runner_error.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "runner/turn/clock.h"

namespace runner {

bool usable_clock_value(double t) { return std::isfinite(t) && t <= kLargestClockValue; }

std::string turn_error_text(const TurnError& e) {
  switch (e.kind) {
    case TurnError::Kind::Poisoned: return "Poisoned";
    case TurnError::Kind::NonFiniteClock: return "NonFiniteClock";
    case TurnError::Kind::ClockOutOfRange: return fmt::format("ClockOutOfRange({})", e.clock);
    case TurnError::Kind::TimerFireLimit: return fmt::format("TimerFireLimit({})", e.limit);
    case TurnError::Kind::HoldSource:
    case TurnError::Kind::Work: return e.text;
  }
  return e.text;
}

namespace {
TimerOrder order_of(const OwnedTimer& t) { return {t.due, t.kind == 4, t.plan_row, t.sequence, t.id}; }
}  // namespace

void OwnedTimers::arm(OwnedTimer timer) {
  disarm(timer.id);
  TimerOrder o = order_of(timer);
  by_due_.insert(o);
  if (timer.between_frames) between_frames_.insert(o);
  if (timer.frame_timer) frame_timers_.insert(o);
  timers_[timer.id] = timer;
}

void OwnedTimers::disarm(std::uint32_t id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  TimerOrder o = order_of(it->second);
  by_due_.erase(o);
  between_frames_.erase(o);
  frame_timers_.erase(o);
  timers_.erase(it);
}

std::optional<OwnedTimer> OwnedTimers::earliest_outside_frames() const {
  // Frame timers are few; walk past them in due order.
  for (const TimerOrder& o : by_due_) {
    const OwnedTimer& t = timers_.at(o.id);
    if (!t.frame_timer) return t;
  }
  return std::nullopt;
}

std::vector<std::pair<std::uint32_t, std::uint64_t>> OwnedTimers::waiting_frame_timers() const {
  std::vector<const OwnedTimer*> waiting;
  for (const TimerOrder& o : frame_timers_) {
    const OwnedTimer& t = timers_.at(o.id);
    if (t.frame_wait) waiting.push_back(&t);
  }
  std::stable_sort(waiting.begin(), waiting.end(), [](const OwnedTimer* a, const OwnedTimer* b) {
    return std::pair(a->plan_row, a->sequence) < std::pair(b->plan_row, b->sequence);
  });
  std::vector<std::pair<std::uint32_t, std::uint64_t>> out;
  for (const OwnedTimer* t : waiting) out.emplace_back(t->id, t->handle);
  return out;
}

std::optional<OwnedTimer> OwnedTimers::earliest() const {
  if (by_due_.empty()) return std::nullopt;
  return timers_.at(by_due_.begin()->id);
}

std::optional<double> OwnedTimers::earliest_between_frames() const {
  if (between_frames_.empty()) return std::nullopt;
  return between_frames_.begin()->due;
}

std::optional<OwnedTimer> OwnedTimers::earliest_between_frames_timer() const {
  if (between_frames_.empty()) return std::nullopt;
  return timers_.at(between_frames_.begin()->id);
}

const OwnedTimer* OwnedTimers::find(std::uint32_t id) const {
  auto it = timers_.find(id);
  return it == timers_.end() ? nullptr : &it->second;
}

void OwnedTimers::clear() {
  timers_.clear();
  by_due_.clear();
  between_frames_.clear();
  frame_timers_.clear();
}

namespace {

std::unique_ptr<Runtime> around(std::unique_ptr<Runner> runner, std::shared_ptr<TurnWork> work) {
  auto rt = std::make_unique<Runtime>();
  rt->runner = std::move(runner);
  rt->work = std::move(work);
  rt->clock.outer_pass_start = rt->runner->turn.clock;
  rt->latest_host_time = rt->runner->turn.clock;
  return rt;
}

}  // namespace

std::expected<std::unique_ptr<Runtime>, std::string> launch_runtime(RunnerSetup setup,
                                                                    std::shared_ptr<TurnWork> work) {
  auto runner = create_runner(std::move(setup));
  if (!runner) return std::unexpected(runner_error_text(runner.error()));
  return around(std::move(*runner), std::move(work));
}

std::expected<std::unique_ptr<Runtime>, CreationError> create_runtime(RunnerSetup setup,
                                                                      std::shared_ptr<TurnWork> work) {
  auto runner = make_runner(std::move(setup));
  if (!runner) return std::unexpected(std::move(runner.error()));
  return around(std::move(*runner), std::move(work));
}

void boot_runtime(Runtime& rt, std::uint64_t nodes) {
  log_boot_lines(*rt.runner, false, nodes, {});
  rt.booted = true;
}

void drop_runtime(std::unique_ptr<Runtime> rt) {
  if (!rt) return;
  rt->clock.source.reset();
  rt->timers.clear();
  rt->frame_batch.reset();
  drop_runner(std::move(rt->runner));
  rt.reset();
}

}  // namespace runner
