#include "kernel/attributes/attributes.h"
#include "kernel/style/schema.gen.h"
#include "runner/instance/sites.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "base/debug_text.h"
#include "base/scope.h"
#include "js/value/conform.h"
#include "num/js_number.h"
#include "runner/instance/binding_eval.h"
#include "runner/instance/registry.h"
#include "runner/instance/site_work.h"
#include "runner/vm/json_text.h"
#include "runner/vm/path_param.h"
#include "runner/vm/sameness.h"

namespace runner {

using plan::Value;
using plan_index::DepRecord;
using namespace site_work;

namespace site_work {

namespace {

std::expected<ChildSite, InstanceError> build_site(InstanceRunner& runner,
                                                 const plan_index::ChildSite& entry,
                                                 std::span<const ScopeEntry> scopes) {
  if (entry.kind == plan_index::SiteKind::Region) {
    auto region = build_region(runner, entry.row, scopes);
    if (!region) return std::unexpected(std::move(region.error()));
    return ChildSite{std::move(*region)};
  }
  auto instance = create_instance(runner, entry.row, scopes);
  if (!instance) return std::unexpected(std::move(instance.error()));
  return ChildSite{std::move(*instance)};
}

// The sites under one key of the plan index's child table.
std::expected<std::vector<ChildSite>, InstanceError> build_sites(InstanceRunner& runner,
                                                               plan_index::SiteKey key,
                                                               std::span<const ScopeEntry> scopes) {
  std::vector<ChildSite> out;
  auto entries = runner.index->child_sites_of(key);
  out.reserve(entries.size());
  for (const plan_index::ChildSite& entry : entries) {
    auto site = build_site(runner, entry, scopes);
    if (!site) {
      // What was built before the failure is retired, not left behind.
      retire_sites(runner, std::move(out));
      return std::unexpected(std::move(site.error()));
    }
    out.push_back(std::move(*site));
  }
  return out;
}

}  // namespace

std::expected<std::shared_ptr<std::vector<ChildSite>>, InstanceError> build_element_children(
    InstanceRunner& runner, std::uint32_t node, plan::OptIndex arm,
    std::span<const ScopeEntry> scopes) {
  const plan_index::SiteKey key{node, arm};
  auto entries = runner.index->child_sites_of(key);
  if (entries.empty()) return nullptr;
  if (entries.size() <= 2) {
    auto sites = build_sites(runner, key, scopes);
    if (!sites) return std::unexpected(std::move(sites.error()));
    return std::make_shared<std::vector<ChildSite>>(std::move(*sites));
  }
  // Nested element builds push above this call's sites and cut back to
  // their own start before they return, so this call's sites stay together.
  std::vector<ChildSite>& stack = runner.walk.scratch_sites;
  const std::size_t base = stack.size();
  base::ScopeExit cut_back(
      [&] { stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(base), stack.end()); });
  stack.reserve(base + entries.size());
  auto taken = [&] {
    return std::vector<ChildSite>(
        std::make_move_iterator(stack.begin() + static_cast<std::ptrdiff_t>(base)),
        std::make_move_iterator(stack.end()));
  };
  for (const plan_index::ChildSite& entry : entries) {
    auto site = build_site(runner, entry, scopes);
    if (!site) {
      retire_sites(runner, taken());
      return std::unexpected(std::move(site.error()));
    }
    stack.push_back(std::move(*site));
  }
  return std::make_shared<std::vector<ChildSite>>(taken());
}

}  // namespace site_work

namespace {

bool is_text(const std::optional<Value>& v, std::initializer_list<std::string_view> words) {
  if (!v || !v->is_text()) return false;
  return std::find(words.begin(), words.end(), v->as_text()) != words.end();
}

// The element's list settings, its refreshed children and the engine's update.
std::expected<void, InstanceError> refresh_list_element(InstanceRunner& runner, Instance& element,
                                                      std::span<const ScopeEntry> scopes) {
  namespace key = kernel::attributes::key;
  namespace style = kernel::style::prop;
  constexpr std::uint16_t kScrollFollowEnd = key::scrollFollowEnd, kKeepMounted = key::keepMounted,
                          kItemWidth = key::estimatedItemWidth,
                          kItemHeight = key::estimatedItemHeight,
                          kScrollBehavior = style::scroll_behavior,
                          kAlignContent = style::align_content, kColumnGap = style::column_gap;
  const plan::Plan& plan = runner.plan();
  const plan::RowRange range = plan.nodes[element.node_row].bindings;
  ListUpdateRequest request;
  for (std::uint32_t i = 0; i < range.count; ++i) {
    const plan::BindingRow b = plan.bindings[range.first + i];
    if (b.kind != 0 || b.property != kScrollFollowEnd) continue;
    auto v = binding_value(element, runner, i);
    request.follow_end = v && v->is_bool() && v->as_bool();
    break;
  }
  request.keep_mounted = node_prop_value(element, runner, false, kKeepMounted);
  request.smooth = is_text(node_prop_value(element, runner, true, kScrollBehavior), {"smooth"});
  request.end_aligned =
      is_text(node_prop_value(element, runner, true, kAlignContent), {"flex-end", "end"});
  request.estimated_item_size = node_prop_value(element, runner, false, kItemWidth);
  if (!request.estimated_item_size) {
    request.estimated_item_size = node_prop_value(element, runner, false, kItemHeight);
  }
  request.column_gap = node_prop_value(element, runner, true, kColumnGap);
  if (auto r = refresh_element_children(runner, element.children, scopes); !r) {
    return std::unexpected(std::move(r.error()));
  }
  if (runner.hooks.list_engine == nullptr) {
    return std::unexpected(
        InstanceError{InstanceError::Kind::Collection,
                    "a list engine is in use but this artifact doesn't link lists (KDR 1047 D6)",
                    {}});
  }
  request.scopes = scopes;
  request.children = element.children.get();
  return runner.hooks.list_engine->update(*element.side->list_engine, runner, request);
}

}  // namespace

ScopeEntry local_from_cell(const ScopeCell& cell) {
  ScopeEntry e;
  e.owner_region = cell.owner;
  e.bound = cell.value;
  e.store = cell.store;
  return e;
}

bool forces_full_refresh(const InstanceRunner& runner) {
  return runner.walk.change.full_refresh || runner.walk.change.full_refresh_extra ||
         runner.walk.ambient.changed;
}

namespace {

// The store watch: while it is on, a set that reads arm store slots is stale
// when a changed store slot is one of the slots it reads.
bool store_slots_changed(const DepRecord& set, const ChangeState& c) {
  if (!set.scoped_slot || !c.watch) return false;
  for (const auto& [store, slot] : c.changed_store_slots) {
    if (set.reads.test(slot)) return true;
  }
  return false;
}

}  // namespace

bool deps_changed(const DepRecord& set, const InstanceRunner& runner) {
  const ChangeState& c = runner.walk.change;
  if (forces_full_refresh(runner) || !c.changed || set.opaque) return true;
  if (set.reads.intersects(*c.changed)) return true;
  const std::uint64_t shared = set.item_levels & c.changed_locals;
  if (shared != 0 && !(shared == 1 && (set.item_fields & c.changed_fields) == 0)) return true;
  return store_slots_changed(set, c);
}

bool subject_deps_changed(const DepRecord& set, const InstanceRunner& runner) {
  const ChangeState& c = runner.walk.change;
  if (!c.changed || set.opaque) return true;
  if (set.reads.intersects(*c.changed)) return true;
  std::uint64_t outward = set.item_levels >> 1;
  if (set.item_levels & (std::uint64_t{1} << 63)) outward |= std::uint64_t{1} << 63;
  if ((outward & c.changed_locals) != 0) return true;
  return store_slots_changed(set, c);
}

SavedScope enter_scope(InstanceRunner& runner, std::uint64_t mask, const ArmStore* store) {
  ChangeState& c = runner.walk.change;
  const SavedScope saved{c.changed_locals, c.changed_fields, c.watch, c.in_changed_store};
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  c.changed_locals = (c.changed_locals << 1) | (c.changed_locals & kTop) | (mask != 0 ? 1 : 0);
  c.changed_fields = mask;
  if (store != nullptr && !c.in_changed_store) {
    const bool watched = std::find(c.watched_stores.begin(), c.watched_stores.end(), store) !=
                         c.watched_stores.end();
    if (!watched) {
      c.watch = false;
      c.in_changed_store = false;
    } else {
      c.in_changed_store =
          c.watch && std::any_of(c.changed_store_slots.begin(), c.changed_store_slots.end(),
                                 [&](const auto& changed) { return changed.first == store; });
    }
  }
  return saved;
}

void leave_scope(InstanceRunner& runner, const SavedScope& saved) {
  ChangeState& c = runner.walk.change;
  c.changed_locals = saved.changed_locals;
  c.changed_fields = saved.changed_fields;
  c.watch = saved.watch;
  c.in_changed_store = saved.in_changed_store;
}

std::expected<std::vector<ChildSite>, InstanceError> build_child_sites(
    InstanceRunner& runner, plan::OptIndex arm, std::span<const ScopeEntry> scopes) {
  return build_sites(runner, plan_index::SiteKey{std::nullopt, arm}, scopes);
}

bool site_needs_refresh(const ChildSite& site, InstanceRunner& runner) {
  const auto& deps = runner.index->deps();
  if (const RegionSite* region = site.region()) {
    if (deps_changed(deps.region_totals.of(region->region), runner)) return true;
    ++runner.counters.regions_skipped;
    return false;
  }
  return deps_changed(deps.nodes.of(site.instance()->node_row), runner);
}

namespace {

// An element's own update, then its children under the ambient context it
// hands them.
std::expected<void, InstanceError> refresh_element(InstanceRunner& runner, Instance& element,
                                                 std::span<const ScopeEntry> scopes) {
  // The children refresh in full only when the element's own variant moved
  // in this pass; an element whose `mode` always differs from its parent's
  // does not force its subtree on every refresh.
  const std::uint32_t variant_before = element.theme_variant;
  if (auto r = bind_instance(runner, element, scopes, false); !r) return r;
  AmbientContext previous = enter_ambient_context(runner, element, variant_before);
  base::ScopeExit restore([&] { runner.walk.ambient = std::move(previous); });
  if (element.side && element.side->list_engine) {
    // The engine answers for the element's children: no SetChildren.
    return refresh_list_element(runner, element, scopes);
  }
  auto r = refresh_element_children(runner, element.children, scopes);
  // A walk that stopped part-way may already have switched arms or rows
  // before the failure; the document learns the children as they now are.
  if (!r || *r) sync_child_ids(element, runner);
  if (!r) return std::unexpected(std::move(r.error()));
  return {};
}

}  // namespace

std::expected<bool, InstanceError> refresh_sites(InstanceRunner& runner, std::span<ChildSite> sites,
                                               std::span<const ScopeEntry> scopes) {
  bool changed = false;
  for (ChildSite& site : sites) {
    if (!site_needs_refresh(site, runner)) continue;
    if (RegionSite* region = site.region()) {
      // A region's error is located by the element around it.
      auto r = update_region(runner, *region, scopes, false);
      if (!r) return r;
      changed |= *r;
      continue;
    }
    Instance& element = *site.instance();
    ++runner.counters.elements_refreshed;
    if (auto r = refresh_element(runner, element, scopes); !r) {
      locate(r.error(), element);
      return std::unexpected(std::move(r.error()));
    }
  }
  return changed;
}

std::span<ChildSite> make_children_unique(std::shared_ptr<std::vector<ChildSite>>& block) {
  if (!block) return {};
  if (block.use_count() > 1) {
    auto copy = std::make_shared<std::vector<ChildSite>>();
    copy->reserve(block->size());
    for (const ChildSite& site : *block)
      copy->push_back(clone_child_site(site));
    block = std::move(copy);
  }
  return *block;
}

std::expected<bool, InstanceError> refresh_element_children(
    InstanceRunner& runner, std::shared_ptr<std::vector<ChildSite>>& block,
    std::span<const ScopeEntry> scopes) {
  if (!block) return false;
  if (block.use_count() < 2) return refresh_sites(runner, *block, scopes);
  std::size_t first = 0;
  while (first < block->size() && !site_needs_refresh((*block)[first], runner))
    ++first;
  if (first == block->size()) return false;
  return refresh_sites(runner, make_children_unique(block).subspan(first), scopes);
}

namespace {

std::vector<ChildSite> clone_sites(const std::vector<ChildSite>& sites) {
  std::vector<ChildSite> out;
  out.reserve(sites.size());
  for (const ChildSite& site : sites)
    out.push_back(clone_child_site(site));
  return out;
}

}  // namespace

ChildSite clone_child_site(const ChildSite& site) {
  if (const Instance* e = site.instance()) {
    Instance copy;
    copy.slots = e->slots;
    copy.children = e->children;
    copy.last_child_ids = e->last_child_ids;
    if (e->side) {
      // A list engine's handle stays with the element it was mounted for.
      copy.side = std::make_unique<InstanceSide>();
      copy.side->reported_bindings = e->side->reported_bindings;
      copy.side->media_results = e->side->media_results;
      copy.side->surface_arguments = e->side->surface_arguments;
      copy.side->ambient = e->side->ambient;
    }
    copy.token_dependent = e->token_dependent;
    copy.applied = e->applied;
    if (e->flag_overflow)
      copy.flag_overflow = std::make_unique<BindingFlagOverflow>(*e->flag_overflow);
    copy.node_row = e->node_row;
    copy.id = e->id;
    copy.theme_variant = e->theme_variant;
    copy.seen_variant = e->seen_variant;
    copy.has_ambient_binding = e->has_ambient_binding;
    copy.owner = e->owner;
    copy.above_region = e->above_region;
    copy.virtual_ancestor = e->virtual_ancestor;
    return ChildSite{std::move(copy)};
  }
  const RegionSite& r = *site.region();
  RegionSite copy;
  copy.mode = r.mode;
  copy.choice = r.choice;
  copy.arm_children = clone_sites(r.arm_children);
  copy.rows.reserve(r.rows.size());
  for (const RowRecord& row : r.rows) {
    copy.rows.push_back(RowRecord{row.cell, clone_sites(row.children), row.key, row.repeat, row.owner});
  }
  copy.cell = r.cell;
  copy.last_subject = r.last_subject;
  copy.region = r.region;
  return ChildSite{std::move(copy)};
}

void collect_node_ids(const std::vector<ChildSite>& sites, std::vector<std::uint32_t>& out) {
  for (const ChildSite& site : sites) {
    if (const Instance* e = site.instance()) {
      out.push_back(e->id);
    } else if (const RegionSite* r = site.region()) {
      if (r->mode == RegionSite::Rows) {
        for (const RowRecord& row : r->rows)
          collect_node_ids(row.children, out);
      } else {
        collect_node_ids(r->arm_children, out);
      }
    }
  }
}

namespace {

// Sends `SetChildren` for `id` when the flattened ids of `sites` differ from
// the list last sent, and keeps the new list.
void send_changed_children(InstanceRunner& runner, std::uint32_t id,
                           const std::vector<ChildSite>* sites, std::vector<std::uint32_t>& last) {
  std::vector<std::uint32_t> ids;
  if (sites) collect_node_ids(*sites, ids);
  if (ids == last) return;
  runner.out.emit(SetChildren{id, ids});
  last = std::move(ids);
}

}  // namespace

void sync_child_ids(Instance& element, InstanceRunner& runner) {
  send_changed_children(runner, element.id, element.children.get(), element.last_child_ids);
}

std::expected<void, InstanceError> build_view(InstanceRunner& runner) {
  auto sites = build_child_sites(runner, std::nullopt, {});
  if (!sites) return std::unexpected(std::move(sites.error()));
  runner.view.root = std::move(*sites);
  runner.view.root_ids.clear();
  collect_node_ids(runner.view.root, runner.view.root_ids);
  runner.out.emit(SetChildren{0, runner.view.root_ids});
  return {};
}

std::expected<bool, InstanceError> refresh_view(InstanceRunner& runner) {
  auto r = refresh_sites(runner, runner.view.root, {});
  // As for an element: children switched before a failure are sent too.
  if (!r || *r) send_changed_children(runner, 0, &runner.view.root, runner.view.root_ids);
  return r;
}

}  // namespace runner
