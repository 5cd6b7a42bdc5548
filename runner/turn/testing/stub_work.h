#pragma once
// Stand-in work for the turn tests: admission work that records each pass by
// its epoch line and otherwise does nothing (no families, no members, every
// ask settled), and turn work whose timers and clock waiters do nothing.

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/turn/admission.h"
#include "runner/turn/turn.h"

namespace runner::testing_support {

struct EpochPasses : AdmissionWork {
  std::vector<std::string> lines;
  void settle_measured(Runtime&) override {}
  std::optional<TurnError> settle(Runtime&, AdmissionState& s, bool, std::optional<std::uint32_t>) override {
    s.asked_again.clear();
    return std::nullopt;
  }
  std::optional<TurnError> update_gates(Runtime&) override { return std::nullopt; }
  TurnResult flush_render(Runtime&) override { return std::optional<TurnOutput>{}; }
  void start_requests(Runtime&, const TurnResult&, bool) override {}
  void queue_owed_sends(Runtime&, bool) override {}
  void write_epoch_line(Runtime&, std::string_view label, const TurnResult&, bool) override {
    lines.emplace_back(label);
  }
  bool is_family(std::uint32_t) override { return false; }
  std::vector<std::uint32_t> live_members(std::uint32_t) override { return {}; }
  bool is_member_row(std::uint32_t) override { return false; }
  std::string declared_name(std::uint32_t r) override { return fmt::format("r{}", r); }
  void fail_resource(Runtime&, std::uint32_t, std::string_view) override {}
  void forget_request(Runtime&, std::uint32_t) override {}
  void settle_pending_requests(Runtime&) override {}
};

struct QuietWork : TurnWork {
  TurnResult run_timer(Runtime&, const OwnedTimer&) override { return std::optional<TurnOutput>{}; }
  TurnResult deliver_clock_waiter(Runtime&, std::string_view) override { return std::optional<TurnOutput>{}; }
};

}  // namespace runner::testing_support
