#pragma once
// A navigation container's content as a native tab bar: the tablist, its
// tabs and the panels they control, the search tab, the sidebar footer, the
// accessory (or why the named element cannot be one) and the rows between
// the panels and the tablist.

#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/arena/arena.h"

namespace kernel::arena {

enum class AccessoryVerdict : std::uint8_t {
  Route = 0,
  InPanel = 1,
  InTablist = 2,
  HoldsTabs = 3,
  InFooter = 4,
  InOverlay = 5,
  BeforePanel = 6,
  InParagraph = 7,
  InList = 8,
  InControl = 9,
  Several = 10,
  Accepted = 255,
};

struct TabBar {
  std::optional<std::size_t> search_tab;
  std::vector<std::uint32_t> tabs, panels, interposed_rows;
  std::optional<std::uint32_t> footer, accessory;
  std::uint32_t tablist = 0;
  bool accessory_unmatched = false;
  AccessoryVerdict verdict = AccessoryVerdict::Accepted;
};

std::optional<TabBar> describe_tab_bar(const Arena& arena, std::uint32_t container);
bool is_row_in_column(const Arena& arena, std::uint32_t container, std::uint32_t item, bool follow,
                      std::uint32_t other);
std::vector<std::uint32_t> children_in_order(const Arena& arena, std::uint32_t slot);
bool is_flex_column(const Arena& arena, std::uint32_t slot);
bool is_overlay_node(const AttributeList& attributes);
bool is_group_choice_part(const Arena& arena, std::uint32_t tablist, std::uint32_t slot);
bool is_outermost_tablist(const Arena& arena, std::uint32_t slot);
void collect_tablists_and_panels(const Arena& arena, std::uint32_t slot, std::vector<std::uint32_t>& tablists,
                                 std::vector<std::uint32_t>& panels);

}  // namespace kernel::arena
