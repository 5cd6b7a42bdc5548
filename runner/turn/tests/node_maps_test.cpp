#include "runner/turn/node_maps.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(TurnNodeMaps, PruningKeepsSharedMapsSharedWhenAllAlive) {
  std::function<bool(std::uint32_t)> alive = [](std::uint32_t id) { return id != 2; };
  auto shared = std::make_shared<const std::map<std::uint32_t, int>>(std::map<std::uint32_t, int>{{1, 10}, {3, 30}});
  auto other = shared;
  prune_dead_entries(shared, alive);
  EXPECT_EQ(shared.get(), other.get());  // nothing went: still shared
  shared = std::make_shared<const std::map<std::uint32_t, int>>(std::map<std::uint32_t, int>{{1, 10}, {2, 20}});
  other = shared;
  prune_dead_entries(shared, alive);
  EXPECT_NE(shared.get(), other.get());
  EXPECT_EQ(*shared, (std::map<std::uint32_t, int>{{1, 10}}));
  EXPECT_EQ(other->size(), 2u);  // the other holder keeps its map
  std::map<std::uint32_t, int> plain{{2, 1}, {4, 2}};
  prune_dead_entries(plain, alive);
  EXPECT_EQ(plain, (std::map<std::uint32_t, int>{{4, 2}}));
}

TEST(TurnNodeMaps, DragDeclarationLinesAreReplaced) {
  std::map<std::uint32_t, DragDeclaration> table;
  remember_drag_declaration(table, 5, "v", true, "a\nb\n");
  EXPECT_EQ(table[5].lines, (std::vector<std::string>{"a", "b", ""}));
  remember_drag_declaration(table, 5, "w", false, "c");
  EXPECT_EQ(table[5].lines, (std::vector<std::string>{"c"}));
  EXPECT_EQ(table[5].value, "w");
  EXPECT_FALSE(table[5].flag);
}

}  // namespace
}  // namespace runner
