#pragma once
// Finding an instance by its id in the view's child-site tree: with the scope
// entries on the way (and a check that the node looked for can lie inside the
// region at all), or with the chain of regions, arms and row keys that leads
// to it.

#include <cstdint>
#include <optional>
#include <vector>

#include "runner/instance/instance.h"

namespace runner {

struct SearchScope {
  enum class Mode : std::uint8_t { None, Plain, Stop };
  std::uint32_t node = 0;
  Mode mode = Mode::None;
  std::uint32_t stop_region = 0;
};

struct SearchState {
  // When set, the rows of `hint_region` are not scanned: only row `hint_row`.
  bool hint = false;
  std::uint32_t hint_region = 0;
  std::uint64_t hint_row = 0;
  bool found_by_hint = false;
  std::uint64_t rows_visited = 0;
  // Filled innermost first with the entries of the rows and arms passed.
  std::vector<ScopeEntry>* scope_path = nullptr;
};

const Instance* find_child_site(const plan::Plan& plan, const SearchScope& scope,
                                std::uint32_t target, SearchState& state, const ChildSite& site);

struct PathEntry {
  enum class Kind : std::uint32_t { Row = 0, Arm = 1 };
  Kind kind = Kind::Row;
  std::uint32_t region = 0;
  plan::Value key;                     // a row's key
  std::uint32_t mode = 0, choice = 0;  // an arm's region mode and chosen arm
};

// On success the path holds one entry per region passed, outermost first;
// on failure it is as it was.
std::optional<FoundInstance> collect_instance_path(const ChildSite& site, std::uint32_t target,
                                                   std::vector<PathEntry>& path);

// The first root that holds `target`, searched in order with one path: the
// instance found and the entries down to it. None (and no path) when no root
// holds it.
struct NodePath {
  FoundInstance found;
  std::vector<PathEntry> path;
};
std::optional<NodePath> find_node_path(const std::vector<ChildSite>& roots, std::uint32_t target);

}  // namespace runner
