#include "runner/settlement/work/settlement_work.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/fault.h"
#include "plan/bytes.h"
#include "plan/strings.h"
#include "plan/value_bytes.h"
#include "runner/plan_index/plan_index.h"
#include "runner/resources/resource_table.h"
#include "runner/settlement/admission.h"
#include "runner/settlement/family_refresh.h"
#include "runner/settlement/gate_arguments.h"
#include "runner/settlement/kept_answers.h"
#include "runner/settlement/keyed_lists.h"
#include "runner/settlement/landing.h"
#include "runner/settlement/prepare_ask.h"
#include "runner/settlement/reuse.h"
#include "runner/store/store.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/program_of.h"
#include "runner/vm/sameness.h"

namespace runner {

std::string settled_value_text(const plan::Value& v) {
  if (v.is_number()) return fmt::format("{}", v.as_number());
  if (v.is_text()) return fmt::format("{:?}", v.as_text());
  if (v.is_bool()) return v.as_bool() ? "true" : "false";
  if (v.is_none()) return "none";
  if (v.is_option()) return "some " + settled_value_text(*v.option_value());
  if (v.is_list_block()) {
    std::string out = v.is_list() ? "[" : "{";
    for (std::size_t i = 0; i < v.elements().size(); ++i) out += (i ? ", " : "") + settled_value_text(v.elements()[i]);
    return out + (v.is_list() ? "]" : "}");
  }
  if (v.is_absent()) return "absent";
  return "unit";
}

namespace {

void append_once(std::vector<std::uint32_t>& list, std::uint32_t row) {
  if (std::find(list.begin(), list.end(), row) == list.end()) list.push_back(row);
}

EvaluationFault fault_of(const VmFault& f) {
  return EvaluationFault{static_cast<std::uint8_t>(f.kind), f.pc};
}

std::string arguments_text(std::span<const plan::Value> arguments) {
  std::string out;
  for (std::size_t i = 0; i < arguments.size(); ++i) out += (i ? ", " : "") + settled_value_text(arguments[i]);
  return out;
}

RunnerError ask_error(const AskFailure& f) { return source_failure_error(f.resource, f.kind, f.message); }

bool same_record(const std::optional<MemberRecord>& a, const std::optional<MemberRecord>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->answer == b->answer && a->settle_stamp == b->settle_stamp && a->kept == b->kept &&
         a->ask_again == b->ask_again && a->renew == b->renew && a->kept_wait == b->kept_wait &&
         a->kept_keep == b->kept_keep && a->kept_identifying == b->kept_identifying && same_arguments(a->arguments, b->arguments);
}

}  // namespace

// ---------------------------------------------------------------------------
// The steps of one run.

class RunnerSettlement::Steps final : public SettleSteps,
                                      public GateServices,
                                      public Answerers,
                                      public KeyedServices,
                                      public FamilyRefreshServices {
 public:
  Steps(RunnerSettlement& s, SettlementReport& report) : s_(s), report_(report) {
    const std::size_t slots = s.slots_.size();
    slot_changed_.assign(slots, 1);
    for (std::size_t i = 0; i < slots && i < s.state_.slots.size(); ++i)
      slot_changed_[i] = same_value(s.slots_[i], s.state_.slots[i]) ? 0 : 1;
    pass_values_.assign(s.plan_.derives.size(), plan::Value::absent());
  }

  // --- SettleSteps --------------------------------------------------------

  std::uint32_t row_count() override { return static_cast<std::uint32_t>(s_.rows_.size()); }
  std::uint64_t change_counter() override { return s_.state_.change_counter; }

  DeriveInputs derive_inputs_changed(std::uint32_t derive, const SettleCall& call) override {
    return inputs_changed(s_.derive_reads_.at(derive), call);
  }

  std::expected<DeriveValue, EvaluationFault> evaluate_derive(std::uint32_t derive, const SettleCall& call) override {
    if (derive < last_derive_) synced_ = 0;  // a new sweep
    last_derive_ = derive;
    sync(call, derive);
    ++report_.evaluations;
    const plan::DeriveRow& row = s_.plan_.derives[derive];
    auto value = evaluate_code(row.body, {});
    if (!value) return std::unexpected(value.error());
    return DeriveValue{std::move(*value), 0};
  }

  std::expected<MemberOutcome, RunnerError> member(SettleCall& call, std::uint32_t position) override {
    call_ = &call;
    last_derive_ = ~0u;
    auto outcome = member_body(call, position);
    if (outcome && *outcome == MemberOutcome::Finished) publish(call, position);
    return outcome;
  }

  std::expected<bool, RunnerError> refresh_families(SettleCall& call) override {
    call_ = &call;
    last_derive_ = ~0u;
    s_.touch_families();
    FamilyTable* table = s_.state_.families ? &*s_.state_.families : nullptr;
    return runner::refresh_families(call.pass_state.families, table, call.work, call.pass_state.pass_start, *this);
  }

  bool stale_member(SettleCall& call, std::uint32_t position) override {
    const SettlementWork& work = call.work;
    const std::uint32_t row = work.rows.at(position);
    const auto& stamps = s_.state_.changed_at;
    const std::uint64_t changed_at = row < stamps.size() ? stamps[row] : 0;
    const bool live = s_.in_flight_ && !s_.in_flight_->slots_for_target(RequestTarget::resource(row)).empty();
    return member_stale(work.records[position], work.shared[position] != nullptr, changed_at, live);
  }
  bool watchers_report_change(SettleCall&) override { return false; }

  void member_joined(SettleCall& call, std::uint32_t position) override {
    std::uint32_t row = call.work.rows[position];
    if (row < s_.state_.records.size() && s_.state_.records[row]) {
      call.work.records[position] = s_.state_.records[row];
      call.work.shared[position] = call.work.records[position]->answer;
      call.work.answered[position] = call.work.shared[position] ? 1 : 0;
    }
  }

  void forget_dropped(SettleCall& call, std::uint32_t row) override {
    std::erase(s_.state_.waiting_rows, row);
    if (auto p = call.work.position_of(row)) {
      call.work.records[*p].reset();
      call.work.shared[*p].reset();
    }
  }

  void finish(SettleCall& call) override {
    SettledState& st = s_.state_;
    const std::size_t n = s_.plan_.derives.size();
    st.derives.kept.resize(n);
    st.derives.kept_marks.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const auto& value = call.pass_state.derive_values[i];
      bool keep = value && (call.pass_state.changed[i] || !st.derives.kept[i]);
      if (!keep && st.derives.kept_marks[i] == call.pass_state.marks[i]) continue;
      s_.touch_derive(i);
      if (keep) st.derives.kept[i] = value;
      st.derives.kept_marks[i] = call.pass_state.marks[i];
    }
    st.slots.resize(s_.slots_.size());
    for (std::size_t i = 0; i < s_.slots_.size(); ++i)
      if (slot_changed_[i]) {
        s_.touch_settled_slot(i);
        st.slots[i] = s_.slots_[i];
      }
    const SettlementWork& work = call.work;
    st.records.resize(s_.rows_.size());
    st.kept_arguments.resize(s_.rows_.size());
    for (std::uint32_t p = 0; p < work.rows.size(); ++p) {
      std::uint32_t row = work.rows[p];
      if (row >= st.records.size()) continue;
      if (work.changed[p]) report_.changed.push_back(row);
      // A member whose record and arguments are what the state holds
      // changes nothing (and costs the checkpoint nothing).
      bool keeps_arguments = work.finished[p] && !work.arguments[p].empty();
      if (same_record(st.records[row], work.records[p]) &&
          (!keeps_arguments ||
           (st.kept_arguments[row] && same_arguments(*st.kept_arguments[row], work.arguments[p]))))
        continue;
      s_.touch_row(row);
      st.records[row] = work.records[p];
      if (keeps_arguments) st.kept_arguments[row] = work.arguments[p];
    }
    std::sort(report_.changed.begin(), report_.changed.end());
    for (std::uint32_t row : landed_replies_) s_.replies_.erase(row);
    if (!st.families) {
      s_.touch_families();
      st.families.emplace();
    }
    st.settled = true;
    report_.passes = call.pass;
  }

  // --- GateServices -------------------------------------------------------

  std::expected<Evaluated, EvaluationFault> evaluate(plan::CodeRange code, bool, const plan::ResourceRow*) override {
    auto value = evaluate_settled(code, {});
    if (!value) return std::unexpected(value.error());
    return Evaluated{std::move(*value), false, {}};
  }
  bool data_source_ready() override { return true; }
  bool data_source_held() override { return s_.sources_held_; }
  bool settled() override { return s_.state_.settled; }
  DeriveInputs argument_inputs_changed(std::uint32_t plan_row) override {
    const plan::ResourceRow& declared = s_.plan_.resources.at(plan_row);
    DeriveInputs worst = DeriveInputs::Unchanged;
    for (std::uint32_t k = 0; k < declared.args.count; ++k) {
      auto i = inputs_changed(s_.argument_reads_.at(declared.args.first + k), *call_);
      if (static_cast<std::uint8_t>(i) > static_cast<std::uint8_t>(worst)) worst = i;
    }
    return worst;
  }
  std::optional<std::vector<plan::Value>> kept_arguments(std::uint32_t row) override {
    if (row >= s_.state_.kept_arguments.size()) return std::nullopt;
    return s_.state_.kept_arguments[row];
  }
  std::optional<bool> family_record_nonempty(std::uint32_t, std::optional<std::uint32_t>) override { return false; }
  std::optional<MemberRecord> build_member_record(std::uint32_t, const std::vector<plan::Value>&,
                                                  std::vector<std::uint32_t>&) override {
    return std::nullopt;
  }
  MemberRecord default_member_record(std::uint32_t) override { return MemberRecord{}; }
  std::vector<PlanRead> derive_reads(std::uint32_t) override { return {}; }
  std::vector<PlanRead> resource_reads(std::uint32_t) override { return {}; }
  bool resource_not_ready(std::uint32_t) override { return false; }
  std::optional<RouteParameterRefusal>& route_refusal() override { return s_.state_.derives.route_refusal; }

  // --- Answerers ----------------------------------------------------------

  std::uint64_t enter_ask(std::uint32_t) override { return 0; }
  void leave_ask(std::uint64_t) override {}
  void set_fixture_marker(std::optional<std::uint32_t>) override {}
  bool is_bound_module(std::string_view) override { return false; }
  std::optional<std::variant<plan::Value, AskFailure>> native_source(std::string_view, std::span<const plan::Value>,
                                                                     std::uint32_t) override {
    return std::nullopt;
  }
  std::optional<FixtureAnswer> fixture(std::string_view, bool) override { return std::nullopt; }
  bool has_fixture_rule(std::string_view) override { return false; }
  void log_query(std::string_view, std::string_view) override {}
  void drain_log_lines() override {}
  std::optional<plan::Value> delivery_fact(std::string_view) override { return std::nullopt; }
  std::optional<plan::Value> activities_answer(std::uint32_t) override { return std::nullopt; }
  AskOutcome fact_answer(std::string_view source, std::uint32_t, std::span<const plan::Value> arguments) override {
    return s_.sources_->ask(asking_, source, arguments);
  }
  bool has_surface_hook() override { return false; }
  std::optional<std::string> canvas_metrics_misfit(std::uint32_t) override { return std::nullopt; }
  AskOutcome surface(std::string_view source, const plan::ResourceRow&) override {
    return AskFailure{asking_, 2, fmt::format("{} has no surface here", source)};
  }
  AskOutcome call_module(std::uint32_t, std::string_view source, std::span<const plan::Value> arguments) override {
    return s_.sources_->ask(asking_, source, arguments);
  }
  AskOutcome fetch(std::uint32_t fetch, std::string_view source, std::span<const plan::Value> arguments) override {
    if (s_.driver_) {
      auto request = plan_fetch_request(s_.plan_, s_.plan_.fetches.at(fetch), arguments);
      if (auto answer = answer_through_driver(*s_.driver_, asking_, std::move(request))) return std::move(*answer);
    }
    return s_.sources_->ask(asking_, source, arguments);
  }
  AskOutcome request(std::uint32_t, std::string_view source, std::span<const plan::Value> arguments) override {
    return s_.sources_->ask(asking_, source, arguments);
  }
  void after_ask() override {}

  // --- KeyedServices ------------------------------------------------------

  std::expected<plan::Value, EvaluationFault> subject(std::uint32_t family) override {
    const plan::ResourceRow& declared = s_.plan_.resources.at(family);
    if (declared.each.count < 2) base::internal_fault("a family");
    return evaluate_settled(s_.plan_.args.at(declared.each.first).expr, {});
  }
  std::expected<plan::Value, EvaluationFault> key(std::uint32_t family, const plan::Value& element) override {
    const plan::ResourceRow& declared = s_.plan_.resources.at(family);
    plan::Value params[1] = {element};
    return evaluate_settled(s_.plan_.args.at(declared.each.first + 1).expr, params);
  }
  bool subject_changed(std::uint32_t family) override {
    const plan::ResourceRow& declared = s_.plan_.resources.at(family);
    return inputs_changed(s_.argument_reads_.at(declared.each.first), *call_) != DeriveInputs::Unchanged;
  }
  std::vector<KeyedMember> members(std::uint32_t family) override {
    std::vector<KeyedMember> out;
    for (std::uint32_t r = static_cast<std::uint32_t>(s_.plan_.resources.size()); r < s_.rows_.size(); ++r) {
      const ResourceRow& row = s_.rows_.row(r);
      if (!row.family_member || row.family_member->family_row != family) continue;
      out.push_back({r, row.family_member->key, row.dropped, row.pending && !row.dropped});
    }
    return out;
  }
  void assign_row(std::uint32_t row, const std::string& key, const plan::Value& element) override {
    const ResourceRow& current = s_.rows_.row(row);
    bool same = !current.dropped && current.family_member && current.family_member->key == key &&
                current.family_member->arguments.size() == 1 && same_value(current.family_member->arguments[0], element);
    if (same) return;
    s_.rows_.checkpoint_resource(row);
    ResourceRow& r = s_.rows_.row_for_change(row);
    r.dropped = false;
    r.family_member->key = key;
    r.family_member->arguments = {element};
  }
  std::uint32_t new_row(std::uint32_t family, const std::string& key, const plan::Value& element) override {
    const plan::ResourceRow& declared = s_.plan_.resources.at(family);
    ResourceRow row;
    plan::ResourceRow copy = declared;
    copy.each = {};
    const plan::TypeRow& list = s_.plan_.types.at(declared.ty);
    if (list.kind != plan::TypeKind::List || !list.elem) base::internal_fault("a list type");
    copy.ty = *list.elem;
    row.inline_plan_row = copy;
    row.family_key = family;
    row.family_member = FamilyMemberSource{key, {element}, true, family, false, true};
    auto index = static_cast<std::uint32_t>(s_.rows_.size());
    s_.rows_.append_row(std::move(row));
    s_.rows_.checkpoint_resource(index);
    return index;
  }
  void drop_row(std::uint32_t row) override {
    s_.rows_.checkpoint_resource(row);
    s_.rows_.row_for_change(row).dropped = true;
  }
  void add_member(SettlementWork& work, std::uint32_t row) override {
    work.add_member(row);
    std::uint32_t p = *work.position_of(row);
    if (row < s_.state_.records.size() && s_.state_.records[row]) {
      work.records[p] = s_.state_.records[row];
      work.shared[p] = work.records[p]->answer;
      work.answered[p] = work.shared[p] ? 1 : 0;
    }
  }

  // --- FamilyRefreshServices ---------------------------------------------

  std::vector<std::uint64_t> changed_store_keys(std::uint64_t) override { return {}; }
  DeriveInputs source_inputs(std::uint32_t family) override {
    const plan::ResourceRow& declared = s_.plan_.resources.at(family);
    return inputs_changed(s_.argument_reads_.at(declared.each.first), *call_);
  }
  std::uint32_t argument_records(std::uint32_t) override { return 0; }
  DeriveInputs argument_inputs(std::uint32_t, std::uint32_t) override { return DeriveInputs::Unchanged; }
  Gate evaluate_gate(std::uint32_t family) override {
    const plan::ResourceRow& declared = s_.plan_.resources.at(family);
    if (declared.gate.count == 0) return Gate::None;
    auto v = evaluate_settled(s_.plan_.args.at(declared.gate.first).expr, {});
    if (!v) return v.error().kind == kPendingFault ? Gate::Pending : Gate::Closed;
    return v->is_bool() && v->as_bool() ? Gate::Open : Gate::Closed;
  }
  Argument reevaluate_argument(std::uint32_t, std::uint32_t, std::uint32_t) override { return Argument::Changed; }

 private:
  // Copies the pass's derive values below `limit` that the evaluator has not
  // seen yet; a new pass starts again from nothing.
  void sync(const SettleCall& call, std::uint32_t limit) {
    if (pass_ != call.pass) {
      pass_ = call.pass;
      std::fill(pass_values_.begin(), pass_values_.end(), plan::Value::absent());
      synced_ = 0;
    }
    const auto& values = call.pass_state.derive_values;
    for (std::uint32_t j = synced_; j < limit && j < values.size(); ++j)
      if (values[j] && pass_values_[j].is_absent()) pass_values_[j] = *values[j];
    // Pending derives stay absent; the next sweep looks at them again.
    synced_ = std::max(synced_, limit);
  }

  // Code other than a derive's runs after the derive sweep: it sees every
  // derive the pass has settled.
  std::expected<plan::Value, EvaluationFault> evaluate_settled(plan::CodeRange code,
                                                               std::span<const plan::Value> params) {
    sync(*call_, static_cast<std::uint32_t>(s_.plan_.derives.size()));
    return evaluate_code(code, params);
  }

  std::expected<plan::Value, EvaluationFault> evaluate_code(plan::CodeRange code, std::span<const plan::Value> params) {
    VmEnv env = s_.vm_->env();
    env.slots = s_.slots_;
    env.resources = &s_.columns_;
    env.derive_values = pass_values_;
    env.params = params;
    EvalShared shared;
    auto r = evaluate_span(env, CodeSpan{code.start, code.length}, shared);
    if (!r) return std::unexpected(fault_of(r.error()));
    return std::move(*r);
  }

  DeriveInputs inputs_changed(const Reads& reads, const SettleCall& call) {
    if (reads.forced) return DeriveInputs::Forced;
    const plan_index::DependencyTables& d = s_.deps_;
    const std::uint64_t S = d.slots, D = d.derives, R = d.resources, M = d.mutations;
    for (std::uint64_t bit : reads.bits) {
      if (bit < S) {
        if (bit >= slot_changed_.size() || slot_changed_[bit]) return DeriveInputs::Changed;
      } else if (bit < S + D) {
        std::uint64_t i = bit - S;
        if (call.pass_state.changed[i] || !call.pass_state.derive_values[i]) return DeriveInputs::Changed;
      } else if (bit < S + D + 3 * R || (bit >= S + D + 3 * R + M && bit < S + D + 4 * R + M)) {
        std::uint64_t r = bit < S + D + 3 * R ? (bit - S - D) % R : bit - S - D - 3 * R - M;
        if (!call.work.finished[r] || call.work.changed[r]) return DeriveInputs::Changed;
      } else if (bit >= S + D + 4 * R + M) {
        return DeriveInputs::Forced;  // the clock
      }
    }
    return DeriveInputs::Unchanged;
  }

  // A finished plan row shows its member's answer to the code that reads it.
  void publish(SettleCall& call, std::uint32_t position) {
    std::uint32_t row = call.work.rows[position];
    if (row >= s_.columns_.value.size()) return;
    s_.columns_.pending[row] = call.work.pending[position];
    const auto& answer = call.work.shared[position];
    if (!answer) return;
    auto& cell = s_.columns_.value[row];
    if (cell && same_value(cell->value, answer->value)) return;
    auto held = std::make_shared<HeldValue>();
    held->value = answer->value;
    cell = std::move(held);
  }

  std::expected<MemberOutcome, RunnerError> member_body(SettleCall& call, std::uint32_t position) {
    SettlementWork& work = call.work;
    std::uint32_t row = work.rows[position];
    AdmissionContext admission{s_.plan_, s_.rows_, s_.state_.waiting_rows, false};
    switch (admit_member(admission, call, position, row)) {
      case Admission::Skipped:
      case Admission::Finished:
        return MemberOutcome::Finished;
      case Admission::Postponed:
        return MemberOutcome::Postponed;
      case Admission::Admitted:
        break;
    }
    MemberFacts facts;
    auto gate = gate_and_arguments(s_.plan_, s_.rows_, call, *this, position, row, facts);
    if (!gate) return std::unexpected(std::move(gate.error()));
    switch (*gate) {
      case GateOutcome::Postponed:
        return MemberOutcome::Postponed;
      case GateOutcome::Family:
        return family_body(call, position, row);
      case GateOutcome::GateClosed:
        return gate_closed(call, position, row);
      case GateOutcome::Ready:
        break;
    }
    return answer_member(call, position, row, facts);
  }

  // The gate sends the member on without asking: it keeps no answer.
  std::expected<MemberOutcome, RunnerError> gate_closed(SettleCall& call, std::uint32_t position, std::uint32_t row) {
    if (row < s_.rows_.size() && s_.rows_.row(row).first_placeholder_mark) {
      s_.rows_.checkpoint_resource(row);
      s_.rows_.row_for_change(row).first_placeholder_mark = false;
    }
    std::erase(call.asked_again, row);
    std::erase(s_.state_.waiting_rows, row);
    // Pending while a request of the row that has not landed is in flight
    // (its answer lands once the gate opens again); the row's own mark
    // where requests are not tracked.
    bool in_flight = s_.in_flight_ ? !s_.in_flight_->slots_for_target(RequestTarget::resource(row)).empty()
                                   : row < s_.rows_.size() && s_.rows_.row(row).pending;
    call.work.pending[position] = in_flight ? 1 : 0;
    return MemberOutcome::Finished;
  }

  std::expected<MemberOutcome, RunnerError> answer_member(SettleCall& call, std::uint32_t position, std::uint32_t row,
                                                          const MemberFacts& facts) {
    SettlementWork& work = call.work;
    const ResourceRow& r = s_.rows_.row(row);
    const plan::ResourceRow& declared = facts.declaration;
    std::string name(plan::expect_plan_string(s_.plan_, declared.name));
    const std::optional<MemberRecord>& record = work.records[position];

    // A row failed from outside at these arguments shows its failure until
    // it is asked again.
    if (auto failed = s_.state_.failed.find(row); failed != s_.state_.failed.end()) {
      if (!facts.asked_again_listed && same_arguments(failed->second.arguments, facts.arguments)) {
        report_.failures.push_back(fmt::format("{}: {}", name, failed->second.message));
        if (!record || !record->answer) {
          work.shared[position].reset();
          return MemberOutcome::Finished;
        }
        return write_back(call, position, row, record->answer, record->arguments);
      }
      s_.state_.failed.erase(failed);
    }

    bool arguments_valid = std::all_of(facts.arguments.begin(), facts.arguments.end(), value_is_finite);
    if (auto shown = last_session_answer(call, position, row, name, facts, arguments_valid)) return std::move(*shown);
    KeptWaitAction waited = kept_wait(call, position, row, name, facts, arguments_valid);

    ReuseFacts f;
    f.kept_wait_pending = waited.pending;
    f.acted_open = waited.acted_open;
    f.has_record = record && record->answer;
    f.arguments_valid = arguments_valid;
    f.listed = facts.asked_again_listed;
    f.same_arguments = f.has_record && !f.listed && r.answer && r.answer->arguments &&
                       same_arguments(*r.answer->arguments, facts.arguments);
    // A row showing a kept answer answers for its identifying arguments.
    if (f.has_record && !f.listed && r.shows_kept && record->kept_identifying != 0) {
      std::size_t identifying = record->kept_identifying;
      f.same_arguments = f.same_arguments ||
                         (record->arguments.size() >= identifying && facts.arguments.size() >= identifying &&
                          same_arguments(std::span(record->arguments).first(identifying),
                                         std::span(facts.arguments).first(identifying)));
    }
    f.current_arguments_equal = f.has_record && same_arguments(record->arguments, facts.arguments);
    f.source_open = facts.source_open;
    f.observation_fresh = !facts.asked;
    f.member_answered = work.answered[position] != 0;
    f.member_asked_for_placeholder = work.asked_for_placeholder[position] != 0;
    f.renewal = (r.family_member || r.list_entry) ? r.refresh_due : call.full;
    f.instance_row = r.family_member || r.list_entry;
    f.has_build_time_answer = declared.initial.length != 0;
    if (auto waited = reply_or_wait(call, position, row, name, facts)) return std::move(*waited);
    ReuseDecision decision = decide_reuse(f);
    if (decision.leaves_asked_again) std::erase(call.asked_again, row);

    switch (decision.route) {
      case ReuseDecision::Route::Reused:
        std::erase(s_.state_.waiting_rows, row);
        return write_back(call, position, row, record->answer, record->arguments);
      case ReuseDecision::Route::PlanFault:
        return std::unexpected(source_failure_error(name, 2, "the build-time answer's arguments do not decode"));
      case ReuseDecision::Route::BuildTime: {
        plan::ByteCursor cursor(s_.plan_.data.bytes().subspan(declared.initial.start, declared.initial.length));
        auto value = plan::decode_value(cursor);
        if (!value) return std::unexpected(RunnerError::plan(std::move(value.error())));
        append_once(s_.state_.waiting_rows, row);
        return land_value(call, position, row, declared, std::move(*value), facts.arguments, false);
      }
      case ReuseDecision::Route::NotAsked:
        return std::unexpected(ask_error(placeholder_failure(name, std::nullopt)));
      case ReuseDecision::Route::Ask:
        break;
    }

    // Preparing the ask: the member reset for a new request.
    reset_for_ask(s_.rows_, work, position, row, facts.asked_again_listed, s_.state_.waiting_rows);
    std::erase(call.asked_again, row);
    asking_ = name;
    report_.asks.push_back(fmt::format("{}({})", name, arguments_text(facts.arguments)));
    report_.asked.emplace_back(row, facts.arguments);
    AskOutcome outcome = ask_resource(s_.plan_, s_.conform_, s_.rows_, *this, row, facts.arguments);
    outcome = conform_answer(s_.plan_, s_.conform_, s_.rows_, row, std::move(outcome));
    if (auto* failure = std::get_if<AskFailure>(&outcome)) return land_failure(call, position, row, *failure);
    if (const auto* pending = std::get_if<PendingAsk>(&outcome)) {
      // The member shows what it showed while the answer is on its way; a
      // row that starts waiting has changed for the code that asks.
      if (s_.in_flight_ && !s_.in_flight_->has_ticket(pending->ticket))
        s_.in_flight_->push_in_flight(InFlightRequest{pending->ticket, RequestTarget::resource(row),
                                                      socket_state::kNotSocket, nullptr,
                                                      fmt::format("resource {}", name), facts.arguments, std::nullopt});
      work.pending[position] = 1;
      work.changed[position] = 0;
      if (!s_.rows_.row(row).pending) {
        s_.rows_.checkpoint_resource(row);
        s_.rows_.row_for_change(row).pending = true;
        work.changed[position] = 1;
        ++s_.state_.change_counter;
      }
      return MemberOutcome::Finished;
    }
    return land_value(call, position, row, declared, std::get<plan::Value>(std::move(outcome)), facts.arguments, true);
  }

  // The key of a resource's kept answer.
  static std::string kept_key(std::string_view name) { return std::string(kKeptPrefix).append(name); }

  void forget_kept(std::uint32_t row, std::string_view name) {
    s_.rows_.checkpoint_resource(row);
    ResourceRow& r = s_.rows_.row_for_change(row);
    r.shows_kept = false;
    r.recorded_arguments.reset();
    if (s_.kept_) s_.kept_->forget(kept_key(name));
  }

  // The kept answer of the last session, judged once against the member's
  // identifying arguments (those the row's recorded arguments cover): shown
  // when they match and the kept entry still fits the resource (same
  // content hash, same recorded arguments, a value of the declared type);
  // forgotten when they differ; left while arguments are not known yet.
  std::optional<std::expected<MemberOutcome, RunnerError>> last_session_answer(SettleCall& call,
                                                                               std::uint32_t position,
                                                                               std::uint32_t row,
                                                                               const std::string& name,
                                                                               const MemberFacts& facts, bool valid) {
    const ResourceRow& r = s_.rows_.row(row);
    std::optional<MemberRecord>& record = call.work.records[position];
    if (!r.recorded_arguments || (record && record->kept_wait)) return std::nullopt;
    std::vector<plan::Value> recorded = *r.recorded_arguments;
    std::size_t identifying = std::min(recorded.size(), facts.arguments.size());
    std::uint8_t result =
        kept_wait_check(recorded, std::span(facts.arguments).first(identifying), valid);
    const KeptEntry* entry = s_.kept_ ? s_.kept_->find(kept_key(name)) : nullptr;
    bool fits = entry && entry->content_hash == r.content_hash && same_arguments(entry->arguments, recorded) &&
                s_.conform_.conform_value(s_.plan_, entry->answer, facts.declaration.ty);
    switch (last_session_step(result, fits)) {
      case LastSessionAct::Nothing:
        return std::nullopt;
      case LastSessionAct::Forget:
        forget_kept(row, name);
        return std::nullopt;
      case LastSessionAct::Drop:
        s_.rows_.checkpoint_resource(row);
        s_.rows_.row_for_change(row).recorded_arguments.reset();
        return std::nullopt;
      case LastSessionAct::Show:
        break;
    }
    plan::Value value = entry->answer;
    s_.rows_.checkpoint_resource(row);
    ResourceRow& changed = s_.rows_.row_for_change(row);
    changed.recorded_arguments.reset();
    changed.shows_kept = true;
    changed.kept_taken = true;
    report_.kept.push_back(fmt::format("{} shows its kept answer from the last session", name));
    auto landed = land_value(call, position, row, facts.declaration, std::move(value), facts.arguments, false);
    if (landed && record) {
      record->kept_wait = !facts.source_open;
      record->kept_keep = facts.declaration.keep;
      record->kept_identifying = static_cast<std::uint32_t>(identifying);
    }
    return landed;
  }

  // A kept answer waiting for the member's identifying arguments: kept
  // while they match, taken as the member's own once the unknown ones are
  // known, forgotten when one differs.
  KeptWaitAction kept_wait(SettleCall& call, std::uint32_t position, std::uint32_t row, const std::string& name,
                           const MemberFacts& facts, bool valid) {
    std::optional<MemberRecord>& record = call.work.records[position];
    if (!record || !record->kept_wait) return {};
    const ResourceRow& r = s_.rows_.row(row);
    std::size_t identifying = std::min<std::size_t>(record->kept_identifying, record->arguments.size());
    KeptWaitInput in;
    in.result = facts.arguments.size() < identifying
                    ? 2
                    : kept_wait_check(std::span(record->arguments).first(identifying),
                                      std::span(facts.arguments).first(identifying), valid);
    in.kept_taken = r.kept_taken;
    in.source_open = facts.source_open;
    in.record_keep = record->kept_keep;
    KeptWaitAction a = kept_wait_step(in);
    using Act = KeptWaitAction::Act;
    switch (a.act) {
      case Act::Nothing:
        break;
      case Act::Forget:
        forget_kept(row, name);
        break;
      case Act::Take:
        s_.rows_.checkpoint_resource(row);
        s_.rows_.row_for_change(row).shows_kept = false;
        if (s_.kept_) s_.kept_->forget(kept_key(name));
        break;
      case Act::MarkTaken:
      case Act::Show:
        if (!r.kept_taken) {
          s_.rows_.checkpoint_resource(row);
          s_.rows_.row_for_change(row).kept_taken = true;
        }
        if (a.act == Act::Show)
          report_.kept.push_back(fmt::format("{} shows its kept answer from the last session", name));
        break;
    }
    if (a.record_cleared)
      record.reset();
    else
      record->kept_wait = a.kept_wait;
    return a;
  }

  // A member whose request is in flight: the answer that came for it lands
  // now; without one the member waits for it, the request carrying the
  // member's current arguments. A member asked again explicitly drops its
  // request and asks anew.
  std::optional<std::expected<MemberOutcome, RunnerError>> reply_or_wait(SettleCall& call, std::uint32_t position,
                                                                         std::uint32_t row, const std::string& name,
                                                                         const MemberFacts& facts) {
    if (auto it = s_.replies_.find(row);
        it != s_.replies_.end() && std::find(landed_replies_.begin(), landed_replies_.end(), row) == landed_replies_.end()) {
      const RunnerSettlement::WaitingReply& reply = it->second;
      landed_replies_.push_back(row);
      if (s_.in_flight_) s_.in_flight_->remove_request_index(reply.ticket);
      // An answer for arguments the member no longer has is not its answer.
      if (!same_arguments(reply.arguments, facts.arguments)) return std::nullopt;
      std::erase(call.asked_again, row);
      std::erase(s_.state_.waiting_rows, row);
      asking_ = name;
      report_.replies.push_back(fmt::format("{} @{}", name, reply.ticket));
      AskOutcome answer = reply.answer;
      if (auto* failure = std::get_if<AskFailure>(&answer); failure && failure->resource.empty())
        failure->resource = name;
      AskOutcome outcome = conform_answer(s_.plan_, s_.conform_, s_.rows_, row, std::move(answer));
      if (auto* failure = std::get_if<AskFailure>(&outcome)) return land_failure(call, position, row, *failure);
      if (std::holds_alternative<PendingAsk>(outcome)) base::internal_fault("a reply that is itself pending");
      return land_value(call, position, row, facts.declaration, std::get<plan::Value>(std::move(outcome)),
                        reply.arguments, true);
    }
    if (!s_.in_flight_) return std::nullopt;
    auto requests = s_.in_flight_->slots_for_target(RequestTarget::resource(row));
    if (requests.empty()) return std::nullopt;
    if (facts.asked_again_listed) {
      std::vector<Ticket> tickets;
      for (const InFlightRequest* r : requests) tickets.push_back(r->ticket);
      for (Ticket t : tickets) s_.in_flight_->remove_request_index(t);
      return std::nullopt;
    }
    InFlightRequest* request = s_.in_flight_->in_flight_slot(requests.back()->ticket);
    carry_member_arguments(request->arguments, request->first_arguments, facts.arguments);
    std::erase(call.asked_again, row);
    call.work.pending[position] = 1;
    return MemberOutcome::Finished;
  }

  // Lands a failure: kept beside the answer the member already shows when the
  // failure is one a member can wait through, else the end of the settlement.
  std::expected<MemberOutcome, RunnerError> land_failure(SettleCall& call, std::uint32_t position, std::uint32_t row,
                                                         const AskFailure& failure) {
    const std::optional<MemberRecord>& record = call.work.records[position];
    LandingFacts facts;
    facts.has_member_record = record && record->answer;
    facts.has_current_answer = facts.has_member_record || call.work.shared[position];
    switch (landing_route(AskOutcome{failure}, facts)) {
      case LandingRoute::BesideAnswer:
      case LandingRoute::LandFailure:
      case LandingRoute::Wait:
        break;
      default:
        return std::unexpected(ask_error(failure));
    }
    if (row < s_.columns_.failed.size()) {
      s_.columns_.failed[row] = 1;
      s_.columns_.failure[row] = FailureRecord{FailureKind::Error, failure.message, std::nullopt};
    }
    report_.failures.push_back(fmt::format("{}: {}", failure.resource, failure.message));
    if (!record) return write_back(call, position, row, call.work.shared[position], {});
    return write_back(call, position, row, record->answer, record->arguments);
  }

  // Lands a value: a new shared answer unless it is the same answer as the
  // member's last one.
  std::expected<MemberOutcome, RunnerError> land_value(SettleCall& call, std::uint32_t position, std::uint32_t row,
                                                       const plan::ResourceRow& declared, plan::Value value,
                                                       const std::vector<plan::Value>& arguments, bool asked) {
    if (!s_.conform_.conform_value(s_.plan_, value, declared.ty)) {
      return std::unexpected(
          RunnerError::make(RunnerError::Kind::Shape, {std::string(plan::expect_plan_string(s_.plan_, declared.name)),
                                                       "the answer does not fit the resource's declared type"}));
    }
    auto answer = std::make_shared<SharedAnswer>();
    answer->kind = asked ? 0 : 2;
    answer->arguments = arguments;
    answer->value = std::move(value);
    if (asked) answer->number = ++s_.state_.answer_sequence;
    call.work.pending[position] = 0;
    if (row < s_.columns_.failed.size()) {
      s_.columns_.failed[row] = 0;
      s_.columns_.failure[row].reset();
    }
    bool was_pending = s_.rows_.row(row).pending;
    if (was_pending) {
      s_.rows_.checkpoint_resource(row);
      s_.rows_.row_for_change(row).pending = false;
    }
    // The source's own answer takes the place of a kept one.
    if (asked && s_.rows_.row(row).shows_kept) {
      s_.rows_.checkpoint_resource(row);
      s_.rows_.row_for_change(row).shows_kept = false;
      if (call.work.records[position]) call.work.records[position]->kept_identifying = 0;
    }
    auto landed = write_back(call, position, row, std::move(answer), arguments);
    if (was_pending && !call.work.changed[position]) {
      call.work.changed[position] = 1;
      ++s_.state_.change_counter;
    }
    return landed;
  }

  // Writes the member's answer to its row and its member record; the member
  // changed unless the answer is the same answer as before.
  std::expected<MemberOutcome, RunnerError> write_back(SettleCall& call, std::uint32_t position, std::uint32_t row,
                                                       std::shared_ptr<const SharedAnswer> answer,
                                                       const std::vector<plan::Value>& arguments) {
    SettlementWork& work = call.work;
    std::optional<MemberRecord>& record = work.records[position];
    std::shared_ptr<const SharedAnswer> previous = record ? record->answer : nullptr;
    bool changed = answer_changed(previous, answer);
    if (!changed) answer = previous;
    work.shared[position] = answer;
    work.changed[position] = changed ? 1 : 0;
    work.answered[position] = 1;
    if (!record) record = MemberRecord{};
    record->arguments = arguments;
    record->answer = answer;
    if (changed) {
      record->settle_stamp = ++s_.state_.change_counter;
      s_.stamp_row_change(row);
      s_.rows_.checkpoint_resource(row);
      ResourceRow& r = s_.rows_.row_for_change(row);
      ResourceAnswer shown;
      shown.values = {answer->value};
      shown.arguments = arguments;
      shown.generation = answer->number.value_or(0);
      r.answer = std::move(shown);
      r.current = true;
    }
    return MemberOutcome::Finished;
  }

  FamilyRowFacts row_facts(std::uint32_t row) {
    FamilyRowFacts facts;
    facts.settled_arguments = row < s_.state_.kept_arguments.size() && s_.state_.kept_arguments[row].has_value();
    return facts;
  }

  std::expected<MemberOutcome, RunnerError> family_body(SettleCall& call, std::uint32_t position, std::uint32_t row) {
    std::string name(plan::expect_plan_string(s_.plan_, s_.plan_.resources.at(row).name));
    s_.touch_families();
    FamilyTable* table = s_.state_.families ? &*s_.state_.families : nullptr;
    auto entry = call.pass_state.families.find(row);
    if (entry == call.pass_state.families.end()) {
      auto keyed = settle_keyed_family(name, row, call, table, *this);
      if (!keyed) return std::unexpected(std::move(keyed.error()));
      if (*keyed == KeyedStep::Postponed) return MemberOutcome::Postponed;
      entry = call.pass_state.families.find(row);
    }
    auto facts = [this](std::uint32_t r) { return row_facts(r); };
    FamilyOutcome out;
    std::string how;
    if (const auto* listed = std::get_if<ListedFamily>(&entry->second)) {
      if (!s_.state_.families) s_.state_.families.emplace();
      out = settle_listed_family(*s_.state_.families, row, *listed, call.work, facts);
      how = fmt::format("{} listed {}", name, listed->order.size());
    } else {
      const auto& incremental = std::get<IncrementalFamily>(entry->second);
      out = settle_incremental_family(table, row, incremental, call.work, facts);
      how = fmt::format("{} incremental {}", name, incremental.changed.size());
    }
    if (out.step == FamilyStep::Postponed) return MemberOutcome::Postponed;
    report_.families.push_back(std::move(how));
    call.work.pending[position] = out.pending ? 1 : 0;
    call.work.not_current[position] = out.not_current ? 1 : 0;
    const SettledFamily& family = s_.state_.families->at(row);
    const auto& previous = call.work.shared[position];
    if (!previous || out.changed || !previous->value.is_list()) {
      auto answer = std::make_shared<SharedAnswer>();
      answer->kind = 2;
      answer->value = plan::list_value(family.shown->collect());
      return write_back(call, position, row, std::move(answer), {});
    }
    call.work.changed[position] = 0;
    return MemberOutcome::Finished;
  }

  RunnerSettlement& s_;
  SettlementReport& report_;
  SettleCall* call_ = nullptr;
  std::vector<std::uint8_t> slot_changed_;
  std::vector<plan::Value> pass_values_;
  std::uint32_t pass_ = 0;
  std::uint32_t synced_ = 0;
  std::uint32_t last_derive_ = ~0u;
  std::string asking_;
  std::vector<std::uint32_t> landed_replies_;
};

// ---------------------------------------------------------------------------

RunnerSettlement::RunnerSettlement(const plan::Plan& plan, ResourceTable& rows, std::shared_ptr<SourceAnswers> sources)
    : plan_(plan), rows_(rows), sources_(std::move(sources)), vm_(std::make_unique<RunnerVm>(vm_plan_of(plan))) {
  if (rows_.size() < plan.resources.size())
    base::internal_fault(fmt::format("{} resource rows for {} declared resources", rows_.size(), plan.resources.size()));
  plan_index::DepCounts counts{static_cast<std::uint32_t>(plan.slots.size()),
                               static_cast<std::uint32_t>(plan.derives.size()),
                               static_cast<std::uint32_t>(plan.resources.size()),
                               static_cast<std::uint32_t>(plan.mutations.size())};
  deps_.present = true;
  deps_.slots = counts.slots;
  deps_.derives = counts.derives;
  deps_.resources = counts.resources;
  deps_.mutations = counts.mutations;
  for (std::uint32_t i = 0; i < plan.derives.size(); ++i)
    deps_.derives_records.push_back(plan_index::code_dependencies(plan, counts, plan.derives[i].body, std::nullopt,
                                                                  deps_.derives_records, i, false));
  for (const plan::ArgRow& arg : plan.args)
    argument_reads_.push_back(reads_of(plan_index::code_dependencies(plan, counts, arg.expr, std::nullopt,
                                                                     deps_.derives_records, counts.derives, true)));
  for (const auto& record : deps_.derives_records) derive_reads_.push_back(reads_of(record));
  columns_.value.resize(plan.resources.size());
  columns_.failed.assign(plan.resources.size(), 0);
  columns_.pending.assign(plan.resources.size(), 0);
  columns_.failure.resize(plan.resources.size());
  // The slots' initial values.
  for (const plan::SlotRow& slot : plan.slots) {
    VmEnv env = vm_->env();
    EvalShared shared;
    auto v = evaluate_span(env, CodeSpan{slot.init.start, slot.init.length}, shared);
    slots_.push_back(v ? std::move(*v) : plan::Value::none());
  }
}

RunnerSettlement::~RunnerSettlement() = default;

// ---------------------------------------------------------------------------
// The checkpoint over the settled state.

SettledStateMark RunnerSettlement::open_state_checkpoint() {
  if (next_generation_ == std::numeric_limits<std::uint64_t>::max())
    base::internal_fault("settled state checkpoint generation overflow");
  Opened o;
  o.generation = next_generation_++;
  o.derive_log = derive_log_.size();
  o.slot_log = slot_log_.size();
  o.row_log = row_log_.size();
  o.input_log = input_log_.size();
  o.family_log = family_log_.size();
  o.kept = state_.derives.kept.size();
  o.kept_marks = state_.derives.kept_marks.size();
  o.slots = state_.slots.size();
  o.records = state_.records.size();
  o.kept_arguments = state_.kept_arguments.size();
  o.changed_at = state_.changed_at.size();
  o.change_counter = state_.change_counter;
  o.answer_sequence = state_.answer_sequence;
  o.evaluations = state_.derives.evaluations;
  o.settled = state_.settled;
  o.route_refusal = state_.derives.route_refusal;
  o.waiting_rows = state_.waiting_rows;
  o.replies = replies_;
  o.failed = state_.failed;
  opened_.push_back(std::move(o));
  return SettledStateMark{static_cast<std::uint32_t>(opened_.size()), opened_.back().generation};
}

void RunnerSettlement::close_checkpoint(const SettledStateMark& mark) {
  base::check(!opened_.empty() && mark.depth == opened_.size() && mark.generation == opened_.back().generation,
              "the innermost settled state checkpoint is closed");
}

void RunnerSettlement::keep_state_changes(const SettledStateMark& mark) {
  close_checkpoint(mark);
  opened_.pop_back();
  if (!opened_.empty()) return;
  // Nothing can be rolled back any more.
  derive_log_.clear();
  slot_log_.clear();
  row_log_.clear();
  input_log_.clear();
  family_log_.clear();
}

void RunnerSettlement::roll_back_state(const SettledStateMark& mark) {
  close_checkpoint(mark);
  Opened& o = opened_.back();
  DeriveState& derives = state_.derives;
  while (derive_log_.size() > o.derive_log) {
    auto& [i, copy] = derive_log_.back();
    if (i < derives.kept.size()) derives.kept[i] = std::move(copy.kept);
    if (i < derives.kept_marks.size() && copy.mark) derives.kept_marks[i] = *copy.mark;
    derive_stamps_[i] = 0;
    derive_log_.pop_back();
  }
  while (slot_log_.size() > o.slot_log) {
    auto& [i, copy] = slot_log_.back();
    if (i < state_.slots.size()) state_.slots[i] = std::move(copy);
    slot_stamps_[i] = 0;
    slot_log_.pop_back();
  }
  while (row_log_.size() > o.row_log) {
    auto& [row, copy] = row_log_.back();
    if (row < state_.records.size()) state_.records[row] = std::move(copy.record);
    if (row < state_.kept_arguments.size()) state_.kept_arguments[row] = std::move(copy.arguments);
    if (row < state_.changed_at.size()) state_.changed_at[row] = copy.changed_at;
    row_stamps_[row] = 0;
    row_log_.pop_back();
  }
  while (input_log_.size() > o.input_log) {
    auto& [i, copy] = input_log_.back();
    slots_.at(i) = std::move(copy);
    input_stamps_[i] = 0;
    input_log_.pop_back();
  }
  while (family_log_.size() > o.family_log) {
    state_.families = std::move(family_log_.back());
    family_stamp_ = 0;
    family_log_.pop_back();
  }
  if (derives.kept.size() > o.kept) derives.kept.resize(o.kept);
  if (derives.kept_marks.size() > o.kept_marks) derives.kept_marks.resize(o.kept_marks);
  if (state_.slots.size() > o.slots) state_.slots.resize(o.slots);
  if (state_.records.size() > o.records) state_.records.resize(o.records);
  if (state_.kept_arguments.size() > o.kept_arguments) state_.kept_arguments.resize(o.kept_arguments);
  if (state_.changed_at.size() > o.changed_at) state_.changed_at.resize(o.changed_at);
  state_.change_counter = o.change_counter;
  state_.answer_sequence = o.answer_sequence;
  derives.evaluations = o.evaluations;
  state_.settled = o.settled;
  derives.route_refusal = std::move(o.route_refusal);
  state_.waiting_rows = std::move(o.waiting_rows);
  replies_ = std::move(o.replies);
  state_.failed = std::move(o.failed);
  opened_.pop_back();
}

// Whether the element at `index` is copied now: a checkpoint is open, the
// element was there when it opened, and it has not copied it yet.
bool RunnerSettlement::copies(std::vector<std::uint64_t>& stamps, std::size_t index, std::size_t length_at_opening) {
  if (opened_.empty() || index >= length_at_opening) return false;
  if (stamps.size() <= index) stamps.resize(index + 1, 0);
  std::uint64_t generation = opened_.back().generation;
  if (stamps[index] == generation) return false;
  stamps[index] = generation;
  return true;
}

void RunnerSettlement::touch_derive(std::size_t i) {
  if (opened_.empty()) return;
  const Opened& o = opened_.back();
  if (!copies(derive_stamps_, i, std::max(o.kept, o.kept_marks))) return;
  DeriveCopy copy;
  if (i < o.kept) copy.kept = state_.derives.kept[i];
  if (i < o.kept_marks) copy.mark = state_.derives.kept_marks[i];
  derive_log_.push_back({i, std::move(copy)});
}

void RunnerSettlement::touch_settled_slot(std::size_t i) {
  if (opened_.empty() || !copies(slot_stamps_, i, opened_.back().slots)) return;
  slot_log_.push_back({i, state_.slots[i]});
}

void RunnerSettlement::touch_row(std::size_t row) {
  if (opened_.empty()) return;
  const Opened& o = opened_.back();
  if (!copies(row_stamps_, row, std::max({o.records, o.kept_arguments, o.changed_at}))) return;
  RowCopy copy;
  if (row < o.records) copy.record = state_.records[row];
  if (row < o.kept_arguments) copy.arguments = state_.kept_arguments[row];
  if (row < o.changed_at) copy.changed_at = state_.changed_at[row];
  row_log_.push_back({row, std::move(copy)});
}

void RunnerSettlement::stamp_row_change(std::size_t row) {
  touch_row(row);
  if (state_.changed_at.size() <= row) state_.changed_at.resize(row + 1, 0);
  state_.changed_at[row] = state_.change_counter;
}

void RunnerSettlement::touch_families() {
  if (opened_.empty() || family_stamp_ == opened_.back().generation) return;
  family_stamp_ = opened_.back().generation;
  family_log_.push_back(state_.families);
}

std::expected<std::uint32_t, std::string> RunnerSettlement::deliver_answer(Ticket ticket, AskOutcome answer) {
  const InFlightRequest* request = in_flight_ ? in_flight_->in_flight_index_of(ticket) : nullptr;
  if (!request || request->target.kind != RequestTarget::Kind::Resource || request->target.first >= rows_.size())
    return std::unexpected(fmt::format("no request @{} in flight for a resource", ticket));
  if (std::holds_alternative<PendingAsk>(answer)) return std::unexpected(std::string("a reply cannot be pending"));
  auto row = static_cast<std::uint32_t>(request->target.first);
  replies_[row] = WaitingReply{ticket, request->arguments, std::move(answer)};
  return row;
}

void RunnerSettlement::write_slot(std::uint32_t slot, plan::Value value) {
  if (slot >= slots_.size()) base::internal_fault(fmt::format("slot {} of {}", slot, slots_.size()));
  if (!opened_.empty() && copies(input_stamps_, slot, slots_.size())) input_log_.push_back({slot, slots_[slot]});
  slots_[slot] = std::move(value);
}

RunnerSettlement::Reads RunnerSettlement::reads_of(const plan_index::DepRecord& record) {
  Reads reads;
  reads.forced = record.opaque || record.marked_read || record.scoped_slot;
  for (std::size_t w = 0; w < record.reads.words.size(); ++w)
    for (std::uint64_t bits = record.reads.words[w]; bits; bits &= bits - 1)
      reads.bits.push_back(w * 64 + static_cast<std::uint64_t>(__builtin_ctzll(bits)));
  return reads;
}

std::optional<std::uint32_t> RunnerSettlement::slot_named(std::string_view name) const {
  for (std::uint32_t i = 0; i < plan_.slots.size(); ++i)
    if (plan::expect_plan_string(plan_, plan_.slots[i].name) == name) return i;
  return std::nullopt;
}

std::optional<std::uint32_t> RunnerSettlement::derive_named(std::string_view name) const {
  for (std::uint32_t i = 0; i < plan_.derives.size(); ++i)
    if (plan::expect_plan_string(plan_, plan_.derives[i].name) == name) return i;
  return std::nullopt;
}

std::optional<std::uint32_t> RunnerSettlement::resource_named(std::string_view name) const {
  for (std::uint32_t i = 0; i < plan_.resources.size(); ++i)
    if (plan::expect_plan_string(plan_, plan_.resources[i].name) == name) return i;
  return std::nullopt;
}

std::optional<plan::Value> RunnerSettlement::derive_value(std::uint32_t derive) const {
  if (derive >= state_.derives.kept.size()) return std::nullopt;
  return state_.derives.kept[derive];
}

std::optional<plan::Value> RunnerSettlement::row_value(std::uint32_t row) const {
  if (row >= rows_.size() || !rows_.row(row).answer || rows_.row(row).answer->values.empty()) return std::nullopt;
  return rows_.row(row).answer->values[0];
}

void RunnerSettlement::fail_row(std::uint32_t row, std::vector<plan::Value> arguments, std::string message) {
  if (row >= rows_.size()) return;  // made by the refused commit, and gone with it
  if (row < columns_.failed.size()) {
    columns_.failed[row] = 1;
    columns_.failure[row] = FailureRecord{FailureKind::Error, message, std::nullopt};
  }
  state_.failed[row] = SettledState::RowFailure{std::move(arguments), std::move(message)};
}

std::vector<std::uint32_t> RunnerSettlement::family_members(std::uint32_t family) const {
  if (!state_.families) return {};
  auto it = state_.families->find(family);
  return it == state_.families->end() ? std::vector<std::uint32_t>{} : it->second.members;
}

std::string RunnerSettlement::dump() const {
  std::string out = fmt::format("counter {} answers {}\n", state_.change_counter, state_.answer_sequence);
  for (std::size_t i = 0; i < state_.derives.kept.size(); ++i) {
    const auto& v = state_.derives.kept[i];
    out += fmt::format("derive {} {}\n", i, v ? arguments_text(std::span(&*v, 1)) : "-");
  }
  for (std::size_t r = 0; r < state_.records.size(); ++r) {
    const auto& rec = state_.records[r];
    if (!rec) continue;
    out += fmt::format("record {} ({}) stamp {} answer {}{}\n", r, arguments_text(rec->arguments), rec->settle_stamp,
                       rec->answer ? arguments_text(std::span(&rec->answer->value, 1)) : "-",
                       rec->kept_wait ? fmt::format(" kept-wait {}", rec->kept_identifying) : "");
  }
  for (const auto& [row, failure] : state_.failed)
    out += fmt::format("failed {} ({}): {}\n", row, arguments_text(failure.arguments), failure.message);
  for (std::size_t r = 0; r < state_.changed_at.size(); ++r)
    if (state_.changed_at[r] != 0) out += fmt::format("changed {} at {}\n", r, state_.changed_at[r]);
  if (state_.families)
    for (const auto& [row, family] : *state_.families)
      out += fmt::format("family {} members {}\n", row, fmt::join(family.members, " "));
  return out;
}

std::expected<SettlementReport, RunnerError> RunnerSettlement::run_settlement_work(
    std::vector<std::uint32_t>& asked_again, bool full, std::vector<std::uint32_t> dirty,
    std::optional<std::uint32_t> trigger) {
  auto statics = static_cast<std::uint32_t>(plan_.resources.size());
  auto count = static_cast<std::uint32_t>(rows_.size());
  // Rows named from outside that no longer exist (made by a commit that was
  // taken back) have nothing to settle.
  std::erase_if(dirty, [&](std::uint32_t row) { return row >= count; });
  std::erase_if(asked_again, [&](std::uint32_t row) { return row >= count; });
  bool partial = !full && state_.settled;
  // A member row whose answer arrived settles again to land it; an answer
  // for a row that is gone has nowhere to land.
  std::erase_if(replies_, [&](const auto& entry) { return entry.first >= count; });
  for (const auto& [row, reply] : replies_)
    if (row >= statics && row < count && std::find(dirty.begin(), dirty.end(), row) == dirty.end()) dirty.push_back(row);
  SettlementWork work = partial ? SettlementWork::partial_over(statics, dirty) : SettlementWork::full(statics, count);
  SettlementReport report;
  Steps steps(*this, report);
  for (std::uint32_t p = 0; p < work.rows.size(); ++p) {
    std::uint32_t row = work.rows[p];
    if (row < state_.records.size() && state_.records[row]) {
      work.records[p] = state_.records[row];
      work.shared[p] = work.records[p]->answer;
      work.answered[p] = work.shared[p] ? 1 : 0;
    }
    // Every plan row reads as pending until its member settles in this call.
  }
  for (std::uint32_t r = 0; r < statics; ++r) columns_.value[r].reset();
  std::vector<std::uint32_t> named;
  for (std::uint32_t row : dirty)
    if (row >= statics) named.push_back(row);
  auto settled = settle(plan_, conform_, state_.derives, work, asked_again, steps, full, trigger, named);
  // Rows the call did not settle again show their settled answers.
  for (std::uint32_t r = 0; r < statics; ++r) {
    if (columns_.value[r] || r >= state_.records.size() || !state_.records[r] || !state_.records[r]->answer) continue;
    auto held = std::make_shared<HeldValue>();
    held->value = state_.records[r]->answer->value;
    columns_.value[r] = std::move(held);
  }
  if (!settled) return std::unexpected(std::move(settled.error()));
  return report;
}

}  // namespace runner
