#include "runner/turn/boot.h"

#include <openssl/rand.h>

#include <array>
#include <cmath>
#include <memory>
#include <type_traits>

#include <fmt/format.h>

#include "base/siphash.h"
#include "runner/text_checks/strict_json.h"
#include "runner/turn/creation_steps.h"

namespace runner {

namespace {

enum class Carries : std::uint8_t { Nothing, Text, Record };
struct BootErrorRow {
  BootError::Kind kind;
  std::string_view name;
  Carries carries;
};
constexpr std::array<BootErrorRow, 7> kBootErrors{{
    {BootError::Kind::Plan, "Plan", Carries::Record},
    {BootError::Kind::Runner, "Runner", Carries::Text},
    {BootError::Kind::Layout, "Layout", Carries::Text},
    {BootError::Kind::Delivery, "Delivery", Carries::Text},
    {BootError::Kind::Unlinked, "Unlinked", Carries::Text},
    {BootError::Kind::Unsupported, "Unsupported", Carries::Text},
    {BootError::Kind::RuntimeIdExhausted, "RuntimeIdExhausted", Carries::Nothing},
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

}  // namespace

std::string boot_error_text(const BootError& e) {
  for (const auto& row : kBootErrors) {
    if (row.kind != e.kind) continue;
    switch (row.carries) {
      case Carries::Nothing: return std::string(row.name);
      case Carries::Text: return fmt::format("{}({})", row.name, quoted(e.text));
      case Carries::Record: return fmt::format("{}({})", row.name, e.text);
    }
  }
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

bool production_trust(std::string_view manifest) {
  auto embedded = manifest_member(manifest, "embedded");
  if (!embedded) return false;
  auto trust = manifest_member(*embedded, "trust");
  if (!trust) return false;
  std::size_t pos = 0;
  auto text = decode_json_string(*trust, pos);
  return text && pos == trust->size() && *text == "production";
}

const HashingKeys& process_hashing_keys() {
  static const HashingKeys keys = [] {
    HashingKeys k;
    if (RAND_bytes(k.key.data(), static_cast<int>(k.key.size())) != 1)
      base::internal_fault("the process's hashing keys are drawn");
    return k;
  }();
  return keys;
}

std::uint64_t keyed_hash(const HashingKeys& keys, std::string_view bytes) { return base::siphash13(keys.key, bytes); }

namespace {

template <class T>
void put_bytes(std::string& out, const T& v) {
  static_assert(std::is_trivially_copyable_v<T>);
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void put_style(std::string& out, const kernel::text::TextStyle& s) {
  put_bytes(out, s.line_height_kind);
  put_bytes(out, s.line_height_number);
  put_bytes(out, s.line_height_length);
  put_bytes(out, s.font_size);
  put_bytes(out, s.letter_spacing);
}

}  // namespace

std::optional<std::string> MeasureCache::key_of(const kernel::text::ParagraphRequest& r) {
  if (!r.shapes.empty()) return std::nullopt;
  std::string key;
  put_style(key, r.style);
  put_bytes(key, r.white_space);
  put_bytes(key, r.overflow_wrap);
  put_bytes(key, r.width_kind);
  put_bytes(key, r.width);
  put_bytes(key, r.line_clamp);
  put_bytes(key, r.trim);
  put_bytes(key, r.edge);
  put_bytes(key, r.flow_rtl);
  put_bytes(key, r.runs.size());
  for (const kernel::text::TextRun& run : r.runs) {
    put_bytes(key, run.text.size());
    key += run.text;
    put_style(key, run.style);
    put_bytes(key, run.vertical_align);
    for (float f : {run.box_width, run.box_height, run.box_offset, run.inline_start_extra, run.inline_end_extra,
                    run.first_start_extra, run.other_start_extra, run.last_end_extra, run.other_end_extra})
      put_bytes(key, f);
  }
  return key;
}

std::optional<kernel::text::ParagraphMetrics> MeasureCache::find(const std::string& key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void MeasureCache::keep(std::string key, const kernel::text::ParagraphMetrics& metrics) {
  entries_.insert_or_assign(std::move(key), metrics);
}

kernel::text::ParagraphMetrics TextMeasurer::measure(const kernel::text::ParagraphRequest& request) const {
  if (!host || !host->engine) return monospace.measure(request);
  auto key = MeasureCache::key_of(request);
  if (!key) return host->engine->measure(request);
  MeasureCache& cache = request.width_kind == 0 ? laid_out_ : intrinsic_;
  {
    std::lock_guard guard(lock_);
    if (auto found = cache.find(*key)) return *found;
  }
  kernel::text::ParagraphMetrics metrics = host->engine->measure(request);
  std::lock_guard guard(lock_);
  cache.keep(std::move(*key), metrics);
  return metrics;
}

std::pair<std::size_t, std::size_t> TextMeasurer::cached() const {
  std::lock_guard guard(lock_);
  return {laid_out_.size(), intrinsic_.size()};
}

std::expected<ViewportNumbers, RunnerError> build_viewport_facts(const BootEnvironment& environment,
                                                                 double window_width) {
  ViewportNumbers facts;
  facts.first = environment.geometry_mode == 1 && window_width > 0 ? window_width : environment.width;
  facts.second = environment.height;
  facts.optional = environment.display_scale;
  if (!viewport_numbers_valid(facts)) return std::unexpected(RunnerError::make(RunnerError::Kind::InvalidViewport));
  return facts;
}

ReplyThreadState& reply_thread_state() {
  thread_local ReplyThreadState state;
  return state;
}

KernelDocument*& current_document() {
  thread_local KernelDocument* document = nullptr;
  return document;
}

ChosenMeasurer choose_text_measurer(HostSlot& slot) {
  ChosenMeasurer chosen;
  chosen.measurer = std::make_shared<TextMeasurer>();
  if (slot.text_engine) {
    if (!slot.text_engine_cell || slot.text_engine_cell->engine != slot.text_engine)
      slot.text_engine_cell = std::make_shared<TextEngineCell>(TextEngineCell{slot.text_engine});
    chosen.measurer->host = slot.text_engine_cell;
  }
  chosen.cell = std::make_shared<MeasurementCell>();
  return chosen;
}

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
// Puts the owner thread's current document back when the boot ends.
struct DocumentScope {
  KernelDocument* previous = current_document();
  ~DocumentScope() { current_document() = previous; }
};

std::expected<std::unique_ptr<Runtime>, std::string> build_runtime(HostSlot& slot, BootInputs& inputs,
                                                                   BootFacts& facts) {
  using K = BootError::Kind;
  auto fail = [](const BootError& e) { return std::unexpected("boot: " + boot_error_text(e)); };
  ChosenMeasurer measurer = choose_text_measurer(slot);
  auto data = take_launch_data(slot.launch_hooks, inputs.grants, inputs.setup.host_app, true, 0);
  if (!data) return std::unexpected("boot: " + data.error());
  if (slot.fixed_ms && slot.fixed_offset) facts.fixed = accept_fixed_time(*slot.fixed_ms, *slot.fixed_offset);
  facts.route = launch_route(slot.route_primary, slot.route_fallback);
  BootEnvironment environment{inputs.width, inputs.height, display_scale(slot.scale), slot.geometry_mode};
  if (auto e = check_store_level(inputs.manifest, slot.adapter_linked)) return fail(*e);
  // The plan.
  if (inputs.plan_image) {
    auto read = plan::read_plan(plan::Bytes(*inputs.plan_image), inputs.setup.host_app);
    if (!read) return fail(BootError::of(K::Plan, plan::error_text(read.error())));
    inputs.setup.plan_kernel_schema = read->kernel_schema;
    inputs.setup.plan_app = read->app_id;
    inputs.setup.plan = std::make_shared<const plan::Plan>(std::move(*read));
  }
  BootSteps default_steps;
  BootSteps& steps = inputs.steps ? *inputs.steps : default_steps;
  bool production = production_trust(inputs.manifest);
  // Trust and entry, then what this host can present and link.
  if (const plan::Plan* plan = inputs.setup.plan.get()) {
    if (production) {
      std::optional<std::string_view> ceiling;
      if (auto in = manifest_member(inputs.manifest, "inputs")) ceiling = manifest_member(*in, "grantCeiling");
      if (auto e = steps.check_grant_ceiling(ceiling, *plan)) return fail(BootError::of(K::Delivery, *e));
    }
    if (auto e = steps.check_entry(*plan)) return fail(BootError::of(K::Layout, *e));
    if (auto e = steps.unsupported(*plan)) return fail(BootError::of(K::Unsupported, *e));
    if (auto e = steps.unlinked(*plan)) return fail(BootError::of(K::Unlinked, *e));
  }
  // The kernel document.
  auto document = steps.create_document(*measurer.measurer, environment);
  if (!document) return fail(BootError::of(K::Runner, document.error()));
  steps.launch_services(inputs.manifest, *data);
  auto viewport = build_viewport_facts(environment, inputs.width);
  if (!viewport) return fail(BootError::of(K::Runner, runner_error_text(viewport.error())));
  inputs.setup.viewport = *viewport;
  // The replaced runtime's session carries over.
  if (slot.current) {
    const TurnPart& old = slot.current->runner->turn;
    inputs.setup.carried = CarriedSession{old.session_generation, old.epoch, old.clock, false};
  }
  if (facts.fixed && !inputs.setup.carried) inputs.setup.clock_override = facts.fixed->ms;
  bool carried = inputs.setup.carried.has_value();
  std::string app = inputs.setup.host_app;
  // The session's store opens on the launch's grants.
  if (inputs.setup.grants_text.empty()) inputs.setup.grants_text = inputs.grants;
  // The driver's rules the replaced runtime shares are copied, to be put
  // back into the new one, but only into a start marked for automation.
  std::optional<std::vector<FaultRule>> rules;
  if (slot.current && inputs.setup.automation.automation) {
    FaultRules& shared = *slot.current->runner->requests.faults.rules;
    std::lock_guard lock(shared.lock);
    rules = shared.rules;
  }
  // Creation's own steps, unless the caller brings its own.
  if (inputs.setup.plan && !inputs.setup.steps) inputs.setup.steps = std::make_shared<TurnCreationSteps>();
  std::expected<std::unique_ptr<Runtime>, std::string> made = launch_runtime(std::move(inputs.setup), std::move(inputs.work));
  if (!made) return fail(BootError::of(BootError::Kind::Runner, made.error()));
  auto number = take_runtime_number(inputs.counter ? *inputs.counter : process_runtime_counter());
  if (!number) {
    drop_runtime(std::move(*made));
    return fail(number.error());
  }
  Runtime& rt = **made;
  auto refuse = [&](std::string text, K kind = K::Runner) {
    drop_runtime(std::move(*made));
    return fail(BootError::of(kind, std::move(text)));
  };
  Runner& runner = *rt.runner;
  // Start the runner: platform, app identity, geometry mode, its document
  // current on this thread, the launch state.
  if (runner.turn.host_platform != Platform::Macos) {
    runner.turn.host_platform = Platform::Macos;
    steps.platform_changed(runner);
  }
  rt.measurer = std::move(measurer.measurer);
  rt.measurements = std::move(measurer.cell);
  rt.document = std::move(*document);
  rt.geometry_mode = environment.geometry_mode;
  rt.display_scale = environment.display_scale;
  current_document() = rt.document.get();
  steps.launch_state(runner, app);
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
  // Trust switches: production trust measures no work.
  if (production) {
    rt.production_trust = true;
    runner.inspection.measured_nodes = 0;
  }
  steps.events_read_manifest(runner, inputs.manifest);
  if (auto e = steps.validate_module_settings(runner)) return refuse(*e);
  if (slot.measured_inputs)
    if (auto e = steps.read_measured_inputs(runner, *slot.measured_inputs)) return refuse(*e);
  if (slot.frame_source) {
    auto producer = slot.frame_source->attach(runner);
    if (!producer) return refuse(producer.error(), K::Layout);
    rt.frame_producer = std::move(*producer);
  }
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
  RouterPart& router = rt.runner->router;
  router.axes = std::move(inputs.axes);
  std::vector<ModePair> carried_modes;
  if (slot.current) {
    const RouterPart& old = slot.current->runner->router;
    carried_modes = describe_mode(old.axes, old.mode.number);
  }
  seed_run_mode(router.mode, router.axes, carried_modes, inputs.contrast_preferred);
  rt.number = *number;
  if (rules) {
    FaultRules& own = *rt.runner->requests.faults.rules;
    std::lock_guard lock(own.lock);
    own.rules = std::move(*rules);
  }
  rt.launch_data = std::move(*data);
  rt.app = std::move(app);
  log_boot_lines(*rt.runner, carried, inputs.nodes, {});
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
  DocumentScope document_scope;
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
  if (rt.frame_producer)
    if (auto reply = rt.frame_producer->first_reply(rt)) return std::move(*reply);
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
  if (replaced) slot.pending_inputs.clear();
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
  DocumentScope document_scope;
  auto made = build_runtime(slot, inputs, facts);
  if (!made) return std::unexpected(made.error());
  PreparedRuntime prepared;
  prepared.first_reply = first_reply(**made, inputs);
  if (prepared.first_reply == kEmptyBinaryBatch) prepared.cached_frame = reply_thread_state().cached_frame;
  prepared.runtime = std::move(*made);
  prepared.snapshot = std::move(snapshot);
  prepared.mode = mode;
  slot.prepared = std::move(prepared);
  return facts;
}

}  // namespace runner
