#include "kernel/svg/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "kernel/attributes/attributes.h"
#include "kernel/style/parser.h"
#include "kernel/svg/style_text.h"

namespace kernel::svg {
namespace {

using arena::NodeHandle;
using arena::NodeKind;
namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;

struct Drawing {
  arena::Arena a;

  NodeHandle node(NodeKind kind, std::uint32_t id) { return *a.create_node(kind, id); }
  void style(NodeHandle h, kernel::style::PropertyId p, std::string_view text) {
    install_svg_style_readers();
    auto record = std::make_shared<kernel::style::StyleRecord>(a.style_of(h.slot));
    ASSERT_TRUE(kernel::style::parse_style_value(*record, p, kernel::style::StyleInput::text(text)).has_value()) << text;
    ASSERT_TRUE(a.set_style(h, record).has_value());
  }
  void number(NodeHandle h, kernel::style::PropertyId p, double v) {
    auto record = std::make_shared<kernel::style::StyleRecord>(a.style_of(h.slot));
    ASSERT_TRUE(kernel::style::parse_style_value(*record, p, kernel::style::StyleInput::number(v)).has_value()) << v;
    ASSERT_TRUE(a.set_style(h, record).has_value());
  }
  void attribute(NodeHandle h, arena::AttributeKey k, std::string_view text) {
    ASSERT_TRUE(a.set_attribute(h, k, arena::AttributeValue::text(text)).has_value());
  }
  void children(NodeHandle parent, std::vector<NodeHandle> kids) { ASSERT_TRUE(a.set_children(parent, kids).has_value()); }
};

// Running motions given per (slot, kind).
class FixedMotion final : public MotionSampler {
 public:
  std::map<std::pair<std::uint32_t, MotionKind>, std::array<double, 4>> values;
  std::optional<std::array<double, 4>> current_value(std::uint32_t slot, std::uint32_t, MotionKind kind) const override {
    auto it = values.find({slot, kind});
    return it == values.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<Transform2D> animated_transform(std::uint32_t, std::uint32_t) const override { return std::nullopt; }
};

std::string_view visibility_of(const kernel::style::StyleRecord& s) {
  return kernel::style::computed_property_value(s.style, prop::visibility).keyword;
}

TEST(SvgScene, BuildsNestedGroupsUnderTheViewBox) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  d.attribute(svg, key::viewBox, "0 0 50 50");
  NodeHandle outer = d.node(NodeKind::SvgGroup, 2);
  d.style(outer, prop::transform, "translate(5 7)");
  NodeHandle inner = d.node(NodeKind::SvgGroup, 3);
  d.number(inner, prop::opacity, 0.5);
  NodeHandle defs = d.node(NodeKind::SvgDefs, 4);
  NodeHandle hidden = d.node(NodeKind::SvgGroup, 5);
  d.style(hidden, prop::display, "none");
  NodeHandle under_hidden = d.node(NodeKind::SvgGroup, 6);
  NodeHandle last = d.node(NodeKind::SvgGroup, 7);
  d.children(svg, {outer, defs, hidden, last});
  d.children(outer, {inner});
  d.children(hidden, {under_hidden});

  const Scene scene = build_svg_scene(d.a, svg, {0, 0, 100, 100}, NoMotion{}, false);
  EXPECT_EQ(describe_scene(scene),
            "scene rect=[0 0 100 100] view_box=[2 0 0 2 0 0]\n"
            "  group #2 key=2 world=[2 0 0 2 10 14] own=[1 0 0 1 5 7]\n"
            "    group #3 key=3 world=[2 0 0 2 10 14] opacity=0.5\n"
            "  group #7 key=7 world=[2 0 0 2 0 0]\n");
}

TEST(SvgScene, EmptyViewBoxDrawsNothingWithoutError) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  d.attribute(svg, key::viewBox, "0 0 0 50");
  d.children(svg, {d.node(NodeKind::SvgGroup, 2)});
  const Scene scene = build_svg_scene(d.a, svg, {1, 2, 30, 40}, NoMotion{}, false);
  EXPECT_EQ(describe_scene(scene), "scene rect=[1 2 30 40] view_box=none\n");
}

TEST(SvgScene, ForeignObjectLeavesANoteAndTheRestIsBuilt) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  d.style(svg, prop::overflow_x, "hidden");
  d.children(svg, {d.node(NodeKind::SvgForeignObject, 2), d.node(NodeKind::SvgGroup, 3)});
  const Scene scene = build_svg_scene(d.a, svg, {0, 0, 10, 10}, NoMotion{}, false);
  EXPECT_EQ(describe_scene(scene), "scene rect=[0 0 10 10] view_box=[1 0 0 1 0 0] clips note=\"" +
                                       std::string(kForeignObjectNote) + "\"\n  group #3 key=3 world=[1 0 0 1 0 0]\n");
}

TEST(SvgScene, ElementLimitCountsEveryVisitedChild) {
  // 125,000 elements at 8 units fill the budget exactly; one more gives up
  // the scene. Children that do not render are charged as well.
  for (const std::uint32_t count : {125000u, 125001u}) {
    Drawing d;
    NodeHandle svg = d.node(NodeKind::Svg, 1);
    std::vector<NodeHandle> kids;
    for (std::uint32_t i = 0; i < count; ++i)
      kids.push_back(d.node(i % 2 ? NodeKind::SvgDefs : NodeKind::SvgGroup, 10 + i));
    d.children(svg, kids);
    const Scene scene = build_svg_scene(d.a, svg, {0, 0, 10, 10}, NoMotion{}, false);
    if (count == 125000u) {
      EXPECT_FALSE(scene.error);
      EXPECT_EQ(scene.items.size(), 62500u);
    } else {
      EXPECT_EQ(scene.error, SvgBudgetError::TooManyElements);
      EXPECT_TRUE(scene.items.empty());
    }
  }
}

TEST(SvgScene, OpacityIsClampedFromStyleAndMotion) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle styled = d.node(NodeKind::SvgGroup, 2);
  d.number(styled, prop::opacity, -0.2);
  NodeHandle moving = d.node(NodeKind::SvgGroup, 3);
  NodeHandle broken = d.node(NodeKind::SvgGroup, 4);
  d.number(broken, prop::opacity, 0.25);
  d.children(svg, {styled, moving, broken});
  FixedMotion motion;
  motion.values[{moving.slot, MotionKind::Opacity}] = {1.5, 0, 0, 0};
  motion.values[{broken.slot, MotionKind::Opacity}] = {0.5, 0, std::nan(""), 0};  // not all finite: ignored
  const Scene scene = build_svg_scene(d.a, svg, {0, 0, 10, 10}, motion, false);
  ASSERT_EQ(scene.items.size(), 3u);
  EXPECT_EQ(scene.items[0].opacity, 0.f);
  EXPECT_EQ(scene.items[1].opacity, 1.f);
  EXPECT_EQ(scene.items[2].opacity, 0.25f);
}

TEST(SvgScene, RootVisibilityComesFromTheNearestDecidingAncestor) {
  Drawing d;
  NodeHandle outer = d.node(NodeKind::View, 1);
  d.style(outer, prop::visibility, "hidden");
  NodeHandle middle = d.node(NodeKind::View, 2);
  NodeHandle svg = d.node(NodeKind::Svg, 3);
  d.children(outer, {middle});
  d.children(middle, {svg});
  NoMotion none;
  {
    SceneBuilder b(d.a, none, false);
    EXPECT_EQ(visibility_of(scene_root_style(b, svg.slot)), "hidden");
  }
  d.style(middle, prop::visibility, "visible");
  {
    SceneBuilder b(d.a, none, false);
    EXPECT_EQ(visibility_of(scene_root_style(b, svg.slot)), "visible");
  }
  FixedMotion motion;
  motion.values[{middle.slot, MotionKind::Visibility}] = {2, 0, 0, 0};
  SceneBuilder b(d.a, motion, false);
  EXPECT_EQ(visibility_of(scene_root_style(b, svg.slot)), "collapse");
}

}  // namespace
}  // namespace kernel::svg
