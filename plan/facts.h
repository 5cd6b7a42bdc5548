#pragma once
// Facts a runtime computes once from its plan and keeps for its life. Asking
// for a fact again while it is being computed (from within its own
// computation) stops the program ("reentrant init").
//
// Kept here: the plan digest and the pair of shared counters. The facts that
// need the runtime's own instance state (MIDI use, the tab frames' container
// lists, the tab index) are computed by the runtime subsystems that own those
// tests and are not part of this record.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plan/plan.h"

namespace plan {

// SHA-256 of `bytes` as 64 lowercase hexadecimal digits.
std::string sha256_hex(Bytes bytes);

class PlanFacts {
 public:
  explicit PlanFacts(const Plan& plan) : plan_(plan) {}
  PlanFacts(const PlanFacts&) = delete;
  PlanFacts& operator=(const PlanFacts&) = delete;

  // SHA-256 of the plan as the plan writer writes it, in lowercase hex.
  const std::string& plan_digest();

  // Two counters the runtime shares between its parts; both start at 1.
  std::atomic<std::uint64_t>& first_counter() { return counters_[0]; }
  std::atomic<std::uint64_t>& second_counter() { return counters_[1]; }

 private:
  // Runs `compute` once for a cell. Other threads wait for it; a nested
  // request from the computing thread itself stops.
  template <typename F>
  void once(std::once_flag& flag, std::atomic<std::thread::id>& computing, F&& compute);

  const Plan& plan_;
  std::once_flag digest_once_;
  std::atomic<std::thread::id> digest_computing_{};
  std::string digest_;
  std::atomic<std::uint64_t> counters_[2] = {1, 1};
};

}  // namespace plan
