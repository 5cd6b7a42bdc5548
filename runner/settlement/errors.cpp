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

RunnerError evaluation_failed(std::string_view what, EvaluationFault fault,
                              std::optional<RouteParameterRefusal>& refusal) {
  std::optional<RouteParameterRefusal> taken = std::exchange(refusal, std::nullopt);
  std::string detail;
  if (fault.kind == kRouteParameterFault && taken && taken->payload == fault.payload)
    detail = fmt::format(": route {} parameter {} cannot be empty, `.` or `..`", taken->route, taken->parameter);
  return RunnerError::make(RunnerError::Kind::EvaluationFailed,
                           {fmt::format("{}{}{}", what, limit_text(fault.kind), detail)}, {fault.kind, fault.payload});
}

RunnerError source_failure_error(std::string_view resource, std::uint8_t kind, std::string_view message) {
  SourceError failed;
  failed.kind = SourceError::Kind::Failed;
  base::DebugWriter w(failed.failure, false);
  w.begin_struct("SourceFailure").field("resource").text(resource).field("kind").u64(kind);
  w.field("message").text(message).end_struct();
  return RunnerError::data(std::string(resource), std::move(failed));
}

std::optional<EvaluationFault> evaluation_fault_of(const RunnerError& e) {
  if (e.kind() != RunnerError::Kind::EvaluationFailed) return std::nullopt;
  return EvaluationFault{static_cast<std::uint8_t>(e.numbers().at(0)), e.numbers().at(1)};
}

std::string_view evaluation_message(const RunnerError& e) {
  if (e.kind() != RunnerError::Kind::EvaluationFailed) return {};
  return e.texts().at(0);
}

}  // namespace runner
