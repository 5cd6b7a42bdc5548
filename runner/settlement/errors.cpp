#include "runner/settlement/errors.h"

#include <array>
#include <utility>

#include <fmt/format.h>

namespace runner {

namespace {

struct LimitText {
  std::uint8_t kind;
  std::string_view text;
};

constexpr std::array kLimitTexts{
    LimitText{13, ": past the 64 MiB a string may hold"},
    LimitText{15, ": past the 16,777,216 nodes or 64 MiB a value may hold"},
    LimitText{16, ": past 64 levels"},
    LimitText{17, ": past the 65,536 list steps one evaluation may take"},
    LimitText{18, ": past the 65,536 derive calls one evaluation may take"},
    LimitText{19, ": past 64 derive call levels"},
};

}  // namespace

std::string_view limit_text(std::uint8_t kind) {
  for (const auto& l : kLimitTexts)
    if (l.kind == kind) return l.text;
  return {};
}

SettleError evaluation_failed(std::string_view what, EvaluationFault fault,
                              std::optional<RouteParameterRefusal>& refusal) {
  std::optional<RouteParameterRefusal> taken = std::exchange(refusal, std::nullopt);
  std::string detail;
  if (fault.kind == kRouteParameterFault && taken && taken->payload == fault.payload)
    detail = fmt::format(": route {} parameter {} cannot be empty, `.` or `..`", taken->route, taken->parameter);
  SettleError e;
  e.kind = SettleError::Kind::EvaluationFailed;
  e.message = fmt::format("{}{}{}", what, limit_text(fault.kind), detail);
  e.evaluation = fault;
  return e;
}

std::string settle_error_text(const SettleError& e) {
  switch (e.kind) {
    case SettleError::Kind::Cycle: return "Cycle";
    case SettleError::Kind::DeriveType: return fmt::format("DeriveType(derive: {:?})", e.name);
    case SettleError::Kind::NonFiniteValue: return fmt::format("NonFiniteValue(name: {:?})", e.name);
    case SettleError::Kind::EvaluationFailed: {
      EvaluationFault f = e.evaluation.value_or(EvaluationFault{});
      return fmt::format("EvaluationFailed(message: {:?}, kind: {}, payload: {})", e.message, f.kind, f.payload);
    }
    case SettleError::Kind::Shape: return fmt::format("Shape(resource: {:?}, why: {:?})", e.name, e.message);
    case SettleError::Kind::ResourceKey: return fmt::format("ResourceKey(resource: {:?})", e.name);
    case SettleError::Kind::DuplicateKey:
      return fmt::format("DuplicateKey(resource: {:?}, key: {:?})", e.name, e.message);
    case SettleError::Kind::Placeholder:
    case SettleError::Kind::Ask:
      return fmt::format("Resource(resource: {:?}, kind: {}, message: {:?})", e.name, e.failure_kind, e.message);
  }
  return e.message;
}

}  // namespace runner
