#include "runner/turn/overrun.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/fault.h"

namespace runner {

TurnResult ask_again_after_overrun(Runtime& rt, OverrunHost& host, AdmissionWork& work, AdmissionState& state,
                                   std::uint64_t key, double due) {
  Runner& r = *rt.runner;
  if (rt.clock.source) rt.clock.turn_mark = due;
  auto slot = host.slot(key);
  if (!slot) base::internal_fault("a wait due");
  if (slot->owned) base::internal_fault("internal error: entered unreachable code: only a resource waits to be asked again");
  const std::uint32_t res = slot->resource;
  const std::uint64_t n = slot->ask_count;
  std::vector<std::uint32_t> touched_on_ask;
  if (slot->touch_on_ask) touched_on_ask.push_back(res);

  host.enter_provenance(key);
  host.set_asked_again_context(std::pair{res, n + 1});
  TurnResult result = admit_requests(rt, work, state, "a turn over its budget, asked again", {res});
  host.set_asked_again_context(std::nullopt);
  host.sweep_in_flight();
  host.leave_provenance();
  touched_on_ask.clear();
  bool rolled_back = host.take_rolled_back_mark();

  std::optional<std::string> refusal;
  if (!result) {
    if (auto text = host.refusal_text(result.error()); text && host.key_refused(key)) refusal = std::move(*text);
  } else if (host.resource_refused(res)) {
    if (host.key_refused(key))
      refusal = "its commit was refused";
    else
      host.stop_waiting(key);
  }
  if (refusal) {
    const std::uint64_t w = n + 1;
    if (w > 1 || rolled_back) {
      host.enter_provenance(key);
      result = host.settle_failed_request(
          res, fmt::format("asked again after a turn over its budget, its commit was refused: {}", *refusal));
      host.sweep_in_flight();
      host.leave_provenance();
      if (!result) base::internal_fault("release_failed commits");
    } else {
      const double delay = kOverrunRetryDelays[w];
      double base_time = r.turn.clock;
      if (rt.clock.source) {
        double now = rt.clock.source->now();
        if (usable_clock_value(now) && now > base_time) base_time = now;
      }
      host.wait_again(key, w, base_time + delay);
      if (std::find(state.touched.begin(), state.touched.end(), res) == state.touched.end() && work.is_member_row(res))
        state.touched.push_back(res);
      log_owned_line(r, fmt::format("resource {}: asked again, its commit was refused: {}; asked again in {} ms ({} of {})",
                                    host.resource_name(res), *refusal, delay, w + 1, 2));
    }
  }
  rt.clock.turn_mark.reset();
  return result;
}

}  // namespace runner
