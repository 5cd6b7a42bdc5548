#include "runner/settlement/ask.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/fault.h"
#include "plan/plan.h"
#include "plan/strings.h"
#include "runner/conform/conform_cache.h"
#include "runner/declared/nonconformance.h"
#include "runner/resources/resource_table.h"
#include "runner/settlement/conformance.h"

namespace runner {

namespace {

constexpr std::string_view kDelivery = "loramDelivery";
constexpr std::string_view kActivities = "loramActivities";
constexpr std::string_view kActivitiesShape =
    "loramActivities answers {linked: bool, activities: Activity[], frequentPushesEnabled: bool, "
    "pushToStartToken: option<string>, pushToStartActivities: PushStartActivity[]}; Activity has id, kind, "
    "state (JSON string), activityState, token (option<string>), promoted (bool)";
constexpr std::string_view kNoSurfaces = "this host links no surfaces";

// Built-in sources answered by the runner's facts for the row.
constexpr std::array kFactSources{std::string_view("loramSafeAreaUnsettled"), std::string_view("loramTime"),
                                  std::string_view("loramPage"),  std::string_view("loramViewport"),
                                  std::string_view("loramMIDI"),  std::string_view("loramTransport")};

AskFailure failure(std::string_view resource, std::uint8_t kind, std::string message) {
  return AskFailure{std::string(resource), kind, std::move(message)};
}

const plan::ResourceRow& declaration_of(const plan::Plan& plan, const ResourceTable& rows, std::uint32_t row) {
  if (row < rows.size() && rows.row(row).inline_plan_row) return *rows.row(row).inline_plan_row;
  std::uint32_t declared = declaring_row(rows, row);
  if (declared >= plan.resources.size())
    base::internal_fault(fmt::format("resource declaration {} of {}", declared, plan.resources.size()));
  return plan.resources[declared];
}

std::optional<std::uint32_t> row_named(const plan::Plan& plan, std::string_view source, bool modules) {
  auto named = [&](std::uint32_t s) {
    return s < plan.sources.size() && plan::expect_plan_string(plan, plan.sources[s].name) == source;
  };
  if (modules) {
    for (std::uint32_t i = 0; i < plan.modules.size(); ++i)
      if (named(plan.modules[i].source)) return i;
  } else {
    for (std::uint32_t i = 0; i < plan.fetches.size(); ++i)
      if (named(plan.fetches[i].source)) return i;
  }
  return std::nullopt;
}

// A fixture's answer: a fault is the failure, a value is conformed.
AskOutcome fixture_outcome(const plan::Plan& plan, ConformCache& cache, std::string_view resource,
                           std::string_view source, std::uint32_t type, FixtureAnswer answer) {
  if (auto* fault = std::get_if<std::string>(&answer.answer)) return failure(resource, 3, *fault);
  plan::Value value = std::get<plan::Value>(std::move(answer.answer));
  if (cache.conform_value(plan, value, type)) return value;
  return failure(resource, 4,
                 fmt::format("answer source {}: {}", source, describe_nonconformance(plan, value, type)));
}

AskOutcome delivery(const plan::Plan& plan, Answerers& answerers, std::string_view resource,
                    const plan::ResourceRow& declared) {
  if (declared.args.count != 0) return failure(resource, 1, fmt::format("{} takes no arguments", kDelivery));
  if (declared.ty >= plan.types.size()) base::internal_fault(fmt::format("type {} of {}", declared.ty, plan.types.size()));
  const plan::TypeRow& type = plan.types[declared.ty];
  if (type.kind != plan::TypeKind::Record)
    return failure(resource, 2,
                   fmt::format("{} answers a record; this one is declared `{}`", kDelivery,
                               plan::expect_plan_string(plan, type.name)));
  std::vector<plan::Value> facts;
  for (std::uint32_t f = type.fields.first; f < type.fields.first + type.fields.count; ++f) {
    std::string_view field = plan::expect_plan_string(plan, plan.fields[f].name);
    auto fact = answerers.delivery_fact(field);
    if (!fact) return failure(resource, 2, fmt::format("{} has no field `{}`", kDelivery, field));
    facts.push_back(std::move(*fact));
  }
  return plan::record_value(std::move(facts));
}

// Built-in sources; none when the source is not one.
std::optional<AskOutcome> built_in(const plan::Plan& plan, Answerers& answerers, std::string_view resource,
                                   std::string_view source, const plan::ResourceRow& declared, std::uint32_t row,
                                   std::span<const plan::Value> arguments) {
  if (source == kDelivery) return delivery(plan, answerers, resource, declared);
  if (source == kActivities) {
    if (declared.args.count != 0) return failure(resource, 1, "loramActivities takes no arguments");
    auto answer = answerers.activities_answer(declared.ty);
    if (!answer) return failure(resource, 1, std::string(kActivitiesShape));
    return *answer;
  }
  if (std::find(kFactSources.begin(), kFactSources.end(), source) != kFactSources.end())
    return answerers.fact_answer(source, row, arguments);
  if (source == "loramSurface" || source == "loramCanvasPerformance") {
    if (!answerers.has_surface_hook()) return failure(resource, 2, std::string(kNoSurfaces));
    if (source == "loramCanvasPerformance")
      if (auto misfit = answerers.canvas_metrics_misfit(declared.ty)) return failure(resource, 2, *misfit);
    return answerers.surface(source, declared);
  }
  return std::nullopt;
}

AskOutcome ask_inside(const plan::Plan& plan, ConformCache& cache, ResourceTable& rows, Answerers& answerers,
                      std::uint32_t row, std::span<const plan::Value> arguments) {
  const plan::ResourceRow declared = declaration_of(plan, rows, row);
  std::string_view resource = plan::expect_plan_string(plan, declared.name);
  std::string_view source = plan::expect_plan_string(plan, declared.source);

  for (std::size_t i = 0; i < arguments.size(); ++i)
    if (!value_is_finite(arguments[i]))
      return failure(resource, 1, fmt::format("argument {} contains a non-finite number", i + 1));

  bool bound = answerers.is_bound_module(source);
  if (!bound) {
    if (auto native = answerers.native_source(source, arguments, declared.ty)) {
      answerers.log_query(resource, source);
      if (auto* value = std::get_if<plan::Value>(&*native)) return *value;
      return std::get<AskFailure>(*native);
    }
    if (auto fixture = answerers.fixture(source, true)) {
      answerers.set_fixture_marker(row);
      answerers.log_query(resource, source);
      answerers.drain_log_lines();
      return fixture_outcome(plan, cache, resource, source, declared.ty, std::move(*fixture));
    }
  }
  if (auto answer = built_in(plan, answerers, resource, source, declared, row, arguments)) return std::move(*answer);

  if (bound || !answerers.has_fixture_rule(source)) {
    if (auto module = row_named(plan, source, true)) return answerers.call_module(*module, source, arguments);
    answerers.log_query(resource, source);
    if (auto fetch = row_named(plan, source, false)) return answerers.fetch(*fetch, source, arguments);
    return answerers.request(row, source, arguments);
  }
  // A fixture rule that matched: in practice a fault rule.
  auto fixture = answerers.fixture(source, false);
  answerers.set_fixture_marker(row);
  answerers.log_query(resource, source);
  answerers.drain_log_lines();
  if (!fixture) return failure(resource, 3, "source failed (driver fault)");
  return fixture_outcome(plan, cache, resource, source, declared.ty, std::move(*fixture));
}

}  // namespace

bool value_is_finite(const plan::Value& value) {
  if (value.is_number()) return std::isfinite(value.as_number());
  if (value.is_option()) return value.is_none() || value_is_finite(*value.option_value());
  if (value.is_list_block())
    return std::all_of(value.elements().begin(), value.elements().end(),
                       [](const plan::Value& v) { return value_is_finite(v); });
  return true;
}

AskOutcome ask_resource(const plan::Plan& plan, ConformCache& cache, ResourceTable& rows, Answerers& answerers,
                        std::uint32_t row, std::span<const plan::Value> arguments) {
  if (row >= rows.size()) base::internal_fault(fmt::format("asked row {} of {}", row, rows.size()));
  std::uint64_t previous = answerers.enter_ask(row);
  answerers.set_fixture_marker(std::nullopt);
  rows.checkpoint_resource(row);
  rows.row_for_change(row).native_names.clear();
  AskOutcome outcome = ask_inside(plan, cache, rows, answerers, row, arguments);
  answerers.after_ask();
  answerers.leave_ask(previous);
  return outcome;
}

AskOutcome conform_answer(const plan::Plan& plan, ConformCache& cache, const ResourceTable& rows, std::uint32_t row,
                          AskOutcome outcome) {
  auto* value = std::get_if<plan::Value>(&outcome);
  if (!value) return outcome;
  auto checked = check_resource_conformance(plan, cache, rows, row, *value);
  if (checked) return outcome;
  const plan::ResourceRow& declared = declaration_of(plan, rows, row);
  std::string_view source = plan::expect_plan_string(plan, declared.source);
  std::string resource = plan::is_framework_module_name(source)
                             ? checked.error().texts().at(0)
                             : std::string(plan::expect_plan_string(plan, declared.name));
  return failure(resource, 2, checked.error().texts().at(1));
}

}  // namespace runner
