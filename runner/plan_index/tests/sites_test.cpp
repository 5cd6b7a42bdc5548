#include <gtest/gtest.h>

#include "runner/testing/index_fixture.h"

namespace runner::testing {
namespace {

using plan_index::ChildSite;
using plan_index::SiteKey;
using plan_index::SiteKind;

std::vector<ChildSite> sites(std::span<const ChildSite> s) {
  return {s.begin(), s.end()};
}

TEST(PlanIndexSites, EmptyPlanHasNoSites) {
  TemplateBuilder t;
  auto index = t.index();
  EXPECT_TRUE(index->site_runs.empty());
  EXPECT_TRUE(index->child_sites.empty());
  EXPECT_TRUE(index->roots().empty());
  EXPECT_TRUE(index->child_sites_of(SiteKey{3, 4}).empty());
}

TEST(PlanIndexSites, SiblingsSortByOrderThenRowWithNodesFirst) {
  TemplateBuilder t;
  const auto root = t.node(std::nullopt, std::nullopt, 0);
  const auto a = t.node(root, std::nullopt, 2);
  const auto b = t.node(root, std::nullopt, 1);
  const auto c = t.node(root, std::nullopt, 1);  // same order as b: row order
  // Region row 0 and a node row 0 never tie under one parent here, so tie a
  // region with a node of the same row number under another parent.
  const auto r = t.region(root, std::nullopt, 2, 0);  // order 2, like a
  auto index = t.index();
  EXPECT_EQ(sites(index->roots()), (std::vector<ChildSite>{{0, SiteKind::Node, root}}));
  EXPECT_EQ(index->node_children(t.b.plan(), root),
            (std::vector<ChildSite>{{1, SiteKind::Node, b},
                                    {1, SiteKind::Node, c},
                                    {2, SiteKind::Region, r},
                                    {2, SiteKind::Node, a}}));

  TemplateBuilder u;
  const auto n0 = u.node(std::nullopt, std::nullopt, 5);  // node row 0, order 5
  u.region(std::nullopt, std::nullopt, 5, 0);             // region row 0, order 5
  (void)n0;
  auto ui = u.index();
  EXPECT_EQ(sites(ui->roots()),
            (std::vector<ChildSite>{{5, SiteKind::Node, 0}, {5, SiteKind::Region, 0}}));
}

TEST(PlanIndexSites, RegionChildrenWalkArmsInOrderSkippingEmptyOnes) {
  TemplateBuilder t;
  const auto root = t.node(std::nullopt, std::nullopt, 0);
  const auto r = t.region(root, std::nullopt, 0, 3);
  const auto arm0 = t.first_arm(r);
  const auto x = t.node(std::nullopt, arm0 + 2, 0);
  const auto y = t.node(std::nullopt, arm0 + 0, 0);
  const auto inner = t.node(x, arm0 + 2, 0);  // a child of x, in x's arm
  auto index = t.index();
  EXPECT_EQ(index->region_children(t.b.plan(), r),
            (std::vector<ChildSite>{{0, SiteKind::Node, y}, {0, SiteKind::Node, x}}));
  EXPECT_EQ(index->node_children(t.b.plan(), x),
            (std::vector<ChildSite>{{0, SiteKind::Node, inner}}));

  TemplateBuilder e;
  const auto er = e.region(std::nullopt, std::nullopt, 0, 2);
  EXPECT_TRUE(e.index()->region_children(e.b.plan(), er).empty());
}

TEST(PlanIndexSites, AboveRegionMarksTheParentChain) {
  TemplateBuilder t;
  const auto top = t.node(std::nullopt, std::nullopt, 0);
  const auto mid = t.node(top, std::nullopt, 0);
  const auto low = t.node(mid, std::nullopt, 0);
  const auto other = t.node(top, std::nullopt, 1);
  t.region(low, std::nullopt, 0, 1);
  t.region(mid, std::nullopt, 1, 1);  // its chain stops at mid, already marked
  auto index = t.index();
  EXPECT_EQ(index->above_region, (std::vector<std::uint8_t>{1, 1, 1, 0}));
  (void)other;
}

TEST(PlanIndexSites, VirtualizedPropagatesThroughArmsAndRegions) {
  TemplateBuilder t;
  const auto top = t.node(std::nullopt, std::nullopt, 0);
  const auto host = t.node(top, std::nullopt, 0);
  const auto outer = t.region(host, std::nullopt, 0, 1);
  const auto inner = t.region(std::nullopt, t.first_arm(outer), 0, 1);
  const auto list = t.node(std::nullopt, t.first_arm(inner), 0,
                           {t.prop(plan_index::kPropVirtualized, "Bool 1\nReturn")});
  const auto item = t.node(list, t.first_arm(inner), 0);
  const auto scroller = t.node(top, std::nullopt, 1, {t.prop(223, "Number 0\nReturn")});
  auto index = t.index();
  EXPECT_EQ(index->virtual_list[list], 1);
  EXPECT_EQ(index->virtual_list[scroller], 1);
  EXPECT_EQ(index->virtual_list[host], 0);
  EXPECT_EQ(index->virtual_region, (std::vector<std::uint8_t>{1, 1}));
  EXPECT_EQ(index->virtual_ancestor[host], 1);
  EXPECT_EQ(index->virtual_ancestor[top], 1);
  EXPECT_EQ(index->virtual_ancestor[list], 0);
  EXPECT_EQ(index->virtual_ancestor[item], 0);
  EXPECT_EQ(index->virtual_ancestor[scroller], 0);  // scrollStart starts nothing
}

TEST(PlanIndexSites, HandlerFlagsAndVariantFontTokens) {
  TemplateBuilder t;
  const auto action = t.b.action("a", {}, {}, t.code("Unit\nReturn"));
  auto handler = [&](std::uint8_t kind) {
    return plan::HandlerRow{.event = static_cast<plan::EventKind>(kind), .action = action};
  };
  t.node(std::nullopt, std::nullopt, 0, {}, {handler(0)});
  const auto watched = t.node(std::nullopt, std::nullopt, 1, {}, {handler(0), handler(60)});
  // Font tokens (kinds 5 and 6) that have variant values are listed; the
  // role text plays no part.
  t.b.add(plan::ThemeSliceRow{.value = t.b.str("16px")});
  t.b.add(plan::ThemeSliceRow{.value = t.b.str("serif")});
  const plan::RowRange one_variant{0, 1}, two_variants{0, 2};
  t.b.add(plan::ThemeRow{.name = t.b.str("zeta"), .byte4 = 5, .slices = one_variant});
  t.b.add(plan::ThemeRow{.name = t.b.str("alpha"), .byte4 = 6, .slices = two_variants});
  t.b.add(plan::ThemeRow{.name = t.b.str("no.variants"), .role = t.b.str("label"), .byte4 = 5});
  t.b.add(plan::ThemeRow{.name = t.b.str("colour"), .byte4 = 1, .slices = one_variant});
  t.b.add(plan::ThemeRow{.name = t.b.str("not.a.style"), .byte4 = 7, .slices = one_variant});
  auto index = t.index();
  EXPECT_TRUE(index->resize_handler.empty());
  EXPECT_FALSE(index->has_resize_handler(watched));
  EXPECT_EQ(index->intersect_handler, (std::vector<std::uint8_t>{0, 1}));
  EXPECT_TRUE(index->has_intersect_handler(watched));
  EXPECT_FALSE(index->has_intersect_handler(99));
  EXPECT_EQ(index->variant_font_tokens, (std::vector<std::string>{"alpha", "zeta"}));
}

// ---- Per-node binding layout ----

constexpr std::uint16_t kOpacity = 70;

TEST(BindingLayout, ConstantsHaveNoSlots) {
  TemplateBuilder t;
  const auto n = t.node(std::nullopt, std::nullopt, 0,
                        {t.prop(0, "Number 1\nReturn"), t.style(kOpacity, "Number 0.5\nReturn")});
  auto index = t.index();
  EXPECT_TRUE(index->dynamic_of(n).empty());
  EXPECT_EQ(index->slot_count(n), 0u);
  for (const auto& e : index->entries_of(n))
    EXPECT_EQ(e.slot, -1);
}

TEST(BindingLayout, SameCodeStyleBindingsShareAndPropsDoNot) {
  TemplateBuilder t;
  const auto num = t.b.number_type();
  t.b.slot("s", num, t.code("Number 0\nReturn"));
  const auto n = t.node(std::nullopt, std::nullopt, 0,
                        {t.prop(0, "LoadSlot 0\nReturn"), t.prop(2, "LoadSlot 0\nReturn"),
                         t.style(kOpacity, "LoadSlot 0\nReturn"), t.style(71, "LoadSlot 0\nReturn"),
                         t.style(210, "LoadSlot 0\nReturn")});
  auto index = t.index();
  auto e = index->entries_of(n);
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[1].same_code_as, -1);  // prop bindings never match
  EXPECT_EQ(e[2].same_code_as, -1);
  EXPECT_EQ(e[2].shared, 1);
  EXPECT_EQ(e[3].same_code_as, 2);
  EXPECT_EQ(e[4].same_code_as, -1);  // "mode" never matches
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(e[i].slot, i);
  EXPECT_EQ(std::vector<std::uint32_t>(index->dynamic_of(n).begin(), index->dynamic_of(n).end()),
            (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
}

TEST(BindingLayout, TranslatePartsAndRepeatedProperties) {
  TemplateBuilder t;
  const auto num = t.b.number_type();
  t.b.slot("s", num, t.code("Number 0\nReturn"));
  const auto a = t.node(std::nullopt, std::nullopt, 0,
                        {t.style(60, "LoadSlot 0\nReturn"), t.style(158, "LoadSlot 0\nReturn")});
  const auto b = t.node(std::nullopt, std::nullopt, 1,
                        {t.style(158, "LoadSlot 0\nReturn"), t.style(60, "LoadSlot 0\nReturn")});
  const auto c =
      t.node(std::nullopt, std::nullopt, 2,
             {t.style(kOpacity, "Number 1\nReturn"), t.style(kOpacity, "Number 2\nReturn"),
              t.style(kOpacity, "Number 3\nReturn"), t.style(5, "Number 3\nReturn")});
  auto index = t.index();
  EXPECT_TRUE(index->entries_of(a)[1].translate_part);
  EXPECT_FALSE(index->entries_of(b)[1].translate_part);
  EXPECT_EQ(index->entries_of(b)[1].same_code_as, 0);
  plan_index::PropertySet expected{};
  expected[kOpacity / 64] = std::uint64_t{1} << (kOpacity % 64);
  EXPECT_EQ(index->duplicate_style_properties[c], expected);
  EXPECT_EQ(index->duplicate_style_properties[a], plan_index::PropertySet{});
}

TEST(BindingLayout, PlanHolderBuildsTheIndexOnce) {
  TemplateBuilder t;
  t.node(std::nullopt, std::nullopt, 0);
  plan_index::PlanHolder holder(t.b.build());
  plan_index::PlanHolder other(plan::Plan{});
  auto first = holder.shared_plan_index();
  auto second = holder.shared_plan_index();
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(holder.index_builds(), 1);
  EXPECT_NE(holder.serial(), other.serial());
}

}  // namespace
}  // namespace runner::testing
