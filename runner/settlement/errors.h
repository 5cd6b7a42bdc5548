#pragma once
// The failures of a settlement and their texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

struct SettleError {
  enum class Kind : std::uint8_t {
    Cycle,
    DeriveType,        // name: the derive
    NonFiniteValue,    // name: the derive
    EvaluationFailed,  // message, evaluation
    Shape,             // name: the resource, why
    Placeholder,       // message: the row's placeholder failure
    Ask,               // message: a failure of the ask or of the landing
    ResourceKey,       // name: the resource whose element key is not a text, bool or number
    DuplicateKey,      // name: the resource; message: the key text two elements share
  };
  Kind kind = Kind::Cycle;
  std::string name;
  std::string message;  // EvaluationFailed, Placeholder, Ask; Shape's why
  std::optional<EvaluationFault> evaluation;
  std::uint8_t failure_kind = 0;  // Placeholder and Ask: the source failure's kind
  friend bool operator==(const SettleError&, const SettleError&) = default;
};

// The debug form: the variant's name, then its fields in parentheses.
std::string settle_error_text(const SettleError& e);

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
SettleError evaluation_failed(std::string_view what, EvaluationFault fault,
                              std::optional<RouteParameterRefusal>& refusal);

}  // namespace runner
