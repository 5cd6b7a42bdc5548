#pragma once
// The run mode: one value chosen on every design axis of the app, kept as
// one mixed-radix number (the first axis the most significant digit, each
// digit's radix its axis's value count). Plan code changes it with
// `setMode(axis, value)`; a replacing session starts from the carried
// choices; an axis named "contrast" follows the viewport's contrast
// preference and is never chosen by code.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plan/plan.h"
#include "plan/value.h"
#include "runner/record/lifecycle_parts.h"

namespace runner {

struct Runner;

// The plan's design axes, in table order.
std::vector<ModeAxis> mode_axes(const plan::Plan& plan);

// (axis name, value text).
struct ModePair {
  std::string axis;
  std::string value;
  friend bool operator==(const ModePair&, const ModePair&) = default;
};

// The number with the pairs applied to `current`, or nothing when the pairs
// are refused: no axes, the "contrast" axis, an unknown axis, an axis named
// twice, an unknown value, or a combination that does not fit 32 bits.
std::optional<std::uint32_t> apply_mode_choices(std::span<const ModeAxis> axes, std::uint32_t current,
                                                std::span<const ModePair> pairs);

// At creation: the carried pairs that still fit, together, then the
// contrast axis (when it is the last one) from the viewport's preference.
void seed_run_mode(RunMode& mode, std::span<const ModeAxis> axes, std::span<const ModePair> carried,
                   bool contrast_preferred);

// A built-in call the commit left pending.
struct PendingBuiltinCall {
  std::string name;
  std::vector<plan::Value> arguments;
};

// Takes every "setMode" call from `from` on out of `calls` (the others stay
// in order) and applies it; a refused one is logged and changes nothing.
// Nothing happens while `suspended` (the dispatch context's flag).
void apply_set_mode_calls(Runner& runner, RunMode& mode, std::span<const ModeAxis> axes,
                          std::vector<PendingBuiltinCall>& calls, std::size_t from, bool suspended);

// One pair per axis, in table order.
std::vector<ModePair> describe_mode(std::span<const ModeAxis> axes, std::uint32_t number);
// As describe_mode, without the "contrast" axis.
std::vector<ModePair> describe_mode_for_host(std::span<const ModeAxis> axes, std::uint32_t number);

}  // namespace runner
