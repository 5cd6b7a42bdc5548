#pragma once
// Instances of plan nodes and the child-site lists of the view: creating an
// instance and running its binding pass, building the sites below a view
// root, an element, an arm or a row, choosing and retiring the arms of `when`
// and `match` regions, keeping the rows of `each` regions in step with their
// list, and refreshing only the sites whose dependencies changed.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runner/instance/instance.h"

namespace runner {

std::expected<Instance, InstanceError> create_instance(InstanceRunner& runner, std::uint32_t node,
                                                     std::span<const ScopeEntry> scopes);
// The binding pass; `first` only inside creation.
std::expected<void, InstanceError> bind_instance(InstanceRunner& runner, Instance& instance,
                                               std::span<const ScopeEntry> scopes, bool first);

// The sites of the view root (no arm) or of an arm's root.
std::expected<std::vector<ChildSite>, InstanceError> build_child_sites(
    InstanceRunner& runner, plan::OptIndex arm, std::span<const ScopeEntry> scopes);
// Refreshes the sites whose dependencies changed; true when some region's
// node ids may differ.
std::expected<bool, InstanceError> refresh_sites(InstanceRunner& runner, std::span<ChildSite> sites,
                                               std::span<const ScopeEntry> scopes);
// The site's dependencies changed; a clean region is counted as skipped.
bool site_needs_refresh(const ChildSite& site, InstanceRunner& runner);
// Refreshes an element's children. A block shared with another owner is
// copied only when one of its sites must be refreshed, and then refreshed from
// the first such site on; a clean shared block stays shared.
std::expected<bool, InstanceError> refresh_element_children(
    InstanceRunner& runner, std::shared_ptr<std::vector<ChildSite>>& block,
    std::span<const ScopeEntry> scopes);
// The block's sites, writable: a block another owner shares is first
// replaced by a copy. No block gives no sites.
std::span<ChildSite> make_children_unique(std::shared_ptr<std::vector<ChildSite>>& block);
// A copy of a site taking its shared parts (values, arm stores, element child
// blocks) by reference; a region's rows and arm children are copied in turn.
ChildSite clone_child_site(const ChildSite& site);

// Installs the ambient context the instance's children see and answers the
// one it replaced, which the caller puts back. `given_variant` is the variant
// the caller hands down (creation passes the instance's own).
AmbientContext enter_ambient_context(InstanceRunner& runner, Instance& instance,
                                     std::uint32_t given_variant);

// What entering an arm or row changes of the runner's change state.
struct SavedScope {
  std::uint64_t changed_locals = 0;
  std::uint64_t changed_fields = 0;
  bool watch = false;
  bool in_changed_store = false;
};
// Moves the changed locals one level outward, makes the entered level's
// changed fields `mask`, and, for an arm or row with its own store, limits the
// store watch to stores the turn watches. The caller restores the answer with
// `leave_scope` when it leaves.
SavedScope enter_scope(InstanceRunner& runner, std::uint64_t mask, const ArmStore* store);
void leave_scope(InstanceRunner& runner, const SavedScope& saved);

std::expected<RegionSite, InstanceError> build_region(InstanceRunner& runner, std::uint32_t region,
                                                    std::span<const ScopeEntry> scopes);
std::expected<bool, InstanceError> update_region(InstanceRunner& runner, RegionSite& site,
                                               std::span<const ScopeEntry> scopes, bool first);

// Retires a list of sites: one DestroyView per element at its top, and every
// instance below forgotten by the registry.
void retire_sites(InstanceRunner& runner, std::vector<ChildSite>&& sites);
// Forgets a retired element and everything below it, without DestroyViews.
void retire_element(InstanceRunner& runner, Instance& element);
void retire_descendants(InstanceRunner& runner, std::span<ChildSite> sites);

// Runs the initialisers of the slots the arm owns into its store, then gives
// it its timers and resource cells.
std::expected<void, InstanceError> init_arm_state(InstanceRunner& runner, std::uint32_t arm,
                                                ArmStore& store,
                                                std::span<const ScopeEntry> scopes);
// The arm's timers, in plan order, and one resource cell per resource it
// owns, holding the resource's initial value.
void seed_arm_timers_and_resources(InstanceRunner& runner, std::uint32_t arm, ArmStore& store);
// Sets an arm slot's value and the mark the runner's hook gives it.
void set_arm_slot(InstanceRunner& runner, std::uint32_t slot, plan::Value value, ArmStore& store,
                  std::span<const ScopeEntry> scopes);
// Whether rows get stores, decided once per reconciliation.
enum class StoreMemo : std::uint8_t { No = 0, Yes = 1, Unknown = 2 };
// A new store for a row when its code reads store slots, is always stale, or
// the arm owns state; else none.
std::shared_ptr<ArmStore> arm_store_for(const plan::Plan& plan, plan::OptIndex arm,
                                        const plan_index::DepRecord& rows_set, StoreMemo& memo);
// How warnings name a region's place: "site N" under a node, else "an arm's
// root".
std::string region_site_label(plan::OptIndex owner_node);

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
std::expected<void, InstanceError> build_view(InstanceRunner& runner);
// Refreshes the view under the runner's change state.
std::expected<bool, InstanceError> refresh_view(InstanceRunner& runner);

}  // namespace runner
