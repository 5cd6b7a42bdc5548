#include "runner/instance/sites.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "base/debug_text.h"
#include "base/scope.h"
#include "js/value/conform.h"
#include "num/js_number.h"
#include "runner/builtins/sameness.h"
#include "runner/instance/binding_eval.h"
#include "runner/instance/registry.h"
#include "runner/instance/site_work.h"
#include "runner/vm/json_text.h"
#include "runner/vm/path_param.h"

namespace runner {

using plan::Value;
using plan_index::DepRecord;
using namespace site_work;

namespace site_work {

std::expected<std::vector<ChildSite>, RunnerError> build_sites(InstanceRunner& runner,
                                                               plan_index::SiteKey key,
                                                               std::span<const ScopeEntry> scopes) {
  std::vector<ChildSite> out;
  auto entries = runner.index->child_sites_of(key);
  out.reserve(entries.size());
  for (const plan_index::ChildSite& entry : entries) {
    if (entry.kind == plan_index::SiteKind::Region) {
      auto region = build_region(runner, entry.row, scopes);
      if (!region) {
        // What was built before the failure is retired, not left behind.
        retire_sites(runner, std::move(out));
        return std::unexpected(std::move(region.error()));
      }
      out.push_back(ChildSite{std::move(*region)});
    } else {
      auto instance = create_instance(runner, entry.row, scopes);
      if (!instance) {
        retire_sites(runner, std::move(out));
        return std::unexpected(std::move(instance.error()));
      }
      out.push_back(ChildSite{std::move(*instance)});
    }
  }
  return out;
}

}  // namespace site_work

namespace {

bool is_text(const std::optional<Value>& v, std::initializer_list<std::string_view> words) {
  if (!v || !v->is_text()) return false;
  return std::find(words.begin(), words.end(), v->as_text()) != words.end();
}

// The element's list settings, its refreshed children and the engine's update.
std::expected<void, RunnerError> refresh_list_element(InstanceRunner& runner, Instance& element,
                                                      std::span<const ScopeEntry> scopes) {
  constexpr std::uint16_t kScrollFollowEnd = 49, kKeepMounted = 291, kItemWidth = 208,
                          kItemHeight = 79, kScrollBehavior = 96, kAlignContent = 19,
                          kColumnGap = 29;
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
  if (element.children) {
    auto r = refresh_sites(runner, *element.children, scopes);
    if (!r) return std::unexpected(std::move(r.error()));
  }
  if (runner.list_engine == nullptr) {
    return std::unexpected(
        RunnerError{RunnerError::Kind::Collection,
                    "a list engine is in use but this artifact doesn't link lists (KDR 1047 D6)",
                    {}});
  }
  request.scopes = scopes;
  request.children = element.children.get();
  return runner.list_engine->update(*element.side->list_engine, runner, request);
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
  return runner.change.full_refresh || runner.change.full_refresh_extra || runner.ambient.changed;
}

bool deps_changed(const DepRecord& set, const InstanceRunner& runner) {
  const ChangeState& c = runner.change;
  if (forces_full_refresh(runner) || !c.changed || set.opaque) return true;
  if (set.reads.intersects(*c.changed)) return true;
  const std::uint64_t shared = set.item_levels & c.changed_locals;
  if (shared != 0 && !(shared == 1 && (set.item_fields & c.changed_fields) == 0)) return true;
  return false;
}

bool subject_deps_changed(const DepRecord& set, const InstanceRunner& runner) {
  const ChangeState& c = runner.change;
  if (!c.changed || set.opaque) return true;
  if (set.reads.intersects(*c.changed)) return true;
  std::uint64_t outward = set.item_levels >> 1;
  if (set.item_levels & (std::uint64_t{1} << 63)) outward |= std::uint64_t{1} << 63;
  return (outward & c.changed_locals) != 0;
}

std::expected<std::vector<ChildSite>, RunnerError> build_child_sites(
    InstanceRunner& runner, plan::OptIndex arm, std::span<const ScopeEntry> scopes) {
  return build_sites(runner, plan_index::SiteKey{std::nullopt, arm}, scopes);
}

std::expected<bool, RunnerError> refresh_sites(InstanceRunner& runner,
                                               std::vector<ChildSite>& sites,
                                               std::span<const ScopeEntry> scopes) {
  const auto& deps = runner.index->deps();
  bool changed = false;
  for (ChildSite& site : sites) {
    if (RegionSite* region = site.region()) {
      if (!deps_changed(deps.region_totals.of(region->region), runner)) {
        ++runner.regions_skipped;
        continue;
      }
      auto r = update_region(runner, *region, scopes, false);
      if (!r) return r;
      changed |= *r;
      continue;
    }
    Instance& element = *site.instance();
    if (!deps_changed(deps.nodes.of(element.node_row), runner)) continue;
    if (auto r = bind_instance(runner, element, scopes, false); !r) {
      locate(r.error(), element);
      return std::unexpected(std::move(r.error()));
    }
    if (element.side && element.side->list_engine) {
      if (auto r = refresh_list_element(runner, element, scopes); !r) {
        locate(r.error(), element);
        return std::unexpected(std::move(r.error()));
      }
      continue;
    }
    if (element.children) {
      if (element.children.use_count() > 1) {
        // Element blocks are never shared here; a shared one is copied by
        // moving its sites out only when this element is the last owner.
        base::check(false, "an element's child block has one owner");
      }
      auto r = refresh_sites(runner, *element.children, scopes);
      if (!r) {
        locate(r.error(), element);
        return r;
      }
      if (*r) sync_child_ids(element, runner);
    }
  }
  return changed;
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

void sync_child_ids(Instance& element, InstanceRunner& runner) {
  std::vector<std::uint32_t> ids;
  if (element.children) collect_node_ids(*element.children, ids);
  if (ids == element.last_child_ids) return;
  runner.emit(SetChildren{element.id, ids});
  element.last_child_ids = std::move(ids);
}

std::expected<void, RunnerError> build_view(InstanceRunner& runner) {
  auto sites = build_child_sites(runner, std::nullopt, {});
  if (!sites) return std::unexpected(std::move(sites.error()));
  runner.root = std::move(*sites);
  runner.root_ids.clear();
  collect_node_ids(runner.root, runner.root_ids);
  runner.emit(SetChildren{0, runner.root_ids});
  return {};
}

std::expected<bool, RunnerError> refresh_view(InstanceRunner& runner) {
  auto r = refresh_sites(runner, runner.root, {});
  if (!r) return r;
  if (*r) {
    std::vector<std::uint32_t> ids;
    collect_node_ids(runner.root, ids);
    if (ids != runner.root_ids) {
      runner.emit(SetChildren{0, ids});
      runner.root_ids = std::move(ids);
    }
  }
  return r;
}

}  // namespace runner
