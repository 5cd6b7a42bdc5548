#pragma once
// The automation driver's put-off work as the turn's due-work loop sees it:
// held fetches that time out, fixture replies whose delay has passed, held
// replies and deadlines released to the reply intake, and answer-stream
// steps, each falling due at its own time.

#include <optional>

#include "runner/turn/answer_streams.h"

namespace runner {

struct HeldDriver {
  HeldWork held;
  AnswerStreams streams;
  HeldWorkHost* held_host = nullptr;
  StreamHost* stream_host = nullptr;
};

// The earliest time at which some put-off work falls due.
std::optional<double> earliest_driver_due(Runtime& rt, HeldDriver& driver);
// Runs the put-off work due at `due` (the clock has reached it).
std::optional<TurnError> run_due_driver_work(Runtime& rt, HeldDriver& driver, FiredList& fired, double due);

}  // namespace runner
