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
