#pragma once
// How a settlement's failures are made: the evaluation limit texts, the
// `EvaluationFailed` message and a source's failure named after its resource.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runner/errors/runner_error.h"

namespace runner {

// An evaluation's failure as the evaluator reports it: a kind byte and a
// payload word.
struct EvaluationFault {
  std::uint8_t kind = 0;
  std::uint64_t payload = 0;
  friend bool operator==(const EvaluationFault&, const EvaluationFault&) = default;
};

// The evaluation fault kind that means "read something with no value yet".
inline constexpr std::uint8_t kPendingFault = 14;
// The evaluation fault kind of a refused route path parameter.
inline constexpr std::uint8_t kRouteParameterFault = 3;

// The settle step fails with the runtime's own error (`RunnerError`). Its
// cases:
// `Cycle`; `DeriveType` and `NonFiniteValue` for a derive's value;
// `EvaluationFailed` (message, the fault's kind and payload); `Shape` for an
// answer outside its resource's type; `Plan` for a build-time answer that
// does not decode; `ResourceKey` and `DuplicateKey` for keyed lists; and a
// source's failure named after its resource as `Data` with a `Failed`
// source error.

// A source's failure (its resource, kind and message) as the error that ends
// a settlement: `Data { resource, error: Failed(SourceFailure { .. }) }`.
RunnerError source_failure_error(std::string_view resource, std::uint8_t kind, std::string_view message);

// The evaluation fault an `EvaluationFailed` carries; none for other errors.
std::optional<EvaluationFault> evaluation_fault_of(const RunnerError& e);

// The message of an `EvaluationFailed` error, or empty.
std::string_view evaluation_message(const RunnerError& e);

// The text a limit fault adds after what failed; empty for other kinds.
std::string_view limit_text(std::uint8_t kind);

// A refused route path parameter, as the evaluator last recorded it.
struct RouteParameterRefusal {
  std::string route;
  std::string parameter;
  std::uint64_t payload = 0;
};

// `EvaluationFailed` for what failed ("derive d", "resource r gate",
// "resource r argument 2"): that, the fault's limit text, then, for a
// refused route parameter whose payload is the fault's, the refusal. The
// refusal is taken (left empty) whatever the fault.
RunnerError evaluation_failed(std::string_view what, EvaluationFault fault,
                              std::optional<RouteParameterRefusal>& refusal);

}  // namespace runner
