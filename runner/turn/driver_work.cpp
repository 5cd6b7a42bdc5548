#include "runner/turn/driver_work.h"

#include <compare>

namespace runner {
namespace {

void keep_smaller(std::optional<double>& best, std::optional<double> v) {
  if (v && (!best || std::strong_order(*v, *best) < 0)) best = v;
}

}  // namespace

std::optional<double> earliest_driver_due(Runtime&, HeldDriver& driver) {
  std::optional<double> best;
  for (const HeldFetch& f : driver.held.fetches)
    if (f.has_time_out) keep_smaller(best, f.due);
  if (driver.held_host) {
    keep_smaller(best, earliest_fixture_due(driver.held, *driver.held_host));
    keep_smaller(best, earliest_held_due(driver.held, *driver.held_host));
  }
  keep_smaller(best, earliest_stream_due(driver.streams));
  return best;
}

std::optional<TurnError> run_due_driver_work(Runtime& rt, HeldDriver& driver, FiredList& fired, double due) {
  if (driver.held_host) {
    auto timed_out = time_out_held_fetches(rt, driver.held, *driver.held_host, fired, due);
    if (!timed_out) return timed_out.error();
    if (auto e = release_due_fixture_replies(rt, driver.held, *driver.held_host, fired, due)) return e;
    release_due_held(driver.held, *driver.held_host, due);
  }
  if (driver.stream_host) {
    auto pumped = pump_answer_streams(rt, driver.streams, rt.runner->requests.faults, *driver.stream_host, due, fired);
    if (!pumped) return pumped.error();
  }
  return std::nullopt;
}

}  // namespace runner
