#include "runner/instance/search.h"

#include "runner/instance/sites.h"

namespace runner {

namespace {

// Whether a node of `scope` can lie inside `region`.
bool scope_admits(const plan::Plan& plan, const SearchScope& scope, std::uint32_t region) {
  const plan::NodeRow node = plan.nodes[scope.node];
  if (node.parent) return false;
  plan::OptIndex arm = node.arm;
  for (std::size_t step = 0; step < plan.regions.size(); ++step) {
    if (!arm) return false;
    const std::uint32_t owner = plan.arms.at(*arm).region;
    const bool stop = scope.mode == SearchScope::Mode::Stop && owner == scope.stop_region;
    if (owner == region) return !stop;
    if (stop) return false;
    const plan::RegionRow& row = plan.regions.at(owner);
    if (row.parent) return false;
    arm = row.arm;
  }
  return false;
}

const Instance* search_list(const plan::Plan& plan, const SearchScope& scope, std::uint32_t target,
                            SearchState& state, const std::vector<ChildSite>& sites) {
  for (const ChildSite& c : sites) {
    if (const Instance* e = c.instance(); e && e->id == target) return e;
  }
  for (const ChildSite& c : sites) {
    if (const Instance* found = find_child_site(plan, scope, target, state, c)) return found;
  }
  return nullptr;
}

std::optional<FoundInstance> instance_step(const Instance& e, std::uint32_t target,
                                           std::vector<PathEntry>& path);

std::optional<FoundInstance> visit_sites(const std::vector<ChildSite>& sites, std::uint32_t target,
                                         std::vector<PathEntry>& path) {
  for (const ChildSite& c : sites) {
    if (auto found = collect_instance_path(c, target, path)) return found;
  }
  return std::nullopt;
}

std::optional<FoundInstance> instance_step(const Instance& e, std::uint32_t target,
                                           std::vector<PathEntry>& path) {
  if (e.id == target) return FoundInstance{e.node_row, e.theme_variant};
  if (e.side && e.side->list_engine) {
    if (auto found = e.side->list_engine->find(target, path)) return found;
  }
  if (e.children) return visit_sites(*e.children, target, path);
  return std::nullopt;
}

}  // namespace

const Instance* find_child_site(const plan::Plan& plan, const SearchScope& scope,
                                std::uint32_t target, SearchState& state, const ChildSite& site) {
  const RegionSite* region = site.region();
  if (region == nullptr) return nullptr;
  if (scope.mode != SearchScope::Mode::None && !scope_admits(plan, scope, region->region)) {
    return nullptr;
  }
  if (region->mode != RegionSite::Rows) {
    const Instance* found = search_list(plan, scope, target, state, region->arm_children);
    if (found && state.scope_path) state.scope_path->push_back(local_from_cell(region->cell));
    return found;
  }
  if (state.hint && state.hint_region == region->region) {
    if (state.hint_row >= region->rows.size()) return nullptr;
    const Instance* found =
        search_list(plan, scope, target, state, region->rows[state.hint_row].children);
    if (found) state.found_by_hint = true;
    return found;
  }
  for (const RowRecord& row : region->rows) {
    ++state.rows_visited;
    if (const Instance* found = search_list(plan, scope, target, state, row.children)) {
      if (state.scope_path) state.scope_path->push_back(row.cell);
      return found;
    }
  }
  return nullptr;
}

std::optional<FoundInstance> collect_instance_path(const ChildSite& site, std::uint32_t target,
                                                   std::vector<PathEntry>& path) {
  if (const Instance* e = site.instance()) return instance_step(*e, target, path);
  const RegionSite& r = *site.region();
  if (r.mode == RegionSite::Rows) {
    for (const RowRecord& row : r.rows) {
      path.push_back(PathEntry{PathEntry::Kind::Row, r.region, row.key, 0, 0});
      if (auto found = visit_sites(row.children, target, path)) return found;
      path.pop_back();
    }
    return std::nullopt;
  }
  path.push_back(PathEntry{PathEntry::Kind::Arm, r.region, plan::Value::unit(),
                           static_cast<std::uint32_t>(r.mode), r.choice});
  if (auto found = visit_sites(r.arm_children, target, path)) return found;
  path.pop_back();
  return std::nullopt;
}

std::optional<NodePath> find_node_path(const std::vector<ChildSite>& roots, std::uint32_t target) {
  std::vector<PathEntry> path;
  for (const ChildSite& root : roots) {
    if (auto found = collect_instance_path(root, target, path)) return NodePath{*found, std::move(path)};
  }
  return std::nullopt;
}

}  // namespace runner
