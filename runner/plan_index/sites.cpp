#include <algorithm>

#include "base/fault.h"
#include "runner/plan_index/plan_index.h"

namespace runner::plan_index {

namespace {

// Absent before present, then by row number.
int compare_opt(const OptIndex& a, const OptIndex& b) {
  if (a.has_value() != b.has_value()) return a.has_value() ? 1 : -1;
  if (!a) return 0;
  return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

int compare_key(const SiteKey& a, const SiteKey& b) {
  int c = compare_opt(a.parent, b.parent);
  return c != 0 ? c : compare_opt(a.arm, b.arm);
}

struct SiteEntry {
  SiteKey key;
  ChildSite site;
};

plan::NodeRow node_row(const plan::Plan& plan, std::uint32_t node) {
  base::check(node < plan.nodes.size(), "validated row id");
  return plan.nodes[node];
}

}  // namespace

std::span<const ChildSite> PlanIndex::child_sites_of(const SiteKey& key) const {
  auto it = std::lower_bound(
      site_runs.begin(), site_runs.end(), key,
      [](const SiteRun& r, const SiteKey& k) { return compare_key(r.key, k) < 0; });
  if (it == site_runs.end() || !(it->key == key)) return {};
  return std::span<const ChildSite>(child_sites).subspan(it->start, it->end - it->start);
}

std::vector<ChildSite> PlanIndex::node_children(const plan::Plan& plan, std::uint32_t node) const {
  auto run = child_sites_of(SiteKey{node, node_row(plan, node).arm});
  return {run.begin(), run.end()};
}

std::vector<ChildSite> PlanIndex::region_children(const plan::Plan& plan,
                                                  std::uint32_t region) const {
  const plan::RegionRow& r = plan.regions.at(region);
  std::vector<ChildSite> out;
  for (std::uint32_t a = r.arms.first; a < r.arms.first + r.arms.count; ++a) {
    auto run = child_sites_of(SiteKey{std::nullopt, a});
    out.insert(out.end(), run.begin(), run.end());
  }
  return out;
}

void build_site_tables(const plan::Plan& plan, PlanIndex& index) {
  const std::size_t nodes = plan.nodes.size();
  const std::size_t regions = plan.regions.size();

  // 1. One entry per node row, then one per region row.
  std::vector<SiteEntry> entries;
  entries.reserve(nodes + regions);
  for (std::uint32_t n = 0; n < nodes; ++n) {
    plan::NodeRow row = plan.nodes[n];
    entries.push_back({SiteKey{row.parent, row.arm}, ChildSite{row.position, SiteKind::Node, n}});
  }
  for (std::uint32_t r = 0; r < regions; ++r) {
    const plan::RegionRow& row = plan.regions[r];
    entries.push_back({SiteKey{row.parent, row.arm}, ChildSite{row.position, SiteKind::Region, r}});
  }

  // 2. Stable sort by key, order and row; nodes stay before regions on a tie.
  std::stable_sort(entries.begin(), entries.end(), [](const SiteEntry& a, const SiteEntry& b) {
    int c = compare_key(a.key, b.key);
    if (c != 0) return c < 0;
    if (a.site.order != b.site.order) return a.site.order < b.site.order;
    return a.site.row < b.site.row;
  });

  // 3. Group into runs.
  index.child_sites.clear();
  index.site_runs.clear();
  index.child_sites.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i == 0 || !(entries[i].key == entries[i - 1].key)) {
      index.site_runs.push_back(SiteRun{entries[i].key, i, i});
    }
    index.child_sites.push_back(entries[i].site);
    index.site_runs.back().end = i + 1;
  }

  // 4. Nodes above a region.
  index.above_region.assign(nodes, 0);
  for (std::uint32_t r = 0; r < regions; ++r) {
    OptIndex at = plan.regions[r].parent;
    while (at) {
      base::check(*at < nodes, "validated row id");
      if (index.above_region[*at]) break;
      index.above_region[*at] = 1;
      at = plan.nodes[*at].parent;
    }
  }

  // 5. Virtual lists and what lies above a virtualized node.
  index.virtual_list.assign(nodes, 0);
  index.virtual_ancestor.assign(nodes, 0);
  index.virtual_region.assign(regions, 0);
  struct Work {
    SiteKind kind;
    std::uint32_t row;
  };
  std::vector<Work> work;
  for (std::uint32_t n = 0; n < nodes; ++n) {
    plan::NodeRow row = plan.nodes[n];
    bool starts = false;
    for (std::uint32_t b = row.bindings.first; b < row.bindings.first + row.bindings.count; ++b) {
      base::check(b < plan.bindings.size(), "validated row id");
      plan::BindingRow binding = plan.bindings[b];
      if (binding.kind != 0) continue;
      if (std::find(kVirtualListProps.begin(), kVirtualListProps.end(), binding.property) !=
          kVirtualListProps.end()) {
        index.virtual_list[n] = 1;
      }
      if (binding.property == kPropVirtualized) starts = true;
    }
    if (starts) work.push_back({SiteKind::Node, n});
  }
  while (!work.empty()) {
    Work w = work.back();
    work.pop_back();
    OptIndex parent, arm;
    if (w.kind == SiteKind::Node) {
      plan::NodeRow row = plan.nodes[w.row];
      parent = row.parent;
      arm = row.arm;
    } else {
      parent = plan.regions[w.row].parent;
      arm = plan.regions[w.row].arm;
    }
    if (parent) {
      base::check(*parent < nodes, "validated row id");
      if (!index.virtual_ancestor[*parent]) {
        index.virtual_ancestor[*parent] = 1;
        work.push_back({SiteKind::Node, *parent});
      }
    }
    if (arm) {
      std::uint32_t owner = plan.arms.at(*arm).region;
      if (!index.virtual_region.at(owner)) {
        index.virtual_region[owner] = 1;
        work.push_back({SiteKind::Region, owner});
      }
    }
  }

  // 6. Variant font tokens: the font tokens (kinds 5 and 6) that have
  // variant values, in byte order.
  index.variant_font_tokens.clear();
  for (const plan::ThemeRow& t : plan.theme) {
    if ((t.byte4 == kFontValueToken || t.byte4 == kFontFamilyToken) && t.slices.count != 0) {
      index.variant_font_tokens.emplace_back(plan::expect_plan_string(plan, t.name));
    }
  }
  std::sort(index.variant_font_tokens.begin(), index.variant_font_tokens.end());
}

void build_handler_flags(const plan::Plan& plan, PlanIndex& index) {
  auto build = [&](std::uint8_t kind, std::vector<std::uint8_t>& out) {
    out.clear();
    bool any = std::any_of(plan.handlers.begin(), plan.handlers.end(), [&](const auto& h) {
      return static_cast<std::uint8_t>(h.event) == kind;
    });
    if (!any) return;
    out.assign(plan.nodes.size(), 0);
    for (std::uint32_t n = 0; n < plan.nodes.size(); ++n) {
      plan::NodeRow row = plan.nodes[n];
      for (std::uint32_t h = row.handlers.first; h < row.handlers.first + row.handlers.count; ++h) {
        if (static_cast<std::uint8_t>(plan.handlers.at(h).event) == kind) out[n] = 1;
      }
    }
  };
  build(kEventIntersect, index.intersect_handler);
  build(kEventResize, index.resize_handler);
}

}  // namespace runner::plan_index
