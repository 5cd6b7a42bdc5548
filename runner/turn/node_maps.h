#pragma once
// Per-node state the runner keeps keyed by the host's 32-bit node id:
// pruning entries whose node is gone (shared maps are copied only when
// something goes), and the per-node drag declarations.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// Removes every entry whose node no longer exists.
template <class V>
void prune_dead_entries(std::map<std::uint32_t, V>& map, const std::function<bool(std::uint32_t)>& alive) {
  std::erase_if(map, [&](const auto& e) { return !alive(e.first); });
}

// A shared map is checked without copying and made unique only when at
// least one entry has to go.
template <class V>
void prune_dead_entries(std::shared_ptr<const std::map<std::uint32_t, V>>& map,
                        const std::function<bool(std::uint32_t)>& alive) {
  if (!map) return;
  bool any_dead = false;
  for (const auto& e : *map)
    if (!alive(e.first)) {
      any_dead = true;
      break;
    }
  if (!any_dead) return;
  auto copy = std::make_shared<std::map<std::uint32_t, V>>(*map);
  prune_dead_entries(*copy, alive);
  map = std::move(copy);
}

struct DragDeclaration {
  std::string value;
  bool flag = false;
  std::vector<std::string> lines;
};

// Gets or makes the node's entry and stores the value, the flag and the
// declaration split into lines (replacing the earlier lines).
void remember_drag_declaration(std::map<std::uint32_t, DragDeclaration>& table, std::uint32_t node,
                               std::string value, bool flag, std::string_view declaration);

}  // namespace runner
