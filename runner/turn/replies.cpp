#include "runner/turn/replies.h"

#include <cmath>

#include <fmt/format.h>

namespace runner {

void note_host_time(Runtime& rt, double time) {
  if (std::isnan(time)) return;
  if (std::isnan(rt.latest_host_time) || time > rt.latest_host_time) rt.latest_host_time = time;
}

void write_turn_reply(ReplyFrames& frames, Runtime& rt, const TurnOutcome& outcome, const TurnObserver& observer) {
  if (!rt.start_on_frame) note_host_time(rt, outcome.clock);
  if (observer) observer(rt, outcome);
  std::string error = outcome.error ? turn_error_text(*outcome.error) : std::string();
  if (!outcome.stopped_at_commit && !outcome.yielded_to_host && frames.frame_to_write(rt)) {
    // The frame is written inside a budget scope: an open one is kept as it
    // is, otherwise one is opened for the writing and closed afterwards.
    bool opened = !rt.step_budget;
    if (opened) rt.step_budget = kFrameStepBudget;
    frames.write_view_frame(rt, outcome.fired, error);
    if (opened) rt.step_budget.reset();
    return;
  }
  frames.write_renew_frame(rt, outcome.fired, error, false);
}

void write_input_reply(ReplyFrames& frames, Runtime& rt, const InputOutcome& outcome, std::string_view label) {
  if (std::holds_alternative<NothingChanged>(outcome)) {
    frames.write_empty_frame(rt, {});
  } else if (const auto* e = std::get_if<TurnError>(&outcome)) {
    frames.write_empty_frame(rt, fmt::format("{}: {}", label, turn_error_text(*e)));
  } else {
    frames.write_renew_frame(rt, std::get<2>(outcome), {}, true);
  }
}

}  // namespace runner
