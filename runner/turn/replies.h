#pragma once
// Replies of host-entry turns: the latest host time, how a failure is worded
// and which frame writer runs. The frame writers are the host bridge's; this
// side needs only the few operations below.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "runner/turn/runtime.h"

namespace runner {

// The host bridge's frame writers as a turn's reply uses them.
class ReplyFrames {
 public:
  virtual ~ReplyFrames() = default;
  // Whether the host view writer has a frame to write.
  virtual bool frame_to_write(Runtime& rt) = 0;
  virtual void write_view_frame(Runtime& rt, std::span<const std::pair<TurnOutput, double>> fired,
                                std::string_view error) = 0;
  virtual void write_renew_frame(Runtime& rt, std::span<const std::pair<TurnOutput, double>> fired,
                                 std::string_view error, bool renew) = 0;
  virtual void write_empty_frame(Runtime& rt, std::string_view error) = 0;
};

// The budget a frame is written under when no budget scope is open.
inline constexpr std::uint64_t kFrameStepBudget = 4096;

// Raises the latest host time; a NaN never replaces a number.
void note_host_time(Runtime& rt, double time);

using TurnObserver = std::function<void(Runtime&, const TurnOutcome&)>;

void write_turn_reply(ReplyFrames& frames, Runtime& rt, const TurnOutcome& outcome,
                      const TurnObserver& observer = {});

// What a host-input pass returns: nothing changed, an error, or its output.
struct NothingChanged {};
using InputOutcome = std::variant<NothingChanged, TurnError, std::vector<std::pair<TurnOutput, double>>>;

// Answers a host-input setter ("time", "place", "preferences", "presented",
// "page"); an error becomes "<label>: <error>".
void write_input_reply(ReplyFrames& frames, Runtime& rt, const InputOutcome& outcome, std::string_view label);

}  // namespace runner
