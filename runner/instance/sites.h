#pragma once
// Instances of plan nodes and the child-site lists of the view: creating an
// instance and running its binding pass, building the sites below a view
// root, an element, an arm or a row, choosing and retiring the arms of `when`
// and `match` regions, keeping the rows of `each` regions in step with their
// list, and refreshing only the sites whose dependencies changed.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runner/instance/instance.h"

namespace runner {

std::expected<Instance, RunnerError> create_instance(InstanceRunner& runner, std::uint32_t node,
                                                     std::span<const ScopeEntry> scopes);
// The binding pass; `first` only inside creation.
std::expected<void, RunnerError> bind_instance(InstanceRunner& runner, Instance& instance,
                                               std::span<const ScopeEntry> scopes, bool first);
// Installs the ambient context the element's children see and returns the
// previous one, which the caller puts back. `given` is the variant the caller
// hands down (creation passes the instance's own).
AmbientContext enter_ambient_context(InstanceRunner& runner, Instance& instance,
                                     std::uint32_t given);

// The sites of the view root (no arm) or of an arm's root.
std::expected<std::vector<ChildSite>, RunnerError> build_child_sites(
    InstanceRunner& runner, plan::OptIndex arm, std::span<const ScopeEntry> scopes);
// Refreshes the sites whose dependencies changed; true when some region's
// node ids may differ.
std::expected<bool, RunnerError> refresh_sites(InstanceRunner& runner,
                                               std::vector<ChildSite>& sites,
                                               std::span<const ScopeEntry> scopes);

std::expected<RegionSite, RunnerError> build_region(InstanceRunner& runner, std::uint32_t region,
                                                    std::span<const ScopeEntry> scopes);
std::expected<bool, RunnerError> update_region(InstanceRunner& runner, RegionSite& site,
                                               std::span<const ScopeEntry> scopes, bool first);

// Retires a list of sites: one DestroyView per element at its top, and every
// instance below forgotten by the registry.
void retire_sites(InstanceRunner& runner, std::vector<ChildSite>&& sites);

// The scope entry an arm's cell gives its code: no index, no item, the
// matched value as the bound value, the arm's store.
ScopeEntry local_from_cell(const ScopeCell& cell);

// One of the three flags that force a full refresh of child sites is set.
bool forces_full_refresh(const InstanceRunner& runner);
bool deps_changed(const plan_index::DepRecord& set, const InstanceRunner& runner);
bool subject_deps_changed(const plan_index::DepRecord& set, const InstanceRunner& runner);

void collect_node_ids(const std::vector<ChildSite>& sites, std::vector<std::uint32_t>& out);
void sync_child_ids(Instance& element, InstanceRunner& runner);

// The typed text of a row key: "n:", "b:" or "s:" and the value; none for
// other values.
std::optional<std::string> value_key_text(const plan::Value& key);

// Builds the view root's sites and sends its children.
std::expected<void, RunnerError> build_view(InstanceRunner& runner);
// Refreshes the view under the runner's change state.
std::expected<bool, RunnerError> refresh_view(InstanceRunner& runner);

}  // namespace runner
