#pragma once
// The runtime's own error (`RunnerError`): every way a runtime call can fail,
// as a value. Its variants are one table (name, form, fields); construction
// checks a value against its row and the debug text is written from it. The
// variant names, field names and fixed sentences are what logs, agents and
// plan code see.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/debug_text.h"
#include "plan/error.h"
#include "runner/errors/app_mismatch.h"
#include "runner/errors/kernel_errors.h"
#include "runner/errors/source_errors.h"
#include "runner/instance/instance_error.h"
#include "runner/vm/fault.h"

namespace runner {

class RunnerError {
 public:
  // In declaration order: the order is the tag order.
  enum class Kind : std::uint8_t {
    KernelSchemaMismatch,
    AppMismatch,
    LaunchFixtures,
    LaunchPlatform,
    LaunchSubstitutes,
    ModuleSettings,
    Plan,
    NotOneRoot,
    Trap,
    Instance,
    Kernel,
    Data,
    Shape,
    HoldSource,
    CanvasDraw,
    UnknownView,
    InvalidEvent,
    InvalidValue,
    NoHandler,
    Arity,
    Cycle,
    Poisoned,
    NonFiniteClock,
    InvalidViewport,
    InvalidTime,
    InvalidPlace,
    Router,
    ClockOutOfRange,
    ClockDidNotAdvance,
    TimerFireLimit,
    QueueFull,
    TaskKey,
    TaskInterval,
    ResourceKey,
    RootRegion,
    HandlerArguments,
    SlotType,
    DeriveType,
    ArgumentType,
    NonFiniteValue,
    StringTooLong,
    Located,
    // The settle step's own failures, after the shared ones so that their
    // tags stay where they are.
    EvaluationFailed,
    DuplicateKey,
  };
  static constexpr std::size_t kKinds = static_cast<std::size_t>(Kind::DuplicateKey) + 1;

  using Payload = std::variant<std::monostate, plan::PlanLoadError, VmFault, InstanceError, KernelError,
                               SourceError, AppMismatch, std::shared_ptr<const RunnerError>>;

  // A variant whose fields are texts and whole numbers only, given in the
  // order of its fields (texts and numbers counted apart). A count that does
  // not match the variant's fields is a broken invariant.
  static RunnerError make(Kind kind, std::vector<std::string> texts = {}, std::vector<std::uint64_t> numbers = {});

  static RunnerError app_mismatch(AppMismatch mismatch);
  static RunnerError plan(plan::PlanLoadError error);
  static RunnerError trap(const VmFault& fault);
  static RunnerError instance(InstanceError error);
  static RunnerError kernel(KernelError error);
  static RunnerError data(std::string resource, SourceError error);
  static RunnerError handler_arguments(std::string action, RunnerError error);
  // "{error} in {place}".
  static RunnerError located(RunnerError error, std::string place);

  Kind kind() const { return kind_; }
  // The variant's name (`Located` for the wrapping one, whose text has none).
  static std::string_view name(Kind kind);
  const std::vector<std::string>& texts() const { return texts_; }
  const std::vector<std::uint64_t>& numbers() const { return numbers_; }
  const Payload& payload() const { return payload_; }
  // HandlerArguments and Located: the error inside.
  const RunnerError* nested() const;

 private:
  RunnerError(Kind kind, std::vector<std::string> texts, std::vector<std::uint64_t> numbers, Payload payload);

  Kind kind_ = Kind::Cycle;
  std::vector<std::string> texts_;
  std::vector<std::uint64_t> numbers_;
  Payload payload_;
};

void write_debug(base::DebugWriter& w, const RunnerError& e);
// The debug text (compact, or one field a line).
std::string runner_error_text(const RunnerError& e, bool pretty = false);

// The `Instance` variant's text.
std::string instance_error_text(const InstanceError& e);

// How a runtime error is handed on to answer paths and logs: a refused answer
// shape becomes its sentence with kind 3; a data source's refusal carries its
// own text (kind 5, with an empty detail for the refusals that name a
// reason, none for a failure value or an overrun); every other error its
// debug text with kind 5.
RequestFailure clone_failure(const RunnerError& e);

}  // namespace runner
