#pragma once
// The turn's admission work over the runner's settlement: the asked-again
// pass settles through `run_settlement_work`, and a commit that is refused
// puts the settled state back as it was before the pass (the resource rows
// come back through the runner's checkpoint).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runner/settlement/work/settlement_work.h"
#include "runner/turn/admission.h"

namespace runner {

class SettlingAdmission : public AdmissionWork {
 public:
  explicit SettlingAdmission(RunnerSettlement& settlement) : settlement_(settlement) {}

  // The render of the pass; without one every pass renders and commits.
  std::function<TurnResult(Runtime&)> render;
  // Called once a refused commit was taken back, before the rows it asked
  // are failed.
  std::function<void(Runtime&)> rolled_back;
  // What the last settlement did.
  const std::optional<SettlementReport>& last_report() const { return last_; }

  void settle_measured(Runtime&) override {}
  std::optional<TurnError> settle(Runtime& rt, AdmissionState& state, bool not_own,
                                  std::optional<std::uint32_t> own) override;
  std::optional<TurnError> update_gates(Runtime&) override { return std::nullopt; }
  TurnResult flush_render(Runtime& rt) override;
  void start_requests(Runtime& rt, const TurnResult& result, bool poisoned) override;
  void queue_owed_sends(Runtime&, bool) override {}
  void write_epoch_line(Runtime& rt, std::string_view label, const TurnResult& result, bool poisoned) override;

  bool is_family(std::uint32_t resource) override;
  std::vector<std::uint32_t> live_members(std::uint32_t family) override;
  bool is_member_row(std::uint32_t resource) override;
  std::string declared_name(std::uint32_t resource) override;
  void fail_resource(Runtime& rt, std::uint32_t resource, std::string_view message) override;
  void forget_request(Runtime&, std::uint32_t) override {}
  void settle_pending_requests(Runtime&) override {}

 private:
  RunnerSettlement& settlement_;
  std::optional<SettledStateMark> checkpoint_;
  std::optional<SettlementReport> last_;
  // The rows the refused settlement asked, with their arguments.
  std::map<std::uint32_t, std::vector<plan::Value>> refused_asks_;
};

// The turn's work with settlement after every commit: a timer's handler or a
// clock waiter's delivery that commits is followed by the settlement work
// over the rows the runner asked again; a settlement that fails takes the
// commit back (the runner's checkpoint and the settled state) and fails the
// step.
class SettlingTurnWork : public TurnWork {
 public:
  SettlingTurnWork(std::shared_ptr<TurnWork> inner, RunnerSettlement& settlement, AdmissionState& admission)
      : inner_(std::move(inner)), settlement_(settlement), admission_(admission) {}

  // The slot writes a timer's handler makes, by timer id: a stand-in for
  // the handler's code until the commit machinery runs it.
  std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, plan::Value>>> timer_writes;
  const std::optional<SettlementReport>& last_report() const { return last_; }

  TurnResult run_timer(Runtime& rt, const OwnedTimer& timer) override;
  TurnResult deliver_clock_waiter(Runtime& rt, std::string_view key) override;
  bool yields_to_host(Runtime& rt, std::uint64_t mark) override { return inner_->yields_to_host(rt, mark); }
  std::uint64_t yield_mark(Runtime& rt) override { return inner_->yield_mark(rt); }
  std::optional<std::pair<double, std::uint64_t>> earliest_overrun(Runtime& rt) override {
    return inner_->earliest_overrun(rt);
  }
  TurnResult ask_again(Runtime& rt, std::uint64_t key, double due) override { return inner_->ask_again(rt, key, due); }
  std::pair<std::vector<TurnOutput>, std::optional<TurnError>> run_wakes(Runtime& rt) override {
    return inner_->run_wakes(rt);
  }

 private:
  TurnResult committed(Runtime& rt, const std::function<TurnResult()>& step);

  std::shared_ptr<TurnWork> inner_;
  RunnerSettlement& settlement_;
  AdmissionState& admission_;
  std::optional<SettlementReport> last_;
};

}  // namespace runner
