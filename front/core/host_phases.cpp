#include "front/core/host_phases.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "platform/dispatch/main_queue.h"

namespace front::core {

HostPhases& HostPhases::shared() {
  static HostPhases* p = new HostPhases(
      [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      },
      [] { return platform::dispatch::is_main_thread(); });
  return *p;
}

HostPhases::HostPhases(std::function<double()> clock, std::function<bool()> on_main)
    : clock_(std::move(clock)), on_main_(std::move(on_main)), since_(std::numeric_limits<double>::infinity()) {}

void HostPhases::count(Operation op, std::int64_t amount) {
  if (!active() || !on_main_()) return;
  counts_[static_cast<std::size_t>(op)] += amount;
}

bool HostPhases::begin(Phase phase) {
  if (!active() || !on_main_()) return false;
  double now = clock_();
  if (!open_.empty()) record(open_.back().first, open_.back().second, now);
  open_.emplace_back(phase, now);
  return true;
}

void HostPhases::end(bool began) {
  if (!began || open_.empty()) return;
  auto [phase, from] = open_.back();
  open_.pop_back();
  double now = clock_();
  record(phase, from, now);
  if (!open_.empty()) open_.back().second = now;
}

void HostPhases::record(Phase phase, double start, double end) {
  if (!(start < end)) return;
  total_ += end - start;
  if (!sampling_) return;
  if (ring_.size() < kRingSize) {
    ring_.push_back({phase, start, end});
    return;
  }
  since_ = std::max(since_, ring_[next_].end);
  ring_[next_] = {phase, start, end};
  next_ = (next_ + 1) % kRingSize;
}

void HostPhases::start_counting() {
  if (!count_since_) count_since_ = clock_();
  ++interval_;
}

void HostPhases::set_sampling(bool on) {
  if (sampling_) {
    sampling_ = on;
  } else if (on) {
    since_ = clock_();
    sampling_ = true;
    if (holds_ <= 0) start_counting();
  }
}

void HostPhases::hold(bool on) {
  bool was = active();
  holds_ = std::max<std::int64_t>(0, holds_ + (on ? 1 : -1));
  if (active() && !was) start_counting();
}

std::optional<ValueMap> HostPhases::report(double from, double to) const {
  if (!sampling_ || !(from < to)) return std::nullopt;
  std::array<double, 8> ms{};
  std::array<std::int64_t, 8> segments{};
  for (const auto& s : ring_) {
    if (from < s.end && s.start <= to) {
      auto i = static_cast<std::size_t>(s.phase);
      ms[i] += (std::min(to, s.end) - std::max(from, s.start)) * 1000;
      segments[i] += 1;
    }
  }
  auto round2 = [](double v) { return std::round(v * 100) / 100; };
  ValueList phases;
  double attributed = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    if (segments[i] == 0) continue;
    attributed += ms[i];
    phases.emplace_back(ValueMap{{"phase", BatchValue(kPhaseNames[i])},
                                 {"ms", BatchValue(round2(ms[i]))},
                                 {"segments", BatchValue(segments[i])}});
  }
  ValueMap out{{"phases", BatchValue(std::move(phases))},
               {"unattributed", BatchValue(round2(std::max(0.0, (to - from) * 1000 - attributed)))}};
  if (from < since_) out.set("coverage", BatchValue("partial"));
  return out;
}

}  // namespace front::core
