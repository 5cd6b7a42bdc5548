#include "runner/settlement/settle.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "base/fault.h"
#include "js/value/conform.h"
#include "plan/plan.h"
#include "runner/conform/conform_cache.h"
#include "runner/vm/sameness.h"

namespace runner {

namespace {

void append_once(std::vector<std::uint32_t>& list, std::uint32_t row) {
  if (std::find(list.begin(), list.end(), row) == list.end()) list.push_back(row);
}

void remove_all(std::vector<std::uint32_t>& list, std::uint32_t row) { std::erase(list, row); }

RunnerError cycle() { return RunnerError::make(RunnerError::Kind::Cycle); }

void begin_pass(const plan::Plan& plan, SettleCall& call, SettleSteps& steps) {
  std::size_t n = plan.derives.size();
  call.pass_state = PassState{};
  call.pass_state.derive_values.assign(n, std::nullopt);
  call.pass_state.changed.assign(n, 0);
  call.pass_state.marks.assign(n, 0);
  call.pass_state.pass_start = steps.change_counter();
}

// The member at `position` through the body, unless finished already.
std::expected<void, RunnerError> visit_member(SettleCall& call, SettleSteps& steps, std::uint32_t position) {
  if (position >= call.work.rows.size())
    base::internal_fault(fmt::format("member position {} of {}", position, call.work.rows.size()));
  if (call.work.finished[position]) return {};
  auto outcome = steps.member(call, position);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (*outcome == MemberOutcome::Finished) {
    call.work.finished[position] = 1;
    call.sweep.progress = true;
  } else {
    call.sweep.nothing_postponed = false;
  }
  return {};
}

std::expected<void, RunnerError> member_loop(SettleCall& call, SettleSteps& steps) {
  SettlementWork& work = call.work;
  for (std::uint32_t p = 0; p < work.static_count; ++p)
    if (auto r = visit_member(call, steps, p); !r) return r;
  if (!call.sweep.family_refresh_done) {
    call.sweep.family_refresh_done = true;
    auto changed = steps.refresh_families(call);
    if (!changed) return std::unexpected(std::move(changed.error()));
    if (*changed) call.sweep.progress = true;
  }
  // Dynamic members by row; the queue may grow while the loop runs.
  std::uint32_t cursor = 0;
  for (;;) {
    auto it = std::lower_bound(work.queue.begin(), work.queue.end(), std::make_pair(cursor, std::uint32_t{0}));
    if (it == work.queue.end() || it->first >= call.sweep.row_count) break;
    cursor = it->first + 1;
    if (auto r = visit_member(call, steps, it->second); !r) return r;
  }
  return {};
}

// Answers whether the pass ends the call (false: another pass is needed).
bool pass_settled(SettleCall& call, SettleSteps& steps) {
  for (std::uint32_t row : call.asked_during_pass) append_once(call.asked_again, row);
  bool asked = !call.asked_during_pass.empty();
  call.asked_during_pass.clear();
  if (asked) return false;
  SettlementWork& work = call.work;
  for (std::uint32_t p = 0; p < work.static_count; ++p)
    if (steps.stale_member(call, p)) return false;
  for (const auto& [row, position] : work.queue)
    if (steps.stale_member(call, position)) return false;
  if (steps.change_counter() != call.pass_state.pass_start && work.partial && steps.watchers_report_change(call))
    return false;
  return true;
}

}  // namespace

bool member_stale(const std::optional<MemberRecord>& record, bool holds_answer, std::uint64_t row_changed_at,
                  bool live_request) {
  return holds_answer && record && !record->kept && row_changed_at > record->settle_stamp && !live_request;
}

void merge_reads(std::vector<PlanRead>& into, const std::vector<PlanRead>& reads) {
  for (const PlanRead& r : reads) {
    auto at = std::lower_bound(into.begin(), into.end(), r);
    if (at == into.end() || *at != r) into.insert(at, r);
  }
}

SettlementWork SettlementWork::full(std::uint32_t static_count, std::uint32_t row_count) {
  if (row_count < static_count)
    base::internal_fault(fmt::format("{} resource rows for {} declared resources", row_count, static_count));
  SettlementWork w;
  w.static_count = static_count;
  for (std::uint32_t r = 0; r < static_count; ++r) w.rows.push_back(r);
  w.finished.assign(static_count, 0);
  w.records.resize(static_count);
  w.not_current.assign(static_count, 0);
  w.arguments.resize(static_count);
  w.answered.assign(static_count, 0);
  w.asked_for_placeholder.assign(static_count, 0);
  w.changed.assign(static_count, 0);
  w.pending.assign(static_count, 0);
  w.dirty.assign(static_count, 0);
  w.shared.resize(static_count);
  for (std::uint32_t r = static_count; r < row_count; ++r) w.add_member(r);
  return w;
}

SettlementWork SettlementWork::partial_over(std::uint32_t static_count, const std::vector<std::uint32_t>& dirty) {
  SettlementWork w = full(static_count, static_count);
  w.partial = true;
  for (std::uint32_t r : dirty)
    if (r >= static_count) w.add_member(r);
  return w;
}

bool SettlementWork::has_member(std::uint32_t row) const {
  if (row < static_count) return true;
  auto it = std::lower_bound(queue.begin(), queue.end(), std::make_pair(row, std::uint32_t{0}));
  return it != queue.end() && it->first == row;
}

std::optional<std::uint32_t> SettlementWork::position_of(std::uint32_t row) const {
  if (row < static_count) return row;
  auto it = std::lower_bound(queue.begin(), queue.end(), std::make_pair(row, std::uint32_t{0}));
  if (it == queue.end() || it->first != row) return std::nullopt;
  return it->second;
}

void SettlementWork::add_member(std::uint32_t row) {
  if (has_member(row)) return;
  auto position = static_cast<std::uint32_t>(rows.size());
  rows.push_back(row);
  finished.push_back(0);
  records.emplace_back();
  not_current.push_back(0);
  arguments.emplace_back();
  answered.push_back(0);
  asked_for_placeholder.push_back(0);
  changed.push_back(0);
  pending.push_back(0);
  dirty.push_back(0);
  shared.emplace_back();
  auto it = std::lower_bound(queue.begin(), queue.end(), std::make_pair(row, std::uint32_t{0}));
  queue.insert(it, {row, position});
}

std::vector<std::uint32_t> SettlementWork::make_full(std::uint32_t row_count) {
  partial = false;
  std::vector<std::uint32_t> added;
  for (std::uint32_t r = static_count; r < row_count; ++r) {
    if (has_member(r)) continue;
    add_member(r);
    added.push_back(static_cast<std::uint32_t>(rows.size() - 1));
  }
  return added;
}

bool SettlementWork::all_finished() const {
  return std::all_of(finished.begin(), finished.end(), [](std::uint8_t f) { return f != 0; });
}

std::expected<void, RunnerError> derive_sweep(const plan::Plan& plan, ConformCache& cache, DeriveState& derives,
                                              SettleCall& call, SettleSteps& steps) {
  PassState& pass = call.pass_state;
  std::size_t n = plan.derives.size();
  if (derives.kept.size() < n) derives.kept.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const plan::DeriveRow& row = plan.derives[i];
    if (row.unsettled || pass.derive_values[i]) continue;
    const std::optional<plan::Value>& kept = derives.kept[i];
    if (kept) {
      base::check(i < derives.kept_marks.size(), "a kept derive value without its mark");
      if (steps.derive_inputs_changed(i, call) == DeriveInputs::Unchanged) {
        pass.derive_values[i] = *kept;
        pass.marks[i] = derives.kept_marks[i];
        call.sweep.progress = true;
        continue;
      }
    }
    ++derives.evaluations;
    if (static_cast<std::uint64_t>(row.body.start) + row.body.length > plan.code.size())
      base::internal_fault(fmt::format("derive {} code {}+{} past {} code bytes", i, row.body.start, row.body.length,
                                       plan.code.size()));
    auto evaluated = steps.evaluate_derive(i, call);
    if (!evaluated) {
      if (evaluated.error().kind == kPendingFault) {
        call.sweep.nothing_postponed = false;
        continue;
      }
      std::string what = fmt::format("derive {}", plan::expect_plan_string(plan, row.name));
      return std::unexpected(evaluation_failed(what, evaluated.error(), derives.route_refusal));
    }
    if (!cache.conform_value(plan, evaluated->value, row.ty)) {
      std::string_view name = plan::expect_plan_string(plan, row.name);
      bool shape_right = js_value::value_conforms(evaluated->value, plan, row.ty, false);
      return std::unexpected(RunnerError::make(
          shape_right ? RunnerError::Kind::NonFiniteValue : RunnerError::Kind::DeriveType, {std::string(name)}));
    }
    std::uint8_t mark = evaluated->mark;
    pass.changed[i] = (i >= derives.kept_marks.size() || derives.kept_marks[i] != mark) ? 1 : 0;
    pass.marks[i] = mark;
    if (kept && same_value(*kept, evaluated->value)) {
      pass.derive_values[i] = *kept;
    } else {
      pass.changed[i] = 1;
      pass.derive_values[i] = std::move(evaluated->value);
    }
    call.sweep.progress = true;
  }
  return {};
}

std::expected<void, RunnerError> settle(const plan::Plan& plan, ConformCache& cache, DeriveState& derives,
                                        SettlementWork& work, std::vector<std::uint32_t>& asked_again,
                                        SettleSteps& steps, bool full, std::optional<std::uint32_t> trigger,
                                        std::vector<std::uint32_t> named) {
  if (steps.row_count() < plan.resources.size())
    base::internal_fault(
        fmt::format("{} resource rows for {} declared resources", steps.row_count(), plan.resources.size()));
  SettleCall call(work, asked_again);
  call.asked_at_entry = asked_again;
  call.full = full;
  call.trigger = trigger;
  call.named = std::move(named);
  std::fill(work.finished.begin(), work.finished.end(), 0);
  begin_pass(plan, call, steps);
  for (;;) {
    // One sweep.
    call.sweep = SweepState{};
    call.sweep.row_count = steps.row_count();
    if (auto r = derive_sweep(plan, cache, derives, call, steps); !r) return r;
    if (auto r = member_loop(call, steps); !r) return r;
    if (!call.sweep.nothing_postponed || !work.all_finished()) {
      if (call.sweep.progress) continue;
      return std::unexpected(cycle());
    }
    // The pass end.
    if (pass_settled(call, steps)) {
      for (const auto& [row, entry] : call.pass_state.families) remove_all(call.asked_again, row);
      for (std::uint32_t row : call.dropped_rows) remove_all(call.asked_again, row);
      for (std::uint32_t row : call.dropped_rows) steps.forget_dropped(call, row);
      steps.finish(call);
      return {};
    }
    // Another pass.
    if (!call.pass_bound) call.pass_bound = steps.row_count() + 1;
    if (call.pass >= *call.pass_bound) return std::unexpected(cycle());
    if (work.partial)
      for (std::uint32_t p : work.make_full(steps.row_count())) steps.member_joined(call, p);
    std::fill(work.finished.begin(), work.finished.end(), 0);
    ++call.pass;
    begin_pass(plan, call, steps);
  }
}

}  // namespace runner
