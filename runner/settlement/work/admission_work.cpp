#include "runner/settlement/work/admission_work.h"

#include <fmt/format.h>

#include "plan/strings.h"
#include "runner/resources/resource_table.h"

namespace runner {

namespace {

// Fetches the driver answers are stamped with the turn that makes them.
void stamp_driver_fetches(RunnerSettlement& settlement, const Runtime& rt) {
  if (auto& driver = settlement.driver_fetches()) driver->turn_stamp = rt.runner->turn.epoch;
}

}  // namespace

std::optional<TurnError> SettlingAdmission::settle(Runtime& rt, AdmissionState& state, bool not_own,
                                                   std::optional<std::uint32_t> own) {
  // A checkpoint left open by a pass that never reached its commit is
  // settled first: what that pass decided stays.
  if (checkpoint_) settlement_.keep_state_changes(*checkpoint_);
  checkpoint_ = settlement_.open_state_checkpoint();
  stamp_driver_fetches(settlement_, rt);
  last_.reset();
  auto statics = static_cast<std::uint32_t>(settlement_.plan().resources.size());
  std::vector<std::uint32_t> dirty;
  for (std::uint32_t row : state.asked_again)
    if (row >= statics) dirty.push_back(row);
  bool full = !settlement_.state().settled;
  const std::size_t rows_before = settlement_.rows().size();
  std::optional<std::uint32_t> trigger = not_own ? std::nullopt : own;
  auto report = settlement_.run_settlement_work(state.asked_again, full, std::move(dirty), trigger);
  if (!report) return TurnError::of(TurnError::Kind::Work, 0, 0, runner_error_text(report.error()));
  // What the settlement asked is rolled back to a failure should the
  // commit be refused; rows it made go with the commit and are not named.
  for (const auto& [row, arguments] : report->asked)
    if (row < rows_before) state.note_asked(row);
  last_ = std::move(*report);
  return std::nullopt;
}

TurnResult SettlingAdmission::flush_render(Runtime& rt) {
  if (render) return render(rt);
  ++rt.runner->turn.epoch;
  return std::optional<TurnOutput>{TurnOutput{rt.runner->turn.epoch, "settled"}};
}

void SettlingAdmission::start_requests(Runtime& rt, const TurnResult& result, bool) {
  refused_asks_.clear();
  // A refused commit keeps nothing of what its settlement decided.
  if (!checkpoint_) return;
  if (result) {
    settlement_.keep_state_changes(*checkpoint_);
  } else {
    settlement_.roll_back_state(*checkpoint_);
    if (last_)
      for (const auto& [row, arguments] : last_->asked) refused_asks_[row] = arguments;
    if (rolled_back) rolled_back(rt);
  }
  checkpoint_.reset();
}

void SettlingAdmission::fail_resource(Runtime&, std::uint32_t resource, std::string_view message) {
  // The row fails at the arguments the refused settlement asked it with, so
  // that the pass for the reads the commit owed does not ask it again.
  auto asked = refused_asks_.find(resource);
  std::vector<plan::Value> arguments;
  if (asked != refused_asks_.end()) arguments = asked->second;
  settlement_.fail_row(resource, std::move(arguments), std::string(message));
}

void SettlingAdmission::write_epoch_line(Runtime& rt, std::string_view label, const TurnResult& result, bool) {
  if (!result) {
    log_owned_line(*rt.runner, fmt::format("{} → {}", label, turn_error_text(result.error())));
    return;
  }
  std::size_t changed = last_ ? last_->changed.size() : 0;
  log_owned_line(*rt.runner, fmt::format("{} → epoch {} (+{} −{} ~{})", label, rt.runner->turn.epoch, 0, 0, changed));
}

bool SettlingAdmission::is_family(std::uint32_t resource) {
  const auto& resources = settlement_.plan().resources;
  return resource < resources.size() && resources[resource].each.count != 0;
}

std::vector<std::uint32_t> SettlingAdmission::live_members(std::uint32_t family) {
  return settlement_.family_members(family);
}

bool SettlingAdmission::is_member_row(std::uint32_t resource) {
  return resource >= settlement_.plan().resources.size();
}

std::string SettlingAdmission::declared_name(std::uint32_t resource) {
  const plan::Plan& plan = settlement_.plan();
  const ResourceTable& rows = settlement_.rows();
  if (resource < rows.size() && rows.row(resource).inline_plan_row)
    return std::string(plan::expect_plan_string(plan, rows.row(resource).inline_plan_row->name));
  if (resource < plan.resources.size()) return std::string(plan::expect_plan_string(plan, plan.resources[resource].name));
  return fmt::format("row {} (gone)", resource);
}

TurnResult SettlingTurnWork::committed(Runtime& rt, const std::function<TurnResult()>& step) {
  Runner& r = *rt.runner;
  RunnerCheckpoint checkpoint = open_runner_checkpoint(r);
  SettledStateMark before = settlement_.open_state_checkpoint();
  stamp_driver_fetches(settlement_, rt);
  last_.reset();
  TurnResult result = step();
  if (result && *result) {
    auto statics = static_cast<std::uint32_t>(settlement_.plan().resources.size());
    std::vector<std::uint32_t> dirty;
    for (std::uint32_t row : admission_.asked_again)
      if (row >= statics) dirty.push_back(row);
    auto report = settlement_.run_settlement_work(admission_.asked_again, !settlement_.state().settled,
                                                  std::move(dirty));
    if (report)
      last_ = std::move(*report);
    else
      result = std::unexpected(TurnError::of(TurnError::Kind::Work, 0, 0, runner_error_text(report.error())));
  }
  if (result) {
    keep_runner_checkpoint(r, checkpoint);
    settlement_.keep_state_changes(before);
    return result;
  }
  // What the step and its settlement changed goes, the slots it wrote too.
  roll_back_runner_checkpoint(r, checkpoint);
  settlement_.roll_back_state(before);
  return result;
}

TurnResult SettlingTurnWork::run_timer(Runtime& rt, const OwnedTimer& timer) {
  return committed(rt, [&] {
    if (auto writes = timer_writes.find(timer.id); writes != timer_writes.end())
      for (const auto& [slot, value] : writes->second) settlement_.write_slot(slot, value);
    return inner_->run_timer(rt, timer);
  });
}

TurnResult SettlingTurnWork::deliver_clock_waiter(Runtime& rt, std::string_view key) {
  return committed(rt, [&] { return inner_->deliver_clock_waiter(rt, key); });
}

}  // namespace runner
