#include "runner/builtins/call.h"

#include <cmath>

#include "base/scope.h"
#include "num/js_number.h"
#include "plan/builtins.h"
#include "runner/builtins/list_builtins.h"
#include "runner/builtins/message_format.h"
#include "runner/builtins/numbers.h"
#include "runner/builtins/text_builtins.h"
#include "runner/builtins/text_ops.h"
#include "runner/vm/path_param.h"

namespace runner {

using plan::Value;

namespace {

constexpr std::uint8_t id_of(Builtin b) {
  return static_cast<std::uint8_t>(b);
}

bool is_router_id(std::uint8_t id) {
  return (id >= 8 && id <= 18) || id == 59 || id == 60 || id == 63;
}
bool is_geometry_id(std::uint8_t id) {
  return id == 30 || id == 31 || id == 41 || id == 42 || id == 43 || id == 58 || id == 61;
}
bool is_format_id(std::uint8_t id) {
  return id == 28 || id == 29 || id == 48 || id == 49 || id == 50 || id == 62;
}

BuiltinOutcome from_hook(std::optional<Value> v) {
  if (!v) return not_handled();
  return std::move(*v);
}

// The per-thread buffer of number texts, emptied after use and released when
// it grew beyond 4,096 bytes.
thread_local std::string number_scratch;

Value number_to_text(double d) {
  base::ScopeExit reset([] {
    number_scratch.clear();
    if (number_scratch.capacity() > 4096) std::string().swap(number_scratch);
  });
  num::push_js_number(number_scratch, d);
  return plan::text_value(number_scratch);
}

BuiltinOutcome unary_math(std::span<const Value> a, double (*f)(double)) {
  if (!a[0].is_number()) return not_handled();
  return Value::number(f(a[0].as_number()));
}

BuiltinOutcome format_time(VmContext& ctx, std::span<const Value> a) {
  if (!a[2].is_text() || !a[3].is_text()) return not_handled();
  std::optional<TimeStyle> style = time_style(a[2].as_text());
  if (!style) return not_handled();
  if (*style != TimeStyle::Iso && !a[3].as_text().empty()) {
    if (!ctx.env->builtins->format) return not_handled();
    return from_hook(ctx.env->builtins->format(id_of(Builtin::FormatTime), a));
  }
  if (!a[0].is_number() || !a[1].is_number()) return not_handled();
  return plan::text_value(format_time_of_day(a[0].as_number(), a[1].as_number(), *style));
}

BuiltinOutcome translate(VmContext& ctx, std::span<const Value> a) {
  if (!a[0].is_text() || !a[1].is_text() || !a[2].is_list()) return not_handled();
  const VmPlan& plan = *ctx.env->plan;
  if (!plan.lookup_message) return not_handled();
  std::optional<std::string_view> pattern = plan.lookup_message(a[0].as_text(), a[1].as_text());
  if (!pattern) return not_handled();
  std::vector<MessageArg> args;
  for (const Value& v : a[2].elements()) {
    args.push_back({v.is_text() ? std::optional<std::string_view>(v.as_text()) : std::nullopt});
  }
  auto text = format_message(*pattern, args);
  if (!text) {
    // The reason stays with the run, so the fault's message can name it.
    ctx.refusal_detail = std::move(text.error().reason);
    return too_long();
  }
  return plan::text_value(*text);
}

BuiltinOutcome fold_accents(VmContext& ctx, std::span<const Value> a) {
  if (!a[0].is_text() || !ctx.env->builtins->fold_accents) return not_handled();
  FoldResult r = ctx.env->builtins->fold_accents(a[0].as_text(), kTextLimit);
  if (std::holds_alternative<FoldUnchanged>(r)) return a[0];
  if (std::holds_alternative<FoldTooLong>(r)) return too_long();
  return bounded_text(std::get<std::string>(r));
}

BuiltinOutcome encode_route_segment(VmContext& ctx, std::span<const Value> a) {
  if (a[0].is_text() && route_segment_refused(a[0].as_text())) {
    if (RouterHook* router = ctx.env->builtins->router) router->warn("path", kRouteSegmentRefusal);
    return not_handled();
  }
  return text_encode_route_segment(a);
}

BuiltinOutcome parse_number(std::span<const Value> a) {
  if (!a[0].is_text()) return not_handled();
  std::optional<double> d = parse_number_text(a[0].as_text());
  return d ? plan::some_value(Value::number(*d)) : Value::none();
}

BuiltinOutcome calendar(std::span<const Value> a) {
  if (!a[0].is_text() || !a[1].is_text() || !a[2].is_text()) return not_handled();
  std::optional<CalendarUnit> unit = calendar_unit(a[2].as_text());
  if (!unit) return not_handled();
  std::optional<double> n = calendar_diff(a[0].as_text(), a[1].as_text(), *unit);
  return n ? plan::some_value(Value::number(*n)) : Value::none();
}

std::expected<Value, VmFault> from_outcome(VmContext& ctx, std::uint8_t id,
                                           std::span<const Value> args, std::uint64_t pc,
                                           BuiltinOutcome outcome) {
  if (auto* v = std::get_if<Value>(&outcome)) return std::move(*v);
  return std::unexpected(
      builtin_refusal_fault(ctx, id, args, pc, std::get<NotHandled>(outcome).too_long));
}

}  // namespace

bool builtin_id_reads_outside(std::uint8_t id) {
  switch (id) {
    case 0:
    case 1:
    case 24:
    case 28:
    case 29:
    case 50:
    case 62:
      return true;
    default:
      return is_router_id(id) || is_geometry_id(id);
  }
}

BuiltinOutcome stdlib_call(VmContext& ctx, std::uint8_t id, std::span<const Value> a) {
  const BuiltinEnv& hooks = *ctx.env->builtins;
  if (is_router_id(id)) return hooks.router ? from_hook(hooks.router->call(id, a)) : not_handled();
  if (is_geometry_id(id)) {
    return hooks.geometry ? from_hook(hooks.geometry->call(id, a)) : not_handled();
  }
  if (is_format_id(id)) return hooks.format ? from_hook(hooks.format(id, a)) : not_handled();
  switch (static_cast<Builtin>(id)) {
    case Builtin::T:
      return translate(ctx, a);
    case Builtin::Slice:
      return text_slice(a);
    case Builtin::ReplaceAll:
      return text_replace_all(a);
    case Builtin::ToLowerCase:
      return text_to_lower_case(a);
    case Builtin::ToUpperCase:
      return text_to_upper_case(a);
    case Builtin::FoldAccents:
      return fold_accents(ctx, a);
    case Builtin::PerformanceNow:
      return Value::number(hooks.clock_now);
    case Builtin::FormatTime:
      return format_time(ctx, a);
    case Builtin::Length:
      return a[0].is_list() ? list_length(a) : text_length(a);
    case Builtin::IsEmpty:
      return a[0].is_list() ? list_is_empty(a) : text_is_empty(a);
    case Builtin::EncodeUriComponent:
      return text_encode_uri_component(a);
    case Builtin::EncodeRouteSegment:
      return encode_route_segment(ctx, a);
    case Builtin::Includes:
      return text_includes(a);
    case Builtin::Trim:
      return text_trim(a);
    case Builtin::First:
      return list_first(a);
    case Builtin::At:
      return list_at(a);
    case Builtin::StartsWith:
      return text_starts_with(a);
    case Builtin::EndsWith:
      return text_ends_with(a);
    case Builtin::IndexOf:
      return text_index_of(a);
    case Builtin::ParseNumber:
      return parse_number(a);
    case Builtin::Ceil:
      return unary_math(a, [](double x) { return std::ceil(x); });
    case Builtin::Round:
      return unary_math(a, &js_round);
    case Builtin::CalendarDiff:
      return calendar(a);
    case Builtin::Sin:
      return unary_math(a, [](double x) { return std::sin(x); });
    case Builtin::Cos:
      return unary_math(a, [](double x) { return std::cos(x); });
    case Builtin::Cbrt:
      return unary_math(a, [](double x) { return std::cbrt(x); });
    case Builtin::Sqrt:
      return unary_math(a, [](double x) { return std::sqrt(x); });
    case Builtin::Exp:
      return unary_math(a, [](double x) { return std::exp(x); });
    case Builtin::Atan2:
      if (!a[0].is_number() || !a[1].is_number()) return not_handled();
      return Value::number(std::atan2(a[0].as_number(), a[1].as_number()));
    case Builtin::EscapeHtml:
      return text_escape_html(a);
    case Builtin::CssValue:
      return text_css_value(a);
    default:
      // map and filter (lists are mapped by instructions) and the list-only
      // built-ins that the fast paths already took.
      return not_handled();
  }
}

std::expected<Value, VmFault> run_builtin(VmContext& ctx, std::uint8_t id,
                                          std::span<const Value> stack, std::size_t start,
                                          std::uint64_t pc) {
  if (id >= plan::kBuiltinCount) return std::unexpected(VmFault::at(VmFaultKind::Malformed, pc));
  base::check(start <= stack.size(), "built-in arguments inside the stack");
  std::span<const Value> a = stack.subspan(start);
  auto mismatch = [&] {
    return std::unexpected(
        VmFault::at(VmFaultKind::TypeMismatch, pc, static_cast<std::uint64_t>(plan::Opcode::Call)));
  };
  ListBudget budget{ctx.counters->steps, *ctx.measures, pc};
  switch (static_cast<Builtin>(id)) {
    case Builtin::ToString:
      if (a[0].is_text()) return a[0];
      if (a[0].is_bool()) return plan::text_value(a[0].as_bool() ? "true" : "false");
      if (a[0].is_number()) return number_to_text(a[0].as_number());
      return mismatch();
    case Builtin::Floor:
      if (!a[0].is_number()) return mismatch();
      return Value::number(std::floor(a[0].as_number()));
    case Builtin::Max:
    case Builtin::Min:
      if (!a[0].is_number() || !a[1].is_number()) return mismatch();
      return Value::number(id == id_of(Builtin::Max) ? js_max(a[0].as_number(), a[1].as_number())
                                                     : js_min(a[0].as_number(), a[1].as_number()));
    case Builtin::Join:
      return list_join(a, budget);
    case Builtin::Split:
      return text_split(a, budget);
    case Builtin::SortBy:
      return list_sort_by(a, budget);
    case Builtin::Range:
      return list_range(a, budget);
    case Builtin::Concat:
      return list_concat(a, budget);
    case Builtin::Sum:
      return list_sum(a, budget);
    case Builtin::Flat:
      return list_flat(a, budget);
    case Builtin::Includes:
      if (a[0].is_list()) return list_includes(a, budget);
      break;
    case Builtin::Slice:
      if (a[0].is_list()) return list_slice(a, budget);
      break;
    case Builtin::IndexOf:
      if (a[0].is_list()) return list_index_of(a, budget);
      break;
    default:
      break;
  }
  if (id == id_of(Builtin::FormatShortcut)) {
    std::vector<Value> with_platform{
        a[0], Value::number(static_cast<double>(ctx.env->builtins->platform_code))};
    return from_outcome(ctx, id, a, pc, stdlib_call(ctx, id, with_platform));
  }
  return from_outcome(ctx, id, a, pc, stdlib_call(ctx, id, a));
}

VmFault builtin_refusal_fault(VmContext& ctx, std::uint8_t id, std::span<const Value> args,
                              std::uint64_t pc, bool too_long) {
  if (too_long) return VmFault::at(VmFaultKind::StringTooLong, pc);
  if (id == id_of(Builtin::EncodeRouteSegment) && !args.empty() && args[0].is_text()) {
    if (!ctx.env->plan->routes.empty()) {
      if (auto detail = find_path_parameter(*ctx.env->plan, ctx.code, pc)) {
        ctx.path_detail = std::move(*detail);
      }
    }
    return VmFault::at(VmFaultKind::PathParameter, pc);
  }
  return VmFault::at(VmFaultKind::TypeMismatch, pc, static_cast<std::uint64_t>(plan::Opcode::Call));
}

}  // namespace runner
