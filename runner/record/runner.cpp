#include "runner/record/runner.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/debug_text.h"
#include "base/fault.h"
#include "plan/value_bytes.h"
#include "runner/errors/runner_error.h"

namespace runner {

namespace {

constexpr double kLargestClock = 9007199254740991.0;

}  // namespace

void KeptEntries::put(KeptEntry entry) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), entry.key,
                             [](const KeptEntry& e, const std::string& key) { return e.key < key; });
  if (it != entries_.end() && it->key == entry.key)
    *it = std::move(entry);
  else
    entries_.insert(it, std::move(entry));
}

const KeptEntry* KeptEntries::find(std::string_view key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const KeptEntry& e, std::string_view k) { return e.key < k; });
  return it != entries_.end() && it->key == key ? &*it : nullptr;
}

bool KeptEntries::forget(std::string_view key) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const KeptEntry& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return false;
  entries_.erase(it);
  return true;
}

bool viewport_numbers_valid(const ViewportNumbers& v) {
  auto positive = [](double d) { return std::isfinite(d) && d > 0; };
  return positive(v.first) && positive(v.second) && std::isfinite(v.third) && v.third >= 0 &&
         (!v.optional || positive(*v.optional));
}

std::string app_mismatch_fix(std::string_view plan_app, std::string_view host_app) {
  return fmt::format(
      "the plan is for app `{}` but this app is `{}`: if the plan is this app's own, the identity its "
      "data source declares must be `{}` (or none, so that the app description's identity is taken); if "
      "the plan came from elsewhere (another app's development server, an update or a link), it is the "
      "wrong plan and the app needs no change",
      plan_app, host_app, plan_app);
}

std::string grants_parse_line(const std::vector<std::string>& errors) {
  return fmt::format("the app's grants did not parse: {}; nothing is granted", fmt::join(errors, "; "));
}

bool carried_kept_entry_dropped(const plan::Plan& plan, std::string_view key, bool compatible,
                                std::span<const std::pair<std::string, std::string>> carried_sources) {
  if (!key.starts_with(kKeptPrefix)) return false;
  const std::string_view name = key.substr(kKeptPrefix.size());
  const plan::ResourceRow* row = nullptr;
  for (const plan::ResourceRow& r : plan.resources) {
    if (plan::expect_plan_string(plan, r.name) == name) {
      if (r.transient) return true;
      if (!row) row = &r;
    }
  }
  if (!compatible || !row) return true;
  const std::string_view source = plan::expect_plan_string(plan, row->source);
  for (const auto& [carried_name, carried_source] : carried_sources)
    if (carried_name == name && carried_source == source) return false;
  return true;
}

std::optional<KeptRecord> decode_kept_record(std::string_view bytes) {
  if (bytes.size() > kLongestKeptRecord) return std::nullopt;
  plan::ByteCursor cursor(plan::Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  auto arguments = plan::decode_value(cursor);
  if (!arguments || !arguments->is_list()) return std::nullopt;
  auto answer = plan::decode_value(cursor);
  if (!answer) return std::nullopt;
  KeptRecord record;
  record.arguments.assign(arguments->elements().begin(), arguments->elements().end());
  record.answer = std::move(*answer);
  if (cursor.at_end()) return record;
  auto mark = plan::decode_value(cursor);
  if (!mark || !mark->is_text() || mark->as_text() != "keep" || !cursor.at_end()) return std::nullopt;
  record.keep = true;
  return record;
}

KeptEntries read_kept_entries(const Store& store) {
  KeptEntries kept;
  for (const auto& [key, value] : store.entries()) {
    if (!key.starts_with(kKeptPrefix)) continue;
    auto record = decode_kept_record(value);
    if (!record) continue;
    // FNV-1a over the stored bytes.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : value) hash = (hash ^ c) * 0x100000001b3ull;
    kept.put(KeptEntry{key, hash, std::move(record->answer), std::move(record->arguments)});
  }
  return kept;
}

std::optional<RunnerError> one_root_check(const plan::Plan& plan) {
  std::uint64_t count = 0;
  bool region = false;
  for (const plan::NodeRow& node : plan.nodes)
    if (!node.parent && !node.arm) ++count;
  for (const plan::RegionRow& row : plan.regions) {
    if (!row.parent && !row.arm) {
      ++count;
      region = true;
    }
  }
  if (count != 1) return RunnerError::make(RunnerError::Kind::NotOneRoot, {}, {count});
  if (region) return RunnerError::make(RunnerError::Kind::RootRegion);
  return std::nullopt;
}

std::optional<RunnerError> SessionHostLink::start(Runner&) { return std::nullopt; }
void SessionHostLink::after_start(Runner&) {}
void SessionHostLink::boot_passes(Runner&) {}

CreationSteps::~CreationSteps() = default;
std::optional<RunnerError> CreationSteps::check_listed_modules(const plan::Plan&, Platform) { return std::nullopt; }
std::optional<RunnerError> CreationSteps::host_plan_check(const plan::Plan&, bool) { return std::nullopt; }
std::optional<RunnerError> CreationSteps::launch(Runner&) { return std::nullopt; }
void CreationSteps::prepare_cells(Runner&, bool) {}
std::optional<RunnerError> CreationSteps::first_settlement(Runner&, bool) { return std::nullopt; }
std::optional<RunnerError> CreationSteps::after_settlement(Runner&) { return std::nullopt; }
std::optional<RunnerError> CreationSteps::first_view(Runner&) { return std::nullopt; }
void CreationSteps::boot_passes(Runner&) {}
bool CreationSteps::device_grants_flag(std::string_view) { return false; }
std::vector<std::string> CreationSteps::kept_keys_to_drop(const plan::Plan&,
                                                          std::span<const std::pair<std::string, std::string>>) {
  return {};
}
std::vector<std::string> CreationSteps::orphan_kept_keys(const plan::Plan&, std::span<const std::string>) {
  return {};
}

namespace {

// A refusal once the record exists: the record is torn down first.
std::unexpected<RunnerError> refuse(std::unique_ptr<Runner>& runner, RunnerError error) {
  drop_runner(std::move(runner));
  return std::unexpected(std::move(error));
}

}  // namespace

std::expected<std::unique_ptr<Runner>, RunnerError> create_runner(RunnerSetup setup) {
  using K = RunnerError::Kind;
  if (!viewport_numbers_valid(setup.viewport)) return std::unexpected(RunnerError::make(K::InvalidViewport));
  const bool carried_clock = setup.carried && !setup.carried->restart;
  const double clock = carried_clock ? setup.carried->clock : setup.clock_override.value_or(0.0);
  if (!std::isfinite(clock)) return std::unexpected(RunnerError::make(K::NonFiniteClock));
  if (clock < 0 || clock > kLargestClock) return std::unexpected(RunnerError::make(K::ClockOutOfRange));
  if (setup.plan_kernel_schema && *setup.plan_kernel_schema != kKernelSchemaDigest)
    return std::unexpected(
        RunnerError::make(K::KernelSchemaMismatch, {}, {*setup.plan_kernel_schema, kKernelSchemaDigest}));
  if (!setup.plan_app.empty() && !setup.host_app.empty() && setup.plan_app != setup.host_app)
    return std::unexpected(RunnerError::app_mismatch(
        AppMismatch{setup.plan_app, setup.host_app, app_mismatch_fix(setup.plan_app, setup.host_app)}));
  CreationSteps no_steps;
  CreationSteps& steps = setup.steps ? *setup.steps : no_steps;
  if (setup.plan) {
    if (auto refused = one_root_check(*setup.plan)) return std::unexpected(std::move(*refused));
    if (auto refused = steps.check_listed_modules(*setup.plan, setup.host_platform))
      return std::unexpected(std::move(*refused));
  }
  const bool compatible = !setup.carried || setup.carried->launch_options == setup.launch_options;
  // The carried session's own keys, whichever entries the store opens on.
  std::vector<std::string> carried_keys;
  if (setup.carried)
    for (const auto& entry : setup.carried->stored_entries) carried_keys.push_back(entry.first);
  // The stored entries: the carried session's unless it restarts.
  std::vector<std::pair<std::string, std::string>> entries =
      carried_clock ? std::move(setup.carried->stored_entries) : std::move(setup.stored_entries);
  // The keys to drop: with personal data declared, the kept keys that may
  // not outlive the launch; else, for a fresh session, the orphaned ones.
  const bool personal_data = steps.device_grants_flag(setup.grants_text);
  std::vector<std::string> drops;
  if (setup.plan) {
    if (personal_data) {
      drops = steps.kept_keys_to_drop(*setup.plan, entries);
    } else if (!setup.carried) {
      std::vector<std::string> keys;
      keys.reserve(entries.size());
      for (const auto& entry : entries) keys.push_back(entry.first);
      drops = steps.orphan_kept_keys(*setup.plan, keys);
    }
  }
  Store store = open_store(setup.grants_text, std::move(entries),
                           setup.grant_line_check ? &setup.grant_line_check : nullptr);
  for (const auto& key : drops) store.drop_stored_key(key);
  if (setup.carried && setup.plan) {
    for (const auto& key : carried_keys)
      if (carried_kept_entry_dropped(*setup.plan, key, compatible, setup.carried->sources))
        store.drop_stored_key(key);
  }
  auto platforms = current_platform(setup.host_platform, setup.automation, setup.environment);
  if (!platforms) return std::unexpected(RunnerError::make(K::LaunchPlatform, {platforms.error()}));
  if (setup.plan) {
    if (auto refused = steps.host_plan_check(*setup.plan, platforms->host == Platform::Web))
      return std::unexpected(std::move(*refused));
  }
  // The driver's rules go on with a carried session that does not restart.
  std::optional<FaultTable> faults;
  if (carried_clock && setup.carried->faults) {
    faults = std::move(setup.carried->faults);
  } else {
    auto fresh = fault_table_from_text_or_environment(std::nullopt, setup.automation, setup.environment);
    if (!fresh) return std::unexpected(RunnerError::make(K::LaunchFixtures, {fresh.error()}));
    faults = std::move(*fresh);
  }

  auto runner = std::make_unique<Runner>();
  runner->requests.faults = std::move(*faults);
  runner->turn.host_platform = platforms->host;
  runner->turn.effective_platform = platforms->effective;
  runner->turn.creating = true;
  runner->turn.clock = clock;
  if (setup.carried) {
    if (setup.carried->session_generation == UINT64_MAX) base::internal_fault("session generation exhausted");
    runner->turn.session_generation = setup.carried->session_generation + 1;
    runner->turn.epoch = setup.carried->epoch;
  }
  const std::size_t resource_count = setup.resource_rows.size();
  runner->resources.rows = ResourceTable(std::move(setup.resource_rows));
  runner->store.store = std::move(store);
  // The kept state: the answers the last session kept, as the store holds
  // them once the dropped keys are gone.
  runner->replies.kept = read_kept_entries(runner->store.store);
  runner->frames.declares_personal_data = personal_data;
  runner->commit.host_link = std::move(setup.host_link);
  if (setup.plan) runner->frames.theme_overrides = prepare_session_theme(*setup.plan);

  if (const auto link = runner->commit.host_link) {
    if (auto refused = link->start(*runner)) return refuse(runner, std::move(*refused));
    link->after_start(*runner);
  }
  if (auto refused = steps.launch(*runner)) return refuse(runner, std::move(*refused));
  // Every mutation cell starts disarmed, every resource row clear. (The
  // derive values are the settled state's, unset until the first settlement.)
  if (setup.plan) {
    runner->resources.mutations.assign(setup.plan->mutations.size(), MutationCell{});
  }
  runner->resources.clear.assign(resource_count, false);
  steps.prepare_cells(*runner, compatible);
  if (auto refused = steps.first_settlement(*runner, !setup.carried)) return refuse(runner, std::move(*refused));
  if (auto refused = steps.after_settlement(*runner)) return refuse(runner, std::move(*refused));
  if (auto refused = steps.first_view(*runner)) return refuse(runner, std::move(*refused));
  if (const auto link = runner->commit.host_link) link->boot_passes(*runner);
  steps.boot_passes(*runner);
  runner->turn.creating = false;
  return runner;
}

RunnerError runner_error_of(const CreationError& e) {
  using K = RunnerError::Kind;
  switch (e.kind) {
    case CreationError::Kind::InvalidViewport: return RunnerError::make(K::InvalidViewport);
    case CreationError::Kind::NonFiniteClock: return RunnerError::make(K::NonFiniteClock);
    case CreationError::Kind::ClockOutOfRange: return RunnerError::make(K::ClockOutOfRange);
    case CreationError::Kind::KernelSchemaMismatch:
      return RunnerError::make(K::KernelSchemaMismatch, {}, {e.plan_schema, e.kernel_schema});
    case CreationError::Kind::AppMismatch: return RunnerError::app_mismatch(AppMismatch{e.plan_app, e.host_app, e.message});
    case CreationError::Kind::AgentPlatform: return RunnerError::make(K::LaunchPlatform, {e.message});
    case CreationError::Kind::FaultText: return RunnerError::make(K::LaunchFixtures, {e.message});
  }
  base::internal_fault("creation error of no kind");
}

std::expected<std::unique_ptr<Runner>, CreationError> make_runner(RunnerSetup setup) {
  base::check(!setup.plan && !setup.steps && !setup.host_link,
              "a setup with a plan, steps or a host link is created by create_runner");
  const double clock =
      setup.carried && !setup.carried->restart ? setup.carried->clock : setup.clock_override.value_or(0.0);
  auto made = create_runner(std::move(setup));
  if (made) return std::move(*made);
  using K = RunnerError::Kind;
  const RunnerError& e = made.error();
  switch (e.kind()) {
    case K::InvalidViewport: return std::unexpected(CreationError{CreationError::Kind::InvalidViewport});
    case K::NonFiniteClock: return std::unexpected(CreationError{CreationError::Kind::NonFiniteClock, clock});
    case K::ClockOutOfRange: return std::unexpected(CreationError{CreationError::Kind::ClockOutOfRange, clock});
    case K::KernelSchemaMismatch: {
      CreationError out{CreationError::Kind::KernelSchemaMismatch, clock};
      out.plan_schema = e.numbers().at(0);
      out.kernel_schema = e.numbers().at(1);
      return std::unexpected(std::move(out));
    }
    case K::AppMismatch: {
      const AppMismatch& m = std::get<AppMismatch>(e.payload());
      CreationError out{CreationError::Kind::AppMismatch, clock, m.fix};
      out.plan_app = m.plan;
      out.host_app = m.host;
      return std::unexpected(std::move(out));
    }
    case K::LaunchPlatform:
      return std::unexpected(CreationError{CreationError::Kind::AgentPlatform, clock, e.texts().at(0)});
    case K::LaunchFixtures:
      return std::unexpected(CreationError{CreationError::Kind::FaultText, clock, e.texts().at(0)});
    default: base::internal_fault("creation without a plan refused by " + runner_error_text(e));
  }
}

void drop_runner(std::unique_ptr<Runner> runner) {
  if (!runner) return;
  if (std::uncaught_exceptions() == 0) {
    InFlightTable& in_flight = runner->requests.in_flight;
    auto& held = runner->replies.held_results;
    // Held results whose request is still in flight stay; the others are
    // let go in order.
    std::vector<HeldResult> orphaned;
    std::vector<HeldResult> kept;
    for (auto& r : held) (in_flight.has_ticket(r.request) ? kept : orphaned).push_back(std::move(r));
    held = std::move(kept);
    in_flight.abandon_in_flight();
    if (auto link = runner->commit.host_link) {
      for (const auto& r : orphaned) link->let_go(*runner, r, "its kept result was let go");
      link->session_end(*runner);
    }
  }
  runner.reset();
}

void log_owned_line(Runner& runner, std::string line) {
  runner.logs.timed.push_timed_log_line(runner.turn.clock, line);
  if (runner.inspection.measured_nodes > 0) runner.logs.recent.push_recent_line(std::move(line));
}

void log_boot_lines(Runner& runner, bool carried, std::uint64_t nodes, std::span<const ForgottenSend> forgotten) {
  log_owned_line(runner, boot_line(carried, nodes, runner.turn.epoch));
  for (const ForgottenSend& send : forgotten) log_owned_line(runner, forgot_send_line(send.count, send.name));
  if (const auto& error = runner.store.store.grants_error) log_owned_line(runner, *error + "; nothing is granted");
}

void log_line(Runner& runner, std::string_view line) {
  if (runner.inspection.measured_nodes > 0) runner.logs.recent.push_recent_line(std::string(line));
  runner.logs.timed.push_timed_log_line(runner.turn.clock, line);
}

// --- the checkpointed tables -----------------------------------------------

namespace {

void dump_optional_text(std::string& out, const std::optional<std::string>& text) {
  if (text) base::append_debug_quoted(out, *text);
  else out += "-";
}

void dump_run_mode(const Runner& r, std::string& out) {
  const RunMode& m = r.router.mode;
  fmt::format_to(std::back_inserter(out), "run mode: {} changed {}\n", m.number, int(m.changed));
  for (const auto& [axis, value] : m.choices) {
    out += "  choice ";
    base::append_debug_quoted(out, axis);
    out += " = ";
    base::append_debug_quoted(out, value);
    out += '\n';
  }
  for (const auto& axis : m.held) {
    out += "  held ";
    base::append_debug_quoted(out, axis);
    out += '\n';
  }
}

void dump_prop(std::string& out, const PropValue& v) {
  switch (v.index()) {
    case 0: base::append_debug_quoted(out, std::get<PropText>(v).view()); break;
    case 1: out += std::get<bool>(v) ? "true" : "false"; break;
    case 2: fmt::format_to(std::back_inserter(out), "{}", std::get<std::int64_t>(v)); break;
    default: fmt::format_to(std::back_inserter(out), "{}", std::get<double>(v)); break;
  }
}

void dump_live_times(const Runner& r, std::string& out) {
  fmt::format_to(std::back_inserter(out), "live times: {}\n", r.view.live_times.size());
  for (const auto& [node, t] : r.view.live_times) {
    fmt::format_to(std::back_inserter(out), "  node {} due ", node);
    if (t.due) fmt::format_to(std::back_inserter(out), "{}", *t.due);
    else out += "-";
    out += " text ";
    dump_optional_text(out, t.text);
    out += " reservation ";
    dump_optional_text(out, t.reservation);
    out += " value ";
    dump_optional_text(out, t.value_text);
    fmt::format_to(std::back_inserter(out), " hours {} keys ", t.hour_digits);
    base::append_debug_quoted(out, t.reservation_key);
    out += ' ';
    base::append_debug_quoted(out, t.place_key);
    for (const auto& [id, v] : t.props) {
      fmt::format_to(std::back_inserter(out), " {}=", id);
      dump_prop(out, v);
    }
    out += '\n';
  }
}

void dump_cells(const Runner& r, std::string& out) {
  out += "clear flags: ";
  for (const bool flag : r.resources.clear) out += flag ? '1' : '0';
  out += "\nmutation cells:";
  for (const MutationCell& cell : r.resources.mutations)
    fmt::format_to(std::back_inserter(out), " {}{}", int(cell.then_armed), int(cell.flag));
  out += '\n';
}

void dump_device_requests(const Runner& r, std::string& out) {
  fmt::format_to(std::back_inserter(out), "device requests: {}\n", r.shares.device_requests.size());
  for (const auto& d : r.shares.device_requests) {
    fmt::format_to(std::back_inserter(out), "  ticket {} ", d.ticket);
    base::append_debug_quoted(out, d.capability);
    out += ' ';
    base::append_debug_quoted(out, d.label);
    out += ' ';
    base::append_debug_quoted(out, d.request);
    if (d.has_node) fmt::format_to(std::back_inserter(out), " node {}", d.node);
    fmt::format_to(std::back_inserter(out), " typable {} tied {} choices", int(d.typable), int(d.tied));
    for (const auto& c : d.choices) {
      out += ' ';
      base::append_debug_quoted(out, c);
    }
    out += '\n';
  }
}

void dump_kept_entries(const Runner& r, std::string& out) {
  const auto& entries = r.replies.kept.entries();
  fmt::format_to(std::back_inserter(out), "kept entries: {}\n", entries.size());
  for (const auto& e : entries) {
    out += "  ";
    base::append_debug_quoted(out, e.key);
    fmt::format_to(std::back_inserter(out), " hash {:016x} answer ", e.content_hash);
    plan::fmt_value_debug(e.answer, out);
    out += " for (";
    for (std::size_t i = 0; i < e.arguments.size(); ++i) {
      if (i) out += ", ";
      plan::fmt_value_debug(e.arguments[i], out);
    }
    out += ")\n";
  }
}

constexpr CheckpointedTable kTables[] = {
    {"resources",
     [](const Runner& r, std::string& out) { r.resources.rows.dump(out); },
     [](Runner& r, RunnerCheckpoint& c) -> std::size_t {
       c.resources = r.resources.rows.open_checkpoint();
       return 0;
     },
     [](Runner& r, const RunnerCheckpoint& c, std::size_t) {
       r.resources.rows.keep_resource_changes(c.resources);
     },
     [](Runner& r, const RunnerCheckpoint& c, std::size_t) {
       r.resources.rows.roll_back_resources(c.resources);
     }},
    {"in flight",
     [](const Runner& r, std::string& out) { r.requests.in_flight.dump(out); },
     [](Runner& r, RunnerCheckpoint&) { return r.requests.in_flight.begin_in_flight_journal(); },
     [](Runner& r, const RunnerCheckpoint&, std::size_t) {
       r.requests.in_flight.commit_in_flight_journal();
     },
     [](Runner& r, const RunnerCheckpoint&, std::size_t mark) {
       r.requests.in_flight.rollback_in_flight_journal(mark);
     }},
    {"settlement maps",
     [](const Runner& r, std::string& out) { r.settlement.side_maps.dump(out); },
     [](Runner& r, RunnerCheckpoint&) { return r.settlement.side_maps.begin_recording_level(); },
     [](Runner& r, const RunnerCheckpoint&, std::size_t) {
       r.settlement.side_maps.end_recording_level();
     },
     [](Runner& r, const RunnerCheckpoint&, std::size_t mark) {
       r.settlement.side_maps.roll_back_recording(mark);
     }},
    {"tracked positions",
     [](const Runner& r, std::string& out) { r.settlement.tracked.dump(out); },
     [](Runner& r, RunnerCheckpoint&) { return r.settlement.tracked.begin_recording(); },
     [](Runner& r, const RunnerCheckpoint&, std::size_t) { r.settlement.tracked.end_recording(); },
     [](Runner& r, const RunnerCheckpoint&, std::size_t mark) {
       r.settlement.tracked.roll_back_recording(mark);
     }},
    // The store's undo logs grow until the runtime takes a new rollback
    // base; keeping a checkpoint leaves them as they are.
    {"store",
     [](const Runner& r, std::string& out) { r.store.store.dump(out); },
     [](Runner& r, RunnerCheckpoint& c) -> std::size_t {
       c.store = r.store.store.checkpoint();
       return 0;
     },
     [](Runner&, const RunnerCheckpoint&, std::size_t) {},
     [](Runner& r, const RunnerCheckpoint& c, std::size_t) {
       r.store.store.restore_checkpoint(c.store);
     }},
    // Small tables: a checkpoint keeps a copy, a rollback puts it back.
    {"run mode", dump_run_mode,
     [](Runner& r, RunnerCheckpoint& c) -> std::size_t {
       c.mode = r.router.mode;
       return 0;
     },
     [](Runner&, const RunnerCheckpoint&, std::size_t) {},
     [](Runner& r, const RunnerCheckpoint& c, std::size_t) { r.router.mode = c.mode; }},
    {"live times", dump_live_times,
     [](Runner& r, RunnerCheckpoint& c) -> std::size_t {
       c.live_times = r.view.live_times;
       return 0;
     },
     [](Runner&, const RunnerCheckpoint&, std::size_t) {},
     [](Runner& r, const RunnerCheckpoint& c, std::size_t) { r.view.live_times = c.live_times; }},
    {"device requests", dump_device_requests,
     [](Runner& r, RunnerCheckpoint& c) -> std::size_t {
       c.device_requests = r.shares.device_requests;
       return 0;
     },
     [](Runner&, const RunnerCheckpoint&, std::size_t) {},
     [](Runner& r, const RunnerCheckpoint& c, std::size_t) { r.shares.device_requests = c.device_requests; }},
    {"kept entries", dump_kept_entries,
     [](Runner& r, RunnerCheckpoint& c) -> std::size_t {
       c.kept = r.replies.kept;
       return 0;
     },
     [](Runner&, const RunnerCheckpoint&, std::size_t) {},
     [](Runner& r, const RunnerCheckpoint& c, std::size_t) { r.replies.kept = c.kept; }},
    {"cells", dump_cells,
     [](Runner& r, RunnerCheckpoint& c) -> std::size_t {
       c.clear = r.resources.clear;
       c.mutations = r.resources.mutations;
       return 0;
     },
     [](Runner&, const RunnerCheckpoint&, std::size_t) {},
     [](Runner& r, const RunnerCheckpoint& c, std::size_t) {
       r.resources.clear = c.clear;
       r.resources.mutations = c.mutations;
     }},
};

}  // namespace

std::span<const CheckpointedTable> checkpointed_tables() { return kTables; }

RunnerCheckpoint open_runner_checkpoint(Runner& runner) {
  RunnerCheckpoint c;
  c.marks.reserve(std::size(kTables));
  for (const auto& t : kTables) c.marks.push_back(t.open(runner, c));
  return c;
}

void keep_runner_checkpoint(Runner& runner, const RunnerCheckpoint& c) {
  base::check(c.marks.size() == std::size(kTables), "runner checkpoint marks");
  for (std::size_t i = std::size(kTables); i-- > 0;) kTables[i].keep(runner, c, c.marks[i]);
}

void roll_back_runner_checkpoint(Runner& runner, const RunnerCheckpoint& c) {
  base::check(c.marks.size() == std::size(kTables), "runner checkpoint marks");
  for (std::size_t i = std::size(kTables); i-- > 0;) kTables[i].roll_back(runner, c, c.marks[i]);
}

std::string dump_runner(const Runner& runner) {
  std::string out;
  const TurnPart& t = runner.turn;
  out += "turn: clock ";
  append_log_stamp(out, t.clock);
  fmt::format_to(std::back_inserter(out),
                 " generation {} epoch {} next ticket {} platforms {} {} flags {}{}{}\n",
                 t.session_generation, t.epoch, t.next_ticket, static_cast<int>(t.host_platform),
                 static_cast<int>(t.effective_platform), int(t.creating), int(t.late_resources),
                 int(t.poisoned));
  fmt::format_to(std::back_inserter(out), "recent lines: {} dropped\n", runner.logs.recent.dropped());
  for (const auto& line : runner.logs.recent.lines()) {
    out += "  ";
    base::append_debug_quoted(out, line);
    out += "\n";
  }
  fmt::format_to(std::back_inserter(out), "timed log: {} dropped\n", runner.logs.timed.dropped());
  for (std::size_t i = 0; i < runner.logs.timed.size(); ++i) {
    out += "  ";
    base::append_debug_quoted(out, runner.logs.timed.line(i));
    out += "\n";
  }
  // The driver's rules are shared between sessions and keep their counts
  // across a refused commit; they are shown, not checkpointed.
  {
    std::lock_guard guard(runner.requests.faults.rules->lock);
    out += "driver rules:\n";
    for (const auto& rule : runner.requests.faults.rules->rules) {
      out += "  ";
      std::string line = write_fault_line(rule);
      line.pop_back();
      base::append_debug_quoted(out, line);
      out += "\n";
    }
  }
  // The parts shared with host-side threads and fed by host calls: shown,
  // not checkpointed (a refused commit does not undo what the host did).
  {
    const FramesPart& f = runner.frames;
    fmt::format_to(std::back_inserter(out), "frames: delivery seq {} embedded {} stream ", f.delivery.seq,
                   f.delivery.embedded_seq);
    base::append_debug_quoted(out, f.delivery.stream);
    out += " version ";
    base::append_debug_quoted(out, f.delivery.version);
    fmt::format_to(std::back_inserter(out), " personal data {}\n", int(f.declares_personal_data));
    for (const auto& [id, c] : f.frame_collectors) {
      fmt::format_to(std::back_inserter(out), "  collector {}: callbacks {} intervals {} hitches {}\n", id,
                     c.callbacks, c.intervals, c.hitches.stored);
    }
    fmt::format_to(std::back_inserter(out), "shares: extension answers {}\n",
                   int(runner.shares.host_link->has_extension_answers()));
  }
  for (const auto& table : kTables) table.dump(runner, out);
  return out;
}

}  // namespace runner
