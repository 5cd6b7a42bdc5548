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
#include "runner/instance/sites.h"

namespace runner::site_work {

inline constexpr std::uint64_t kAll = ~std::uint64_t{0};

// A trap without context: a value that cannot be computed yet.
InstanceError trap(std::string text);
// A fault of region or state code as the error of the site: a trap with
// context, or the plain trap of a pending value.
InstanceError code_fault(const VmFault& f, std::string_view what);
// Gives an error that can carry a location the element's, unless it has one.
void locate(InstanceError& e, const Instance& at);

// Enters an arm or row for the length of a scope (`enter_scope`) and puts the
// change state back on every path.
class ScopeState {
 public:
  ScopeState(InstanceRunner& runner, std::uint64_t mask, const ArmStore* store = nullptr)
      : runner_(runner), saved_(enter_scope(runner, mask, store)) {}
  ScopeState(const ScopeState&) = delete;
  ScopeState& operator=(const ScopeState&) = delete;
  ~ScopeState() { leave_scope(runner_, saved_); }

 private:
  InstanceRunner& runner_;
  SavedScope saved_;
};

std::vector<ScopeEntry> extended(std::span<const ScopeEntry> scopes, ScopeEntry entry);

// How two cell values differ: 0 for the same, a bit per differing record
// field, all ones otherwise.
std::uint64_t change_mask(const std::optional<plan::Value>& old_value,
                          const std::optional<plan::Value>& now);

// An element's children under (node, arm): none, or a block of just their
// count. Three or more are gathered on the runner's scratch stack, which is
// cut back on every path; on an error the sites built so far are retired.
std::expected<std::shared_ptr<std::vector<ChildSite>>, InstanceError> build_element_children(
    InstanceRunner& runner, std::uint32_t node, plan::OptIndex arm,
    std::span<const ScopeEntry> scopes);

// Runs a region's subject code; `kind` names the region kind in fault texts.
std::expected<plan::Value, InstanceError> evaluate_subject(InstanceRunner& runner,
                                                         const plan::RegionRow& row,
                                                         std::span<const ScopeEntry> scopes,
                                                         std::string_view kind);

std::expected<bool, InstanceError> update_each(InstanceRunner& runner, RegionSite& site,
                                             std::span<const ScopeEntry> scopes, bool first);

}  // namespace runner::site_work
