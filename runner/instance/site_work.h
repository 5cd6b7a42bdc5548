#pragma once
// What the files of instance and site work share: error helpers, the scope
// state an arm or row pushes, and the steps one file calls in another.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runner/instance/instance.h"

namespace runner::site_work {

inline constexpr std::uint64_t kAll = ~std::uint64_t{0};

RunnerError trap(std::string text);
// A fault of region or state code as the error of the site.
RunnerError code_fault(const VmFault& f, std::string_view what);
// Gives an error that can carry a location the element's, unless it has one.
void locate(RunnerError& e, const Instance& at);

// Saves and sets the locals the code of an arm or row sees as changed.
class ScopeState {
 public:
  ScopeState(InstanceRunner& runner, std::uint64_t mask)
      : runner_(runner),
        locals_(runner.change.changed_locals),
        fields_(runner.change.changed_fields) {
    std::uint64_t shifted = locals_ << 1;
    if (locals_ & (std::uint64_t{1} << 63)) shifted |= std::uint64_t{1} << 63;
    runner.change.changed_locals = shifted | (mask != 0 ? 1 : 0);
    runner.change.changed_fields = mask;
  }
  ~ScopeState() {
    runner_.change.changed_locals = locals_;
    runner_.change.changed_fields = fields_;
  }

 private:
  InstanceRunner& runner_;
  std::uint64_t locals_, fields_;
};

std::vector<ScopeEntry> extended(std::span<const ScopeEntry> scopes, ScopeEntry entry);

// How two cell values differ: 0 for the same, a bit per differing record
// field, all ones otherwise.
std::uint64_t change_mask(const std::optional<plan::Value>& old_value,
                          const std::optional<plan::Value>& now);

// A new store when the arm owns state, else none.
std::shared_ptr<ArmStore> mount_state(InstanceRunner& runner, plan::OptIndex arm);
std::expected<void, RunnerError> init_arm_state(InstanceRunner& runner, std::uint32_t arm,
                                                ArmStore& store,
                                                std::span<const ScopeEntry> scopes);

// The sites under one key of the plan index's child table.
std::expected<std::vector<ChildSite>, RunnerError> build_sites(InstanceRunner& runner,
                                                               plan_index::SiteKey key,
                                                               std::span<const ScopeEntry> scopes);

std::expected<bool, RunnerError> update_each(InstanceRunner& runner, RegionSite& site,
                                             std::span<const ScopeEntry> scopes, bool first);

}  // namespace runner::site_work
