#include "runner/session/viewport_value.h"

#include <gtest/gtest.h>

#include "plan/plan.h"
#include "plan/testing/builder.h"

namespace runner {
namespace {

TEST(ViewportValue, FillsTheDeclaredFieldsInOrder) {
  plan::testing::PlanBuilder b;
  auto number = b.number_type();
  auto text = b.text_type();
  auto rect = b.record_type("Rect", {{"height", number}, {"x", number}});
  auto with_depth = b.record_type("Deep", {{"x", number}, {"depth", number}});
  auto viewport = b.record_type("Viewport", {{"gpuTier", text}, {"safeAreaBottom", number},
                                             {"segments", b.list_type(rect)}, {"width", number}});
  auto bad_segments = b.record_type("Bad", {{"segments", b.list_type(with_depth)}});
  auto single = b.record_type("Single", {{"segments", rect}});
  auto unknown = b.record_type("Unknown", {{"nonsense", number}});
  plan::Plan p = b.build();

  ViewportFacts facts;
  facts.width = 390;
  ViewportExtras extras;
  extras.gpu_tier = "high";
  extras.safe_area = {47, 0, 34, 0};
  extras.segments = {{0, 0, 390, 844}, {400, 0, 390, 844}};
  auto v = viewport_fields(p, viewport, facts, extras);
  ASSERT_TRUE(v) << v.error();
  auto f = v->elements();
  EXPECT_EQ(f[0].as_text(), "high");
  EXPECT_EQ(f[1].as_number(), 34);
  ASSERT_EQ(f[2].elements().size(), 2u);
  EXPECT_EQ(f[2].elements()[1].elements()[0].as_number(), 844);  // height first, as declared
  EXPECT_EQ(f[2].elements()[1].elements()[1].as_number(), 400);
  EXPECT_EQ(f[3].as_number(), 390);

  EXPECT_EQ(viewport_fields(p, bad_segments, facts, extras).error(),
            "loramViewport.segments has no numeric field `depth`");
  EXPECT_EQ(viewport_fields(p, single, facts, extras).error(), "loramViewport.segments needs a list of rectangle records");
  EXPECT_EQ(viewport_fields(p, unknown, facts, extras).error(), "loramViewport has no field `nonsense`");
}

}  // namespace
}  // namespace runner

#include "runner/session/root_style.h"

namespace runner {
namespace {

TEST(RootStyleFacts, KeepsTheLeadingScalarsAndTheTrailingFlagsOnly) {
  using kernel::arena::CompactLength;
  kernel::arena::LayoutStyle style;
  style.aspect_ratio_present = 1;
  style.aspect_ratio = 1.5f;
  style.inset[2] = CompactLength::length(4);
  style.size[0] = CompactLength::percent(0.5f);
  style.max_size[1] = CompactLength::length(300);
  style.padding[3] = CompactLength::length(12);
  style.gap[1] = CompactLength::length(8);
  style.flex_basis = CompactLength::length(20);
  style.position = kernel::arena::EnginePosition::Absolute;
  style.measured_with_children = 1;
  style.extras_make_mut().natural_width = 99;
  style.display = kernel::arena::EngineDisplay::Grid;

  const RootStyleFacts facts = root_style_facts(style);
  EXPECT_EQ(facts.aspect_ratio_present, 1u);
  EXPECT_EQ(facts.aspect_ratio, 1.5f);
  EXPECT_EQ(facts.inset[2], CompactLength::length(4));
  EXPECT_EQ(facts.size[0], CompactLength::percent(0.5f));
  EXPECT_EQ(facts.max_size[1], CompactLength::length(300));
  EXPECT_EQ(facts.padding[3], CompactLength::length(12));
  EXPECT_EQ(facts.gap[1], CompactLength::length(8));
  EXPECT_EQ(facts.flex_basis, CompactLength::length(20));
  EXPECT_EQ(facts.position, kernel::arena::EnginePosition::Absolute);
  EXPECT_EQ(facts.measured_with_children, 1u);

  // What lies past the leading scalars (the shared extras, the display)
  // does not reach the facts.
  kernel::arena::LayoutStyle other = style;
  other.extras.reset();
  other.display = kernel::arena::EngineDisplay::Flex;
  other.flex_grow = 3;
  EXPECT_EQ(root_style_facts(other), facts);
}

}  // namespace
}  // namespace runner
