#pragma once
// Asking a resource from its source: the source the plan declares for the
// member's row, its arguments checked, and the outcome of the first
// answerer that claims the source (the host's native hook, the automation
// driver's fixtures, a built-in source, a module call, a fetch or a
// request), then the answer checked against the resource's declared type.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "plan/tables.h"
#include "plan/value.h"
#include "runner/settlement/errors.h"

namespace plan {
struct Plan;
}

namespace runner {

class ConformCache;
class ResourceTable;

// A source's failure, naming the resource: kind 1 an argument failure, 2 a
// shape failure, 4 an answer that does not conform; other kinds come from
// the answerers unchanged.
struct AskFailure {
  std::string resource;
  std::uint8_t kind = 0;
  std::string message;
  friend bool operator==(const AskFailure&, const AskFailure&) = default;
};

// A request sent whose answer arrives later.
struct PendingAsk {
  std::uint64_t ticket = 0;
  friend bool operator==(const PendingAsk&, const PendingAsk&) = default;
};

using AskOutcome = std::variant<plan::Value, AskFailure, PendingAsk>;

// An answer of the driver's fixtures: a value, or a fault's message.
struct FixtureAnswer {
  std::variant<plan::Value, std::string> answer;
};

// The answerers outside settlement, and the runner state an ask touches.
class Answerers {
 public:
  virtual ~Answerers() = default;
  // The current-ask context: set to the row's provenance, the previous one
  // handed back to be put back.
  virtual std::uint64_t enter_ask(std::uint32_t row) = 0;
  virtual void leave_ask(std::uint64_t previous) = 0;
  virtual void set_fixture_marker(std::optional<std::uint32_t> row) = 0;
  virtual bool is_bound_module(std::string_view source) = 0;
  // The host's native source hook; none when absent or not handled.
  virtual std::optional<std::variant<plan::Value, AskFailure>> native_source(std::string_view source,
                                                                             std::span<const plan::Value> arguments,
                                                                             std::uint32_t type) = 0;
  // The driver's fixtures for the source: answer rules only, or any rule.
  virtual std::optional<FixtureAnswer> fixture(std::string_view source, bool answers_only) = 0;
  virtual bool has_fixture_rule(std::string_view source) = 0;
  virtual void log_query(std::string_view resource, std::string_view source) = 0;
  virtual void drain_log_lines() = 0;
  virtual std::optional<plan::Value> delivery_fact(std::string_view field) = 0;
  virtual std::optional<plan::Value> activities_answer(std::uint32_t type) = 0;
  // Facts answered for the row: time, page, viewport, MIDI, transport and
  // the unsettled safe area, by source name.
  virtual AskOutcome fact_answer(std::string_view source, std::uint32_t row, std::span<const plan::Value> arguments) = 0;
  virtual bool has_surface_hook() = 0;
  // Whether the type fits the canvas metrics; the checker's message if not.
  virtual std::optional<std::string> canvas_metrics_misfit(std::uint32_t type) = 0;
  virtual AskOutcome surface(std::string_view source, const plan::ResourceRow& declaration) = 0;
  virtual AskOutcome call_module(std::uint32_t module, std::string_view source,
                                 std::span<const plan::Value> arguments) = 0;
  virtual AskOutcome fetch(std::uint32_t fetch, std::string_view source, std::span<const plan::Value> arguments) = 0;
  virtual AskOutcome request(std::uint32_t row, std::string_view source, std::span<const plan::Value> arguments) = 0;
  virtual void after_ask() = 0;  // the in-flight sweep, when due
};

// Whether a value holds no NaN or infinity (through options, lists and
// records).
bool value_is_finite(const plan::Value& value);

// Asks row `row` with its arguments.
AskOutcome ask_resource(const plan::Plan& plan, ConformCache& cache, ResourceTable& rows, Answerers& answerers,
                        std::uint32_t row, std::span<const plan::Value> arguments);

// Checks a value outcome against the resource's declared type; a failure
// of a source that is not the framework's own is re-labelled with the
// resource's name.
AskOutcome conform_answer(const plan::Plan& plan, ConformCache& cache, const ResourceTable& rows, std::uint32_t row,
                          AskOutcome outcome);

}  // namespace runner
