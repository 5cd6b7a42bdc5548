#pragma once
// The turn's admission work over the runner's settlement: the asked-again
// pass settles through `run_settlement_work`, and a commit that is refused
// puts the settled state back as it was before the pass (the resource rows
// come back through the runner's checkpoint).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "runner/settlement/work/settlement_work.h"
#include "runner/turn/admission.h"

namespace runner {

class SettlingAdmission : public AdmissionWork {
 public:
  explicit SettlingAdmission(RunnerSettlement& settlement) : settlement_(settlement) {}

  // The render of the pass; without one every pass renders and commits.
  std::function<TurnResult(Runtime&)> render;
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
  void fail_resource(Runtime&, std::uint32_t, std::string_view) override {}
  void forget_request(Runtime&, std::uint32_t) override {}
  void settle_pending_requests(Runtime&) override {}

 private:
  RunnerSettlement& settlement_;
  std::optional<SettledState> before_;
  std::optional<SettlementReport> last_;
};

}  // namespace runner
