#include "run_mode.h"

#include "base/fault.h"
#include "plan/strings.h"
#include "runner/record/runner.h"
#include "runner/turn/lookups.h"
#include "runner/vm/json_text.h"

namespace runner {
namespace {

constexpr std::string_view kContrastAxis = "contrast";

std::vector<std::size_t> decode(std::span<const ModeAxis> axes, std::uint32_t number) {
  std::vector<std::size_t> digits(axes.size(), 0);
  for (std::size_t i = axes.size(); i-- > 0;) {
    std::size_t count = axes[i].values.size();
    digits[i] = number % count;
    number = static_cast<std::uint32_t>(number / count);
  }
  return digits;
}

std::optional<std::uint32_t> encode(std::span<const ModeAxis> axes, const std::vector<std::size_t>& digits) {
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < axes.size(); ++i) {
    number = number * axes[i].values.size() + digits[i];
    if (number > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(number);
}

void store(RunMode& mode, std::uint32_t number) {
  if (number != mode.number) mode.changed = true;
  mode.number = number;
}

}  // namespace

std::vector<ModeAxis> mode_axes(const plan::Plan& plan) {
  std::vector<ModeAxis> axes;
  for (const plan::AxisRow& row : plan.axes) {
    auto name = plan::plan_string(plan.strings, row.name);
    auto values = plan::plan_string(plan.strings, row.values);
    base::check(name && values, "an axis names its texts in the plan's strings");
    ModeAxis axis{std::string(*name), {}};
    std::string_view rest = *values;
    for (;;) {
      std::size_t bar = rest.find('|');
      axis.values.emplace_back(rest.substr(0, bar));
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
    axes.push_back(std::move(axis));
  }
  return axes;
}

std::optional<std::uint32_t> apply_mode_choices(std::span<const ModeAxis> axes, std::uint32_t current,
                                                std::span<const ModePair> pairs) {
  if (axes.empty()) return std::nullopt;
  std::vector<std::size_t> digits = decode(axes, current);
  std::vector<bool> named(axes.size(), false);
  for (const ModePair& pair : pairs) {
    if (pair.axis == kContrastAxis) return std::nullopt;
    std::size_t a = 0;
    while (a < axes.size() && axes[a].name != pair.axis) ++a;
    if (a == axes.size() || named[a]) return std::nullopt;
    named[a] = true;
    const auto& values = axes[a].values;
    std::size_t v = 0;
    while (v < values.size() && values[v] != pair.value) ++v;
    if (v == values.size()) return std::nullopt;
    digits[a] = v;
  }
  return encode(axes, digits);
}

void seed_run_mode(RunMode& mode, std::span<const ModeAxis> axes, std::span<const ModePair> carried,
                   bool contrast_preferred) {
  std::vector<ModePair> kept;
  for (const ModePair& pair : carried)
    if (apply_mode_choices(axes, mode.number, std::span(&pair, 1))) kept.push_back(pair);
  if (!kept.empty())
    if (auto number = apply_mode_choices(axes, mode.number, kept)) store(mode, *number);
  if (!axes.empty() && axes.back().name == kContrastAxis)
    store(mode, contrast_preferred ? (mode.number | 1u) : (mode.number & ~1u));
}

void apply_set_mode_calls(Runner& runner, RunMode& mode, std::span<const ModeAxis> axes,
                          std::vector<PendingBuiltinCall>& calls, std::size_t from, bool suspended) {
  if (suspended) return;
  std::size_t i = from;
  while (i < calls.size()) {
    if (calls[i].name != "setMode") {
      ++i;
      continue;
    }
    PendingBuiltinCall call = std::move(calls[i]);
    calls.erase(calls.begin() + static_cast<std::ptrdiff_t>(i));
    const auto& args = call.arguments;
    std::optional<std::uint32_t> number;
    ModePair pair;
    if (args.size() == 2 && args[0].is_text() && args[1].is_text()) {
      pair = {std::string(args[0].as_text()), std::string(args[1].as_text())};
      number = apply_mode_choices(axes, mode.number, std::span(&pair, 1));
    }
    if (number) {
      mode.choices[pair.axis] = pair.value;
      if (!mode.held.contains(pair.axis)) store(mode, *number);
      continue;
    }
    std::string line = "setMode(";
    for (std::size_t a = 0; a < args.size(); ++a) {
      if (a) line += ", ";
      write_value_json(args[a], line);
    }
    line += ") refused: an axis of the app's design and one of its values";
    log_owned_line(runner, std::move(line));
  }
}

std::vector<ModePair> describe_mode(std::span<const ModeAxis> axes, std::uint32_t number) {
  std::vector<std::size_t> digits = decode(axes, number);
  std::vector<ModePair> pairs;
  for (std::size_t i = 0; i < axes.size(); ++i) pairs.push_back({axes[i].name, axes[i].values[digits[i]]});
  return pairs;
}

std::vector<ModePair> describe_mode_for_host(std::span<const ModeAxis> axes, std::uint32_t number) {
  std::vector<ModePair> pairs = describe_mode(axes, number);
  std::erase_if(pairs, [](const ModePair& p) { return p.axis == kContrastAxis; });
  return pairs;
}

}  // namespace runner
