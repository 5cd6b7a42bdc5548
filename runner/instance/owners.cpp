#include "runner/instance/owners.h"

#include <variant>

#include <fmt/format.h>

#include "base/fault.h"
#include "runner/instance/instance.h"
#include "runner/instance/sites.h"

namespace runner {

InstanceOwner::Read::Read(const InstanceOwner& owner) : owner_(owner) {
  int readers = owner_.use_.load();
  do {
    base::check(readers >= 0, "instance owner read while it is written");
  } while (!owner_.use_.compare_exchange_weak(readers, readers + 1));
}
InstanceOwner::Read::~Read() { owner_.use_.fetch_sub(1); }

InstanceOwner::Write::Write(InstanceOwner& owner) : owner_(owner) {
  int idle = 0;
  base::check(owner_.use_.compare_exchange_strong(idle, -1), "instance owner written while it is in use");
}
InstanceOwner::Write::~Write() { owner_.use_.store(0); }

namespace {

// One level of the walk: an instance site (its index, its key value and the
// child's id) or a row (its index and the row).
struct OwnerStep {
  std::uint32_t site = 0;
  const Instance* instance = nullptr;
  const RowRecord* row = nullptr;
};

template <typename Visit>
void walk_sites(const std::vector<ChildSite>& sites, std::vector<OwnerStep>& stack, Visit& visit) {
  for (std::size_t i = 0; i < sites.size(); ++i) {
    const auto index = static_cast<std::uint32_t>(i);
    if (const Instance* child = sites[i].instance()) {
      stack.push_back({index, child, nullptr});
      if (child->owner) visit(child->owner, stack);
      if (child->children) walk_sites(*child->children, stack, visit);
      stack.pop_back();
      continue;
    }
    const RegionSite& region = *sites[i].region();
    if (region.mode == RegionSite::Rows) {
      for (const RowRecord& row : region.rows) {
        stack.push_back({index, nullptr, &row});
        if (row.owner) visit(row.owner, stack);
        walk_sites(row.children, stack, visit);
        stack.pop_back();
      }
    } else {
      // An arm's sites count as the enclosing instance's own.
      walk_sites(region.arm_children, stack, visit);
    }
  }
}

// The key value an instance site carries: instance sites of this tree carry
// none, which is the unit value.
plan::Value instance_site_key(const Instance&) { return plan::Value::unit(); }

}  // namespace

std::vector<OwnerPath> collect_owner_paths(const std::vector<ChildSite>& roots) {
  std::vector<OwnerPath> out;
  std::vector<OwnerStep> stack;
  auto visit = [&](const std::shared_ptr<InstanceOwner>& owner, const std::vector<OwnerStep>& path) {
    {
      const InstanceOwner::Read contents(*owner);
      if (!contents->holds_work()) return;
    }
    OwnerPath record;
    record.path.reserve(path.size() * 12);
    for (const OwnerStep& e : path) {
      if (e.instance) {
        fmt::format_to(std::back_inserter(record.path), "/{}:{}", e.site, e.instance->id);
        record.elements.push_back(instance_site_key(*e.instance));
        continue;
      }
      fmt::format_to(std::back_inserter(record.path), "/{}=", e.site);
      record.path += value_key_text(e.row->key).value_or("");
      if (e.row->repeat != 0) fmt::format_to(std::back_inserter(record.path), "#{}", e.row->repeat);
      record.elements.push_back(e.row->key);
    }
    record.owner = owner;
    out.push_back(std::move(record));
  };
  walk_sites(roots, stack, visit);
  return out;
}

std::vector<OwnerSnapshot> collect_owner_snapshots(const std::vector<ChildSite>& roots) {
  std::vector<OwnerSnapshot> out;
  std::vector<OwnerStep> stack;
  auto visit = [&](const std::shared_ptr<InstanceOwner>& owner, const std::vector<OwnerStep>&) {
    const InstanceOwner::Read contents(*owner);
    out.push_back({owner, *contents});
  };
  walk_sites(roots, stack, visit);
  return out;
}

}  // namespace runner
