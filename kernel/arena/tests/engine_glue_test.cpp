#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <thread>

#include "base/fault.h"
#include "kernel/arena/engine_glue.h"
#include "kernel/arena/sizing.h"

namespace kernel::arena {
namespace {

TEST(EngineGlue, StyleClassesAndEquality) {
  LayoutStyle s;
  EXPECT_EQ(layout_style_class(s), 0);  // no layout mode
  s.further[0] = 1;
  s.aspect_ratio_present = 1;
  EXPECT_EQ(layout_style_class(s), 1);
  s.aspect_ratio_present = 0;
  EXPECT_EQ(layout_style_class(s), 11);  // block, all sizes auto
  s.display = EngineDisplay::Flex;
  s.size[0] = CompactLength::length(3);
  EXPECT_EQ(layout_style_class(s), 7);
  s.padding[0] = CompactLength::percent(0.1f);
  EXPECT_EQ(layout_style_class(s), 1);

  auto shared = std::make_shared<LayoutStyle>();
  shared->flex_grow = std::nanf("");
  EXPECT_TRUE(layout_style_equal(std::shared_ptr<const LayoutStyle>(shared), shared));
  auto copy = std::make_shared<LayoutStyle>(*shared);
  EXPECT_FALSE(layout_style_equal(std::shared_ptr<const LayoutStyle>(shared), copy));  // NaN
  LayoutStyle x, y;
  EXPECT_TRUE(layout_style_equal(x, y));
  y.margin[2] = CompactLength::length(1);
  EXPECT_FALSE(layout_style_equal(x, y));
}

TEST(EngineGlue, SpaceKeysAndSideKeys) {
  SpaceKeyRequest r;
  r.known_width = 10;
  r.available_width = {morle::SpaceLimit::Bounded, 100};
  std::uint64_t k = request_space_key(r);
  EXPECT_EQ(k >> 32, std::bit_cast<std::uint32_t>(-100.0f));
  EXPECT_EQ(static_cast<std::uint32_t>(k),
            std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity()));

  SideKeys cache;
  float inf = std::numeric_limits<float>::infinity();
  cache_set_side_key(cache, 5, {inf, inf});
  EXPECT_FALSE(cache.keys);  // nothing allocated
  cache_set_side_key(cache, 2, {1, 2});
  ASSERT_TRUE(cache.keys);
  EXPECT_EQ(cache.keys->size(), 3u);
  EXPECT_EQ((*cache.keys)[0], std::pair(inf, inf));
}

TEST(EngineGlue, ProbesMatchByTheirRules) {
  MemoProbe a;
  a.e1 = a.e2 = 100;
  a.a1 = 1;
  a.s1 = 10;
  MemoProbe b = a;
  b.a1 = 2;
  b.s1 = 20;
  EXPECT_TRUE(layout_request_matches(0, a, b));  // compatible rule
  a.s1 = -0.0f;
  b.s1 = 0.0f;
  EXPECT_FALSE(layout_request_matches(0, a, b));  // sign bits differ
  b.e1 = 50;
  EXPECT_FALSE(layout_request_matches(1, a, b));
}

TEST(EngineGlue, MemoTables) {
  LayoutMemo memo;
  MemoRequest zero;
  zero.run_mode = 0;
  memo.insert_entry(3, zero, MemoOutput{{1, 2, 3, 4}});
  memo.insert_entry(3, MemoRequest{}, MemoOutput{});
  EXPECT_EQ(memo.head(3), 1u);
  EXPECT_EQ(memo.entries()[1].next, 0u);
  EXPECT_EQ(memo.head(9), LayoutMemo::kNone);
  memo.record_layout(3, MemoOutput{{1, 2, 3, 4}});
  EXPECT_FALSE(memo.changed());
  memo.record_layout(3, MemoOutput{{1, 2, 3, 5}});
  EXPECT_TRUE(memo.changed());
  EXPECT_EQ(memo.journal().size(), 2u);

  LayoutMemo maps;
  EXPECT_EQ(maps.map_insert(7, 1), 2);
  EXPECT_EQ(maps.map_insert(7, 2), 0);
  EXPECT_EQ(maps.map_get(7), 2u);
  EXPECT_FALSE(maps.changed());
  EXPECT_FALSE(maps.map_get(8));
  EXPECT_TRUE(maps.changed());
  EXPECT_TRUE(maps.map_get(7));
  EXPECT_TRUE(maps.changed());  // a later hit does not clear it
}

TEST(EngineGlue, BuffersReturnedAfterThePoolIsGoneAreFreed) {
  // On the thread, the returner is made before the pool, so it is destroyed
  // after it: its buffer comes back to a pool that no longer exists.
  struct Returner {
    ~Returner() { return_pooled_buffer(ScratchBuffer(64, 1.0f)); }
  };
  std::thread t([] {
    static thread_local Returner late;
    (void)&late;
    return_pooled_buffer(ScratchBuffer(8));
    EXPECT_EQ(pooled_buffer_count(), 1u);
  });
  t.join();
  for (int i = 0; i < 40; ++i) return_pooled_buffer(ScratchBuffer(4));
  EXPECT_EQ(pooled_buffer_count(), kBufferPoolLimit);
}

TEST(Sizing, AspectRatiosNaturalSizesAndPlacement) {
  RatioMap r{0, 0, 0, 0, 2};
  RatioTransfer t = transfer_aspect_ratio(r, {100, std::nullopt}, {}, {}, false);
  EXPECT_EQ(t.size, (OptSize{100, 50}));
  RatioMap square{0, 0, 0, 0, 1};
  RatioTransfer clamped = transfer_aspect_ratio(square, {250, std::nullopt}, {300, std::nullopt},
                                                {200, std::nullopt}, false);
  EXPECT_EQ(clamped.size, (OptSize{250, 300}));
  RatioTransfer as_min = transfer_aspect_ratio(square, {250, std::nullopt}, {}, {}, true);
  EXPECT_FALSE(as_min.size.height);
  EXPECT_EQ(as_min.min.height, 250.0f);

  EXPECT_EQ(size_with_natural_ratio({}, {200, std::nullopt}, r, 400, 200), std::pair(200.0f, 100.0f));

  auto p = place_absolute_on_axis(10, 10, std::nullopt, std::nullopt, 100, 50, false, false, false, 1, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (AxisPlacement{25, 15, 15}));
  EXPECT_FALSE(place_absolute_on_axis(std::nullopt, std::nullopt, 0, 0, 100, 50, false, false, false, 1, 0));

  InsetRect both{5, 7, std::nullopt, std::nullopt};
  EXPECT_EQ(relative_offset(both, false, 0), std::pair(5.0f, 0.0f));
  EXPECT_EQ(relative_offset(both, true, 0), std::pair(7.0f, 0.0f));
}

}  // namespace
}  // namespace kernel::arena

namespace kernel::arena {
namespace {

EngineTreeNode cached(std::uint32_t generation, std::optional<morle::EngineNodeId> parent) {
  EngineTreeNode n;
  n.live = true;
  n.generation = generation;
  n.cache = EngineCache{};
  n.cache->entries = {1, 2};
  n.cache->final_layout = 7;
  n.cache->slot_mask = 3;
  cache_set_side_key(n.cache->side_keys, 0, {1, 2});
  n.parent = parent;
  return n;
}

TEST(EngineGlue, MarkDirtyUpwardsClearsCachesToTheFirstClearedAncestor) {
  // 0 <- 1 <- 2 <- 3; node 0 already cleared.
  std::vector<EngineTreeNode> nodes = {cached(1, std::nullopt), cached(1, morle::EngineNodeId{0, 1}),
                                       cached(4, morle::EngineNodeId{1, 1}), cached(1, morle::EngineNodeId{2, 4})};
  nodes[0].cache->cleared = true;
  std::unordered_map<std::uint32_t, EngineSideEntry> side = {{2, {1, 4}}, {1, {1, 9}}};
  mark_dirty_upwards(nodes, side, 1, 3);
  for (std::uint32_t i : {1u, 2u, 3u}) {
    EXPECT_TRUE(nodes[i].cache->cleared) << i;
    EXPECT_TRUE(nodes[i].cache->entries.empty());
    EXPECT_FALSE(nodes[i].cache->side_keys.keys);
    EXPECT_FALSE(nodes[i].cache->final_layout);
    EXPECT_EQ(nodes[i].cache->slot_mask, 0u);
  }
  EXPECT_EQ(nodes[0].cache->entries.size(), 2u);  // its ancestors were marked before
  EXPECT_EQ(side[2].state, 2u);
  EXPECT_EQ(side[2].generation, 0u);
  EXPECT_EQ(side[1].state, 1u);  // another generation: kept

  // A link whose generation no longer matches stops the walk.
  std::vector<EngineTreeNode> stale_link = {cached(2, std::nullopt), cached(1, morle::EngineNodeId{0, 1})};
  mark_dirty_upwards(stale_link, side, 1, 1);
  EXPECT_TRUE(stale_link[1].cache->cleared);
  EXPECT_FALSE(stale_link[0].cache->cleared);

  // A link to a node that is not live is an internal fault.
  std::vector<EngineTreeNode> dead = {EngineTreeNode{}, cached(1, morle::EngineNodeId{0, 1})};
  std::string message;
  EXPECT_FALSE(base::catch_internal_fault([&] { mark_dirty_upwards(dead, side, 1, 1); }, message));
  EXPECT_NE(message.find(kInvalidSlotMapKey), std::string::npos);
  EXPECT_FALSE(base::catch_internal_fault([&] { mark_dirty_upwards(dead, side, 1, 7); }, message));
}

}  // namespace
}  // namespace kernel::arena
