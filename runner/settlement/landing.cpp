#include "runner/settlement/landing.h"

#include <algorithm>

#include <fmt/format.h>

#include "runner/resources/resource_table.h"

namespace runner {

LandingRoute landing_route(const AskOutcome& outcome, const LandingFacts& facts) {
  if (std::holds_alternative<plan::Value>(outcome)) return LandingRoute::Value;
  if (std::holds_alternative<PendingAsk>(outcome)) return LandingRoute::Pending;
  const AskFailure& failure = std::get<AskFailure>(outcome);
  if (facts.conformance_failed && !facts.framework_source && (failure.kind == 4 || facts.retry_conformance) &&
      facts.has_member_record)
    return LandingRoute::ConformanceFailure;
  switch (failure.kind) {
    case 3:
      return facts.has_current_answer ? LandingRoute::BesideAnswer : LandingRoute::EndSettle;
    case 6:
      if (facts.live_request) return LandingRoute::EndSettle;
      [[fallthrough]];
    case 5:
      if (!facts.has_member_record) return LandingRoute::Placeholder;
      if (facts.pending_slots < 2 && !facts.wait_mark) return LandingRoute::Wait;
      return LandingRoute::LandFailure;
    default:
      return LandingRoute::EndSettle;
  }
}

void land_recorded_reads(ResourceTable& rows, std::uint32_t row, std::vector<std::string> reads, bool add) {
  rows.checkpoint_resource(row);
  std::vector<std::string>& list = rows.row_for_change(row).native_names;
  if (!add) {
    list = std::move(reads);
    return;
  }
  for (auto& name : reads)
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(std::move(name));
}

std::string ambient_clock_warning(std::string_view resource) {
  return fmt::format(
      "warning [ambient-clock] resource `{}` read the ambient clock; its answer is excluded from bake and will not "
      "auto-refresh on elapsed time (use loramTime or every(...) for reactive time)",
      resource);
}

bool note_deferred_at_bake(std::vector<std::string>& warnings, std::string_view resource, std::string_view reason) {
  std::string text = fmt::format(
      "warning [deferred-at-bake] resource `{}`: {}; keeping its placeholder until launch, where this option is "
      "refused",
      resource, reason);
  if (std::find(warnings.begin(), warnings.end(), text) != warnings.end()) return false;
  warnings.push_back(std::move(text));
  return true;
}

}  // namespace runner
