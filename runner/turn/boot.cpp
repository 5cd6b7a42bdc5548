#include "runner/turn/boot.h"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "runner/text_checks/strict_json.h"

namespace runner {

namespace {

struct BootErrorRow {
  BootError::Kind kind;
  std::string_view name;
  bool carries_text;
};
constexpr std::array<BootErrorRow, 7> kBootErrors{{
    {BootError::Kind::Plan, "Plan", true},
    {BootError::Kind::Runner, "Runner", true},
    {BootError::Kind::Layout, "Layout", true},
    {BootError::Kind::Delivery, "Delivery", true},
    {BootError::Kind::Unlinked, "Unlinked", true},
    {BootError::Kind::Unsupported, "Unsupported", true},
    {BootError::Kind::RuntimeIdExhausted, "RuntimeIdExhausted", false},
}};

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string_view trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

std::string creation_text(const CreationError& e) {
  static constexpr std::array<std::string_view, 7> kNames{"InvalidViewport",  "NonFiniteClock", "ClockOutOfRange",
                                                          "KernelSchemaMismatch", "AppMismatch", "AgentPlatform",
                                                          "FaultText"};
  std::string_view name = kNames[static_cast<std::size_t>(e.kind)];
  return e.message.empty() ? std::string(name) : fmt::format("{}: {}", name, e.message);
}

}  // namespace

std::string boot_error_text(const BootError& e) {
  for (const auto& row : kBootErrors)
    if (row.kind == e.kind) return row.carries_text ? fmt::format("{}({})", row.name, quoted(e.text)) : std::string(row.name);
  return "Runner";
}

std::optional<std::string_view> manifest_member(std::string_view object, std::string_view name) {
  std::size_t pos = 0;
  auto skip_ws = [&] {
    while (pos < object.size() && (object[pos] == ' ' || object[pos] == '\t' || object[pos] == '\n' || object[pos] == '\r'))
      ++pos;
  };
  skip_ws();
  if (pos >= object.size() || object[pos] != '{') return std::nullopt;
  ++pos;
  skip_ws();
  if (pos < object.size() && object[pos] == '}') return std::nullopt;
  while (pos < object.size()) {
    skip_ws();
    auto key = decode_json_string(object, pos);
    if (!key) return std::nullopt;
    skip_ws();
    if (pos >= object.size() || object[pos] != ':') return std::nullopt;
    ++pos;
    std::size_t start = pos;
    if (!skip_json_value(object, pos)) return std::nullopt;
    if (*key == name) return trim(object.substr(start, pos - start));
    skip_ws();
    if (pos < object.size() && object[pos] == ',') {
      ++pos;
      continue;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

bool is_compatibility_artifact(std::string_view manifest) {
  auto embedded = manifest_member(manifest, "embedded");
  if (!embedded) return false;
  auto analysis = manifest_member(*embedded, "analysis");
  return analysis && *analysis == "true";
}

std::optional<BootError> check_store_level(std::string_view manifest, bool adapter_linked) {
  char level = 'A';
  if (auto inputs = manifest_member(manifest, "inputs"))
    if (auto store = manifest_member(*inputs, "store"))
      if (auto l = manifest_member(*store, "L")) {
        std::size_t pos = 0;
        if (auto text = decode_json_string(*l, pos); text && !text->empty()) level = text->front();
      }
  if ((level == '0') == !adapter_linked) return std::nullopt;
  return BootError::of(BootError::Kind::Delivery, std::string(kStoreLevelText));
}

std::optional<FixedTime> accept_fixed_time(double ms, double offset_minutes) {
  if (!std::isfinite(ms) || ms < 0 || std::trunc(ms) != ms) return std::nullopt;
  if (!std::isfinite(offset_minutes) || std::fabs(offset_minutes) > 1080) return std::nullopt;
  return FixedTime{ms == 0 ? 0.0 : ms, offset_minutes};
}

bool valid_clock_reading(double ms) { return ms >= 0 && ms <= kLargestClockValue; }

std::string launch_route(const std::optional<std::string>& primary, const std::optional<std::string>& fallback) {
  if (primary) return *primary;
  if (fallback) return *fallback;
  return "/";
}

double display_scale(std::optional<double> host_scale) { return host_scale.value_or(2.0); }

std::expected<std::uint64_t, BootError> take_runtime_number(std::atomic<std::uint64_t>& counter) {
  std::uint64_t n = counter.load(std::memory_order_relaxed);
  do {
    if (n == UINT64_MAX) return std::unexpected(BootError::of(BootError::Kind::RuntimeIdExhausted));
  } while (!counter.compare_exchange_weak(n, n + 1, std::memory_order_relaxed));
  return n;
}

std::atomic<std::uint64_t>& process_runtime_counter() {
  static std::atomic<std::uint64_t> counter{1};
  return counter;
}

namespace {

// Builds the runtime the inputs describe, carrying the session of the
// slot's current runtime; the slot is not changed.
std::expected<std::unique_ptr<Runtime>, std::string> build_runtime(HostSlot& slot, BootInputs& inputs,
                                                                   BootFacts& facts) {
  auto fail = [](const BootError& e) { return std::unexpected("boot: " + boot_error_text(e)); };
  auto data = take_launch_data(slot.launch_hooks, inputs.grants, inputs.setup.host_app, true, 0);
  if (!data) return std::unexpected("boot: " + data.error());
  if (slot.fixed_ms && slot.fixed_offset) facts.fixed = accept_fixed_time(*slot.fixed_ms, *slot.fixed_offset);
  facts.route = launch_route(slot.route_primary, slot.route_fallback);
  if (auto e = check_store_level(inputs.manifest, slot.adapter_linked)) return fail(*e);
  // The replaced runtime's session carries over.
  if (slot.current) {
    const TurnPart& old = slot.current->runner->turn;
    inputs.setup.carried = CarriedSession{old.session_generation, old.epoch, old.clock, false};
  }
  if (facts.fixed && !inputs.setup.carried) inputs.setup.clock_override = facts.fixed->ms;
  bool carried = inputs.setup.carried.has_value();
  std::string app = inputs.setup.host_app;
  // The driver's rules the replaced runtime shares are copied, to be put
  // back into the new one, but only into a start marked for automation.
  std::optional<std::vector<FaultRule>> rules;
  if (slot.current && inputs.setup.automation.automation) {
    FaultRules& shared = *slot.current->runner->requests.faults.rules;
    std::lock_guard lock(shared.lock);
    rules = shared.rules;
  }
  auto made = create_runtime(std::move(inputs.setup), std::move(inputs.work));
  if (!made) return fail(BootError::of(BootError::Kind::Runner, creation_text(made.error())));
  auto number = take_runtime_number(inputs.counter ? *inputs.counter : process_runtime_counter());
  if (!number) {
    drop_runtime(std::move(*made));
    return fail(number.error());
  }
  Runtime& rt = **made;
  auto refuse = [&](std::string text) {
    drop_runtime(std::move(*made));
    return fail(BootError::of(BootError::Kind::Runner, std::move(text)));
  };
  if (inputs.launch_host) {
    std::optional<LaunchCarry> carry;
    if (slot.current) carry = LaunchCarry{slot.current->router_slot_name};
    if (auto r = router_launch(*rt.runner, inputs.launch_slots, *inputs.launch_host, carry, facts.route); !r)
      return refuse(turn_error_text(r.error()));
    if (auto router = inputs.launch_host->router_slot(); router && *router < inputs.launch_slots.names.size())
      rt.router_slot_name = inputs.launch_slots.names[*router];
  }
  if (inputs.activities_linked && inputs.ask_again)
    if (auto r = mark_activities_linked(rt.activities, inputs.activity_rows, inputs.ask_again); !r)
      return refuse(turn_error_text(r.error()));
  if (inputs.node_rows)
    for (std::size_t i = 0;; ++i) {
      auto row = node_row_at(*inputs.node_rows, i);
      if (!row) break;
      if (row->kind == 13) {
        rt.has_kind13_row = true;
        break;
      }
    }
  if (inputs.preload && inputs.preload_requests)
    if (auto e = deliver_preloaded_answers(*inputs.preload, *inputs.preload_requests, inputs.preload_key))
      return refuse(*e);
  rt.axes = std::move(inputs.axes);
  std::vector<ModePair> carried_modes;
  if (slot.current) carried_modes = describe_mode(slot.current->axes, slot.current->mode.number);
  seed_run_mode(rt.mode, rt.axes, carried_modes, inputs.contrast_preferred);
  rt.number = *number;
  if (rules) {
    FaultRules& own = *rt.runner->requests.faults.rules;
    std::lock_guard lock(own.lock);
    own.rules = std::move(*rules);
  }
  rt.launch_data = std::move(*data);
  rt.app = std::move(app);
  log_owned_line(*rt.runner, boot_line(carried, inputs.nodes, rt.runner->turn.epoch));
  rt.booted = true;
  return std::move(*made);
}

}  // namespace

std::expected<BootFacts, std::string> boot_into(HostSlot& slot, BootInputs inputs) {
  if (is_compatibility_artifact(inputs.manifest)) {
    slot.prepared.reset();
    return std::unexpected(std::string(kCompatibilityArtifactText));
  }
  BootFacts facts;
  auto made = build_runtime(slot, inputs, facts);
  if (!made) return std::unexpected(made.error());
  facts.reply = first_reply(**made, inputs);
  std::vector<std::string> closing;
  if (slot.current && slot.closing_ops) closing = slot.closing_ops(*slot.current);
  install_runtime(slot, std::move(*made));
  facts.reply = join_reply_ops(facts.reply, closing);
  return facts;
}

std::string first_reply(Runtime& rt, const BootInputs& inputs) {
  if (inputs.first_frame) return inputs.first_frame(rt);
  std::vector<std::string> ops;
  emit_language_op(rt.language, inputs.effective_locale, inputs.plan_language, inputs.locales, ops);
  if (inputs.device_link) {
    DeviceOpsState state{rt.activity_demand};
    write_device_ops(ops, state, *inputs.device_link, inputs.device_facts, true);
    rt.activity_demand = state.activity_demand;
  }
  return join_reply_ops(kEmptyOpsReply, ops);
}

std::string join_reply_ops(std::string_view reply, const std::vector<std::string>& ops) {
  constexpr std::string_view kOpen = R"({"ops":[)";
  if (ops.empty() || !reply.starts_with(kOpen)) return std::string(reply);
  std::string out(kOpen);
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (i) out += ',';
    out += ops[i];
  }
  std::string_view rest = reply.substr(kOpen.size());
  if (!rest.starts_with(']')) out += ',';
  out += rest;
  return out;
}

void install_runtime(HostSlot& slot, std::unique_ptr<Runtime> runtime) {
  if (const auto& refusal = runtime->launch_data.store_refusal)
    log_owned_line(*runtime->runner, *refusal + "; every request is refused");
  connect_launch_store(slot.launch_hooks, slot.launch_store, runtime->launch, runtime->launch_data,
                       runtime->app);
  // Bindings the replaced runner holds go before the text reaches the new one.
  if (slot.current && slot.preferences.text && first_line_bindings(*slot.preferences.text)) {
    if (PreferenceHooks* old = slot.preference_hooks ? slot.preference_hooks(*slot.current) : nullptr)
      old->clear_bindings();
    if (slot.preferences.listener) slot.preferences.listener->push_back("{}");
  }
  std::unique_ptr<Runtime> replaced = std::move(slot.current);
  slot.number = runtime->number;
  slot.current = std::move(runtime);
  slot.route_primary.reset();
  slot.route_fallback.reset();
  drop_runtime(std::move(replaced));
  apply_host_preferences(slot.preferences,
                         slot.preference_hooks ? slot.preference_hooks(*slot.current) : nullptr);
}

std::expected<BootFacts, std::string> build_prepared(HostSlot& slot, BootInputs inputs, std::uint8_t mode,
                                                     std::optional<std::string> snapshot) {
  if (slot.launch_hooks.store_getter)
    if (auto object = slot.launch_hooks.store_getter()) object->discard_preparation();
  slot.prepared.reset();
  if (is_compatibility_artifact(inputs.manifest)) return std::unexpected(std::string(kCompatibilityArtifactText));
  BootFacts facts;
  if (!snapshot && slot.current && slot.snapshot_of) snapshot = slot.snapshot_of(*slot.current);
  auto made = build_runtime(slot, inputs, facts);
  if (!made) return std::unexpected(made.error());
  PreparedRuntime prepared;
  prepared.first_reply = first_reply(**made, inputs);
  prepared.runtime = std::move(*made);
  prepared.snapshot = std::move(snapshot);
  prepared.mode = mode;
  slot.prepared = std::move(prepared);
  return facts;
}

}  // namespace runner
