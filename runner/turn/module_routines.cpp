#include "runner/turn/module_routines.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/fault.h"
#include "runner/driver/answers.h"

namespace runner {
namespace {

const std::string* string_member(const JsonValue& v, std::string_view key) {
  const JsonValue* m = v.find(key);
  return m ? m->as_string() : nullptr;
}

}  // namespace

std::optional<ModuleRow> find_module_entry(std::span<const ModuleRow> rows, std::string_view call) {
  auto parsed = js_value::parse_json_text(call);
  if (!parsed || !parsed->as_object()) return std::nullopt;
  const std::string* extension = string_member(*parsed, "extension");
  const std::string* second = string_member(*parsed, "send");
  if (!second) second = string_member(*parsed, "source");
  if (!extension || !second) return std::nullopt;
  for (const ModuleRow& row : rows)
    if (row.name == *extension && row.second == *second) return row;
  return std::nullopt;
}

CallHandle open_call_handle(std::span<const ModuleRow> rows, ModuleCalls& calls, std::string_view module,
                            std::uint64_t ticket, std::string context) {
  auto row = std::find_if(rows.begin(), rows.end(), [&](const ModuleRow& r) { return r.name == module; });
  base::check(row != rows.end(), "a module's name");
  std::string text = calls.call_text(ticket);
  JsonValue args;
  if (auto parsed = js_value::parse_json_text(text); parsed && parsed->as_object())
    if (const JsonValue* a = parsed->find("args")) args = *a;
  CallHandle handle;
  handle.row = *row;
  handle.member = calls.member_of(*row, args);
  handle.call = std::move(text);
  handle.ticket = ticket;
  JsonValue settings = calls.settings(*row);
  if (const JsonValue* h = settings.find("handles"); h && h->as_object()) handle.handles = *h;
  handle.context = std::move(context);
  return handle;
}

ModuleOutcome settle_module_reply(std::span<const ModuleRow> rows, ModuleCalls& calls, std::uint64_t ticket,
                                  std::optional<JsonValue> reply) {
  if (reply) return std::move(*reply);
  if (!calls.pending_slot(ticket)) return InFlightOutcome{};
  std::optional<std::string> module = calls.take_pending_call(ticket);
  if (!module) return InFlightOutcome{};
  return open_call_handle(rows, calls, *module, ticket, calls.saved_context(ticket).value_or(std::string()));
}

std::optional<PollSetting> module_poll_setting(const JsonValue& settings) {
  const JsonValue* poll = settings.find("poll");
  if (!poll) return std::nullopt;
  if (const std::string* name = poll->as_string()) return PollSetting{*name, std::nullopt};
  if (!poll->as_object()) return std::nullopt;
  const std::string* option = string_member(*poll, "option");
  if (!option) return std::nullopt;
  std::optional<double> fallback;
  if (const JsonValue* d = poll->find("default"))
    if (const js_value::JsonNumber* n = d->as_number()) fallback = js_value::json_number_to_double(*n);
  return PollSetting{*option, fallback};
}

JsonValue let_go_answer(const JsonValue& settings) {
  for (std::string_view key : {"stopped", "cancel"})
    if (const JsonValue* v = settings.find(key); v && !v->is_null()) return *v;
  return JsonValue(js_value::JsonObject{{"error", JsonValue(std::string("AbortError"))}});
}

void let_go_module_call(Runtime& rt, std::string_view owner, const JsonValue& settings,
                        const std::function<void(const JsonValue&)>& answer) {
  JsonValue value = let_go_answer(settings);
  log_owned_line(*rt.runner, fmt::format("{}: its call was let go", owner));
  answer(value);
}

bool origin_permitted(std::span<const JsonValue> origins, std::uint32_t mask) {
  for (const JsonValue& v : origins)
    if (const std::string* s = v.as_string())
      for (std::size_t i = 0; i < kOrigins.size(); ++i)
        if (*s == kOrigins[i] && (mask & (1u << i))) return true;
  return false;
}

bool any_object_with_id(std::span<const JsonValue> values, std::string_view id) {
  return std::any_of(values.begin(), values.end(), [&](const JsonValue& v) {
    const std::string* s = v.as_object() ? string_member(v, "id") : nullptr;
    return s && *s == id;
  });
}

std::optional<std::size_t> position_of_id(std::span<const JsonValue> values, const JsonValue& id) {
  static const JsonValue kNull;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!values[i].as_object()) continue;
    const JsonValue* own = values[i].find("id");
    if (*(own ? own : &kNull) == id) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> position_of_kind(std::span<const JsonValue> values, std::string_view kind) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string* s = values[i].as_object() ? string_member(values[i], "kind") : nullptr;
    if (s && *s == kind) return i;
  }
  return std::nullopt;
}

bool all_names_are_strings(std::span<const std::string> names, const JsonValue& value) {
  if (!value.as_object()) return false;
  return std::all_of(names.begin(), names.end(), [&](const std::string& n) { return string_member(value, n); });
}

std::vector<std::pair<std::string, std::string>> describe_module_events(std::span<const ModuleEvent> events) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ModuleEvent& e : events) {
    base::check(e.origin < kOrigins.size(), "an event's origin is one of five");
    js_value::JsonObject object{{"event", JsonValue(e.event)},
                                {"args", e.args},
                                {"origin", JsonValue(std::string(kOrigins[e.origin]))}};
    out.emplace_back(e.module, compact_json(JsonValue(std::move(object))));
  }
  return out;
}

bool reads_still_hold(std::span<const std::pair<std::uint32_t, JsonValue>> reads,
                      const std::function<JsonValue(std::uint32_t)>& current,
                      std::span<const std::uint32_t> pending_writes) {
  for (const auto& [state, value] : reads) {
    if (!(current(state) == value)) return false;
    if (std::find(pending_writes.begin(), pending_writes.end(), state) != pending_writes.end()) return false;
  }
  return true;
}

std::optional<FaultRule> best_fetch_fixture(FaultTable& table, std::string_view url, std::string_view method) {
  std::lock_guard lock(table.rules->lock);
  FaultRule* best = best_fault_rule(table.rules->rules, RuleFamily::Fetch, url, method, true);
  if (!best || !best->response) return std::nullopt;
  return *best;
}

std::optional<std::size_t> next_pending_slot(std::span<const ChainSlot> chain, std::size_t& cursor, bool answered_too) {
  while (cursor < chain.size()) {
    std::size_t i = cursor++;
    base::check(chain[i].live, "live pending slot");
    if (chain[i].carries_request && (answered_too || !chain[i].answered)) return i;
  }
  return std::nullopt;
}

bool next_open_row(std::span<const std::uint8_t> kinds, std::size_t& cursor, std::size_t bound) {
  while (cursor < kinds.size()) {
    std::size_t i = cursor++;
    if (kinds[i] == 'O') return i < bound;
  }
  return false;
}

}  // namespace runner
