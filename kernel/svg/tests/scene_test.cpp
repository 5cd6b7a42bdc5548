#include "kernel/svg/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include <fmt/format.h>

#include "kernel/attributes/attributes.h"
#include "kernel/chrome/node/node_queries.h"
#include "kernel/style/parser.h"
#include "kernel/svg/style_text.h"
#include "motion/path.h"
#include "kernel/svg/tests/drawing.h"

namespace kernel::svg {
namespace {

using arena::NodeHandle;
using arena::NodeKind;
namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;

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

TEST(SvgSceneViewports, NestedSvgPlacesItsChildrenAtItsRectangle) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle plain = d.node(NodeKind::SvgViewport, 2);
  d.number(plain, prop::x, 10);
  d.number(plain, prop::y, 20);
  d.style(plain, prop::width, "50%");
  d.number(plain, prop::height, 40);
  NodeHandle scaled = d.node(NodeKind::SvgViewport, 3);
  d.attribute(scaled, key::viewBox, "0 0 10 10");
  d.number(scaled, prop::width, 20);
  d.number(scaled, prop::height, 20);
  d.style(scaled, prop::overflow_y, "hidden");
  NodeHandle empty = d.node(NodeKind::SvgViewport, 4);
  d.attribute(empty, key::viewBox, "0 0 0 10");
  d.children(svg, {plain, scaled, empty});
  d.children(plain, {d.node(NodeKind::SvgGroup, 5)});
  d.children(scaled, {d.node(NodeKind::SvgGroup, 6)});
  d.children(empty, {d.node(NodeKind::SvgGroup, 7)});

  const Scene scene = build_svg_scene(d.a, svg, {0, 0, 200, 100}, NoMotion{}, false);
  EXPECT_EQ(describe_scene(scene),
            "scene rect=[0 0 200 100] view_box=[1 0 0 1 0 0]\n"
            "  viewport #2 key=2 world=[1 0 0 1 0 0] rect=[10 20 100 40] view_box=[1 0 0 1 10 20]\n"
            "    group #5 key=5 world=[1 0 0 1 10 20]\n"
            "  viewport #3 key=3 world=[1 0 0 1 0 0] rect=[0 0 20 20] view_box=[2 0 0 2 0 0] clips\n"
            "    group #6 key=6 world=[2 0 0 2 0 0]\n"
            "  viewport #4 key=4 world=[1 0 0 1 0 0] rect=[0 0 200 100] view_box=none\n");
}

TEST(SvgSceneViewports, ViewportRectDefaultsToTheViewportAndDropsNegativeSizes) {
  kernel::style::StyleRecord none;
  EXPECT_EQ(viewport_rect(none, 800, 600), (SceneRect{0, 0, 800, 600}));
  // Negative widths are refused when declared; a percentage of a negative
  // basis still gives one.
  kernel::style::StyleRecord half;
  ASSERT_TRUE(kernel::style::parse_style_value(half, prop::width, kernel::style::StyleInput::text("50%")));
  EXPECT_EQ(viewport_rect(half, 800, 600).width, 400.f);
  EXPECT_EQ(viewport_rect(half, -10, 600).width, 0.f);
  EXPECT_EQ(viewport_rect(none, std::nanf(""), 600).width, 0.f);

  kernel::style::StyleRecord use, target;
  ASSERT_TRUE(kernel::style::parse_style_value(use, prop::x, kernel::style::StyleInput::number(3)));
  ASSERT_TRUE(kernel::style::parse_style_value(target, prop::x, kernel::style::StyleInput::number(4)));
  ASSERT_TRUE(kernel::style::parse_style_value(target, prop::height, kernel::style::StyleInput::number(7)));
  ASSERT_TRUE(kernel::style::parse_style_value(use, prop::width, kernel::style::StyleInput::number(9)));
  ASSERT_TRUE(kernel::style::parse_style_value(target, prop::width, kernel::style::StyleInput::number(11)));
  EXPECT_EQ(use_viewport_placement(use, target, 800, 600), (SceneRect{7, 0, 9, 7}));
  EXPECT_EQ(use_viewport_placement(none, none, 800, 600), (SceneRect{0, 0, 800, 600}));
}

// A `use` at the given offset of a group holding one group.
struct UseDrawing {
  Drawing d;
  NodeHandle svg, defs, target, inner, use;
  UseDrawing(float x) {
    svg = d.node(NodeKind::Svg, 1);
    defs = d.node(NodeKind::SvgDefs, 2);
    target = d.node(NodeKind::SvgGroup, 3);
    d.element_id(target, "r");
    inner = d.node(NodeKind::SvgGroup, 4);
    use = d.node(NodeKind::SvgUse, 5);
    d.attribute(use, key::href, "#r");
    if (x != 0) d.number(use, prop::x, x);
    d.children(svg, {defs, use, target});
    d.children(defs, {});
    d.children(target, {inner});
  }
};

TEST(SvgSceneUse, CopiesAnElementAtItsOffsetUnderCopyKeys) {
  UseDrawing at_origin(0);
  const Scene first = build_svg_scene(at_origin.d.a, at_origin.svg, {0, 0, 10, 10}, NoMotion{}, false);
  ASSERT_EQ(first.items.size(), 2u);
  const SceneItem& copy = first.items[0];
  EXPECT_TRUE(copy.is_copy);
  ASSERT_TRUE(std::holds_alternative<GroupContent>(copy.content));
  const auto& copied = std::get<GroupContent>(copy.content).children;
  ASSERT_EQ(copied.size(), 1u);
  // The copy of #3 and of its child carry keys of their own; the original
  // keeps its external id.
  EXPECT_EQ(copied[0].external_id, 3u);
  EXPECT_NE(copied[0].instance_key & kCopyKeyBit, 0u);
  EXPECT_LT(copied[0].instance_key, std::uint64_t{1} << 50);
  const auto& copied_inner = std::get<GroupContent>(copied[0].content).children;
  ASSERT_EQ(copied_inner.size(), 1u);
  EXPECT_NE(copied_inner[0].instance_key & kCopyKeyBit, 0u);
  EXPECT_NE(copied_inner[0].instance_key, copied[0].instance_key);
  EXPECT_EQ(first.items[1].instance_key, 3u);
  EXPECT_EQ(copy.instance_key, 5u);
  // The same build twice gives the same keys.
  EXPECT_EQ(describe_scene(build_svg_scene(at_origin.d.a, at_origin.svg, {0, 0, 10, 10}, NoMotion{}, false)),
            describe_scene(first));

  UseDrawing shifted(5);
  const Scene moved = build_svg_scene(shifted.d.a, shifted.svg, {0, 0, 10, 10}, NoMotion{}, false);
  ASSERT_EQ(moved.items.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<ViewportContent>(moved.items[0].content));
  const auto& v = std::get<ViewportContent>(moved.items[0].content);
  EXPECT_EQ(v.rect, (SceneRect{0, 0, 0, 0}));
  EXPECT_FALSE(v.clips);
  EXPECT_EQ(v.view_box, (Transform2D{1, 0, 0, 1, 5, 0}));
  ASSERT_EQ(v.children.size(), 1u);
  EXPECT_EQ(v.children[0].world, (Transform2D{1, 0, 0, 1, 5, 0}));
  EXPECT_EQ(v.children[0].instance_key, copied[0].instance_key);  // same chain, same key
}

TEST(SvgSceneUse, SymbolCopiesClipByTheirOverflow) {
  for (const std::string_view overflow : {"hidden", "visible"}) {
    Drawing d;
    NodeHandle svg = d.node(NodeKind::Svg, 1);
    NodeHandle symbol = d.node(NodeKind::SvgSymbol, 2);
    d.element_id(symbol, "s");
    d.attribute(symbol, key::viewBox, "0 0 10 10");
    d.style(symbol, prop::overflow_x, overflow);
    d.style(symbol, prop::overflow_y, overflow);
    NodeHandle use = d.node(NodeKind::SvgUse, 3);
    d.attribute(use, key::href, "#s");
    d.number(use, prop::x, 1);
    d.number(use, prop::width, 20);
    d.number(use, prop::height, 20);
    d.children(svg, {symbol, use});
    d.children(symbol, {d.node(NodeKind::SvgGroup, 4)});
    const Scene scene = build_svg_scene(d.a, svg, {0, 0, 100, 100}, NoMotion{}, false);
    ASSERT_EQ(scene.items.size(), 1u) << overflow;
    const auto& v = std::get<ViewportContent>(scene.items[0].content);
    EXPECT_EQ(v.clips, overflow == "hidden");
    EXPECT_EQ(v.rect, (SceneRect{1, 0, 20, 20}));
    EXPECT_EQ(v.view_box, (Transform2D{2, 0, 0, 2, 1, 0}));
    ASSERT_EQ(v.children.size(), 1u);
    EXPECT_EQ(v.children[0].world, (Transform2D{2, 0, 0, 2, 1, 0}));
  }
}

TEST(SvgSceneUse, RefusesReferencesThatWouldCopyThemselves) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle group = d.node(NodeKind::SvgGroup, 2);
  d.element_id(group, "g");
  NodeHandle up = d.node(NodeKind::SvgUse, 3);  // its own parent
  d.attribute(up, key::href, "#g");
  NodeHandle bare = d.node(NodeKind::SvgUse, 4);  // no "#"
  d.attribute(bare, key::href, "g");
  NodeHandle missing = d.node(NodeKind::SvgUse, 5);
  d.attribute(missing, key::href, "#nothing");
  NodeHandle symbol = d.node(NodeKind::SvgSymbol, 6);
  d.element_id(symbol, "s");
  NodeHandle again = d.node(NodeKind::SvgUse, 7);  // inside the symbol, copying it
  d.attribute(again, key::href, "#s");
  NodeHandle outer = d.node(NodeKind::SvgUse, 8);
  d.attribute(outer, key::href, "#s");
  d.children(svg, {group, symbol, outer});
  d.children(group, {up, bare, missing});
  d.children(symbol, {again});

  const Scene scene = build_svg_scene(d.a, svg, {0, 0, 10, 10}, NoMotion{}, false);
  EXPECT_EQ(describe_scene(scene),
            "scene rect=[0 0 10 10] view_box=[1 0 0 1 0 0]\n"
            "  group #2 key=2 world=[1 0 0 1 0 0]\n"
            "  viewport #8 key=8 world=[1 0 0 1 0 0] copy rect=[0 0 10 10] view_box=[1 0 0 1 0 0]\n");
}

TEST(SvgSceneUse, CopiesNestDeeperThanSixteenAreRefused) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle target = d.node(NodeKind::SvgGroup, 2);
  d.element_id(target, "t");
  NodeHandle use = d.node(NodeKind::SvgUse, 3);
  d.attribute(use, key::href, "#t");
  d.children(svg, {target, use});
  NoMotion none;
  SceneBuilder b(d.a, none, false);
  for (std::uint64_t i = 0; i < 16; ++i) b.keys.instance_stack.push_back(1000 + i);
  EXPECT_EQ(resolve_use_target(b, use.slot), target.slot);
  b.keys.instance_stack.push_back(2000);
  EXPECT_EQ(resolve_use_target(b, use.slot), std::nullopt);
  b.keys.instance_stack = {2};  // the target is being copied
  EXPECT_EQ(resolve_use_target(b, use.slot), std::nullopt);
}

}  // namespace
}  // namespace kernel::svg

namespace kernel::svg {
namespace {

// One shape under an `Svg` node with a 200 × 100 viewport; its outline as
// path text, or "none".
struct ShapeCase {
  std::string_view name;
  NodeKind kind;
  std::vector<std::pair<arena::AttributeKey, std::string_view>> attributes;
  std::vector<std::pair<kernel::style::PropertyId, std::string_view>> styles;
  std::string_view outline;
};

TEST(SvgSceneOutlines, ShapesBecomeOnePath) {
  const ShapeCase cases[] = {
      {"rect", NodeKind::SvgRect, {}, {{prop::x, "1px"}, {prop::y, "2px"}, {prop::width, "3px"}, {prop::height, "4px"}},
       "M1,2 L4,2 L4,6 L1,6 Z"},
      {"rect of width 0", NodeKind::SvgRect, {}, {{prop::width, "0px"}, {prop::height, "4px"}}, "none"},
      {"rect with rx only", NodeKind::SvgRect, {},
       {{prop::width, "40px"}, {prop::height, "20px"}, {prop::rx, "5px"}},
       "M5,0 L35,0 C37.7614,0 40,2.23858 40,5 L40,15 C40,17.7614 37.7614,20 35,20 L5,20 C2.23858,20 0,17.7614 0,15 "
       "L0,5 C0,2.23858 2.23858,0 5,0 Z"},
      {"rect radii capped at half its size", NodeKind::SvgRect, {},
       {{prop::width, "40px"}, {prop::height, "20px"}, {prop::rx, "50px"}},
       "M20,0 L20,0 C31.0457,0 40,4.47715 40,10 L40,10 C40,15.5228 31.0457,20 20,20 L20,20 C8.9543,20 0,15.5228 0,10 "
       "L0,10 C0,4.47715 8.9543,0 20,0 Z"},
      {"rect percentages", NodeKind::SvgRect, {}, {{prop::width, "50%"}, {prop::height, "50%"}},
       "M0,0 L100,0 L100,50 L0,50 Z"},
      {"polygon of one point", NodeKind::SvgPolygon, {{key::points, "3 4"}}, {}, "M3,4 Z"},
      {"polyline of one point", NodeKind::SvgPolyline, {{key::points, "3 4"}}, {}, "none"},
      {"polyline with a number left over", NodeKind::SvgPolyline, {{key::points, "10,20 30 40 50"}}, {},
       "M10,20 L30,40"},
      {"polygon of an incomplete pair", NodeKind::SvgPolygon, {{key::points, "10 20 30"}}, {}, "M10,20 Z"},
      {"circle", NodeKind::SvgCircle, {}, {{prop::cx, "10px"}, {prop::cy, "10px"}, {prop::r, "10px"}},
       "M20,10 C20,15.5228 15.5228,20 10,20 C4.47715,20 0,15.5228 0,10 C0,4.47715 4.47715,0 10,0 C15.5228,0 20,4.47715 "
       "20,10 Z"},
      {"circle of radius 0", NodeKind::SvgCircle, {}, {{prop::r, "0px"}}, "none"},
      {"line to a percentage", NodeKind::SvgLine, {{key::x1, "5"}, {key::x2, "50%"}, {key::y2, "junk"}}, {},
       "M5,0 L100,0"},
      {"ellipse taking ry from rx", NodeKind::SvgEllipse, {}, {{prop::rx, "2px"}},
       "M2,0 C2,1.10457 1.10457,2 0,2 C-1.10457,2 -2,1.10457 -2,0 C-2,-1.10457 -1.10457,-2 0,-2 C1.10457,-2 2,-1.10457 "
       "2,0 Z"},
      {"ellipse without radii", NodeKind::SvgEllipse, {}, {}, "none"},
      {"path", NodeKind::SvgPath, {{key::d, "M0 0 L10 0 z"}}, {}, "M0,0 L10,0 Z"},
      {"path of nothing", NodeKind::SvgPath, {{key::d, "junk"}}, {}, "none"},
      {"path without d", NodeKind::SvgPath, {}, {}, "none"},
  };
  for (const ShapeCase& c : cases) {
    Drawing d;
    NodeHandle svg = d.node(NodeKind::Svg, 1);
    NodeHandle shape = d.node(c.kind, 2);
    for (const auto& [k, v] : c.attributes) d.attribute(shape, k, v);
    for (const auto& [p, v] : c.styles) d.style(shape, p, v);
    d.children(svg, {shape});
    const Scene scene = build_svg_scene(d.a, svg, {0, 0, 200, 100}, NoMotion{}, false);
    EXPECT_FALSE(scene.error) << c.name;
    const std::string got = scene.items.empty()
                                ? std::string("none")
                                : describe_path(std::get<ShapeContent>(scene.items[0].content).outline.commands);
    EXPECT_EQ(got, c.outline) << c.name;
  }
}

TEST(SvgSceneOutlines, RunningGeometryMotionsWinAndCommandsAreCharged) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle circle = d.node(NodeKind::SvgCircle, 2);
  d.style(circle, prop::r, "10px");
  d.style(circle, prop::cx, "1px");
  d.children(svg, {circle});
  FixedMotion motion;
  motion.values[{circle.slot, MotionKind::Radius}] = {5, 0, 0, 0};
  motion.values[{circle.slot, MotionKind::CentreY}] = {7, 0, 0, 0};
  SceneBuilder b(d.a, motion, false);
  const auto outline = shape_outline(b, circle.slot, d.a.style_of(circle.slot), 100, 100);
  ASSERT_TRUE(outline);
  EXPECT_EQ(outline->circle, (ShapeOutline::Circle{1, 7, 5}));
  EXPECT_EQ(b.limits.element_units, 6u);  // six commands
  EXPECT_EQ(d.a.style_of(circle.slot).declared.has(prop::cy), false);  // the node's style is untouched

  // Near the limit, the outline's commands pass it.
  SceneBuilder full(d.a, motion, false);
  full.limits.element_units = kMaxElementUnits - 5;
  EXPECT_FALSE(shape_outline(full, circle.slot, d.a.style_of(circle.slot), 100, 100));
  EXPECT_EQ(full.limits.error, SvgBudgetError::TooManyElements);
}

}  // namespace
}  // namespace kernel::svg

namespace kernel::svg {
namespace {

TEST(SvgSceneBoundingBox, GroupsUniteTheirChildrenThroughTheirTransforms) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle group = d.node(NodeKind::SvgGroup, 2);
  NodeHandle rect = d.node(NodeKind::SvgRect, 3);
  d.style(rect, prop::width, "10px");
  d.style(rect, prop::height, "5px");
  d.style(rect, prop::transform, "rotate(90)");
  NodeHandle hidden = d.node(NodeKind::SvgRect, 4);
  d.style(hidden, prop::width, "100px");
  d.style(hidden, prop::height, "100px");
  d.style(hidden, prop::display, "none");
  NodeHandle empty_group = d.node(NodeKind::SvgGroup, 5);
  d.children(svg, {group, empty_group});
  d.children(group, {rect, hidden, d.node(NodeKind::SvgDefs, 6)});
  d.children(empty_group, {});

  NoMotion none;
  SceneBuilder b(d.a, none, false);
  const auto box = object_bounding_box(b, group.slot, d.a.style_of(group.slot), 100, 100);
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->x, -5, 1e-5);
  EXPECT_NEAR(box->y, 0, 1e-5);
  EXPECT_NEAR(box->width, 5, 1e-5);
  EXPECT_NEAR(box->height, 10, 1e-5);
  // Asked again: the stored answer, the budget untouched.
  const std::uint64_t spent = b.limits.element_units;
  EXPECT_EQ(object_bounding_box(b, group.slot, d.a.style_of(group.slot), 100, 100), box);
  EXPECT_EQ(b.limits.element_units, spent);
  // Another viewport size is another question.
  (void)object_bounding_box(b, group.slot, d.a.style_of(group.slot), 50, 100);
  EXPECT_GT(b.limits.element_units, spent);

  EXPECT_EQ(object_bounding_box(b, empty_group.slot, d.a.style_of(empty_group.slot), 100, 100), std::nullopt);
  NodeHandle only_hidden = d.node(NodeKind::SvgGroup, 7);
  d.children(only_hidden, {hidden});
  EXPECT_EQ(object_bounding_box(b, only_hidden.slot, d.a.style_of(only_hidden.slot), 100, 100), std::nullopt);
}

TEST(SvgSceneBoundingBox, UseCopiesAreMovedByTheirOffset) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle circle = d.node(NodeKind::SvgCircle, 2);
  d.element_id(circle, "c");
  d.style(circle, prop::r, "5px");
  NodeHandle use = d.node(NodeKind::SvgUse, 3);
  d.attribute(use, key::href, "#c");
  d.style(use, prop::x, "10px");
  NodeHandle symbol = d.node(NodeKind::SvgSymbol, 4);
  d.element_id(symbol, "s");
  NodeHandle symbol_use = d.node(NodeKind::SvgUse, 5);
  d.attribute(symbol_use, key::href, "#s");
  d.style(symbol_use, prop::y, "3px");
  d.style(symbol_use, prop::width, "7px");
  d.children(svg, {circle, use, symbol, symbol_use});
  d.children(symbol, {});

  NoMotion none;
  SceneBuilder b(d.a, none, false);
  const auto box = object_bounding_box(b, use.slot, d.a.style_of(use.slot), 100, 100);
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->x, 5, 1e-5);
  EXPECT_NEAR(box->y, -5, 1e-5);
  EXPECT_NEAR(box->width, 10, 1e-5);
  EXPECT_NEAR(box->height, 10, 1e-5);
  // A symbol that draws nothing still gives the copy's rectangle.
  EXPECT_EQ(object_bounding_box(b, symbol_use.slot, d.a.style_of(symbol_use.slot), 100, 80),
            (SceneRect{0, 3, 7, 80}));
  EXPECT_TRUE(b.keys.instance_stack.empty());
}

}  // namespace
}  // namespace kernel::svg

namespace kernel::svg {
namespace {

// A 10 × 10 rectangle at (x, y), clipped by `clip`.
NodeHandle clipped_rect(Drawing& d, std::uint32_t id, std::string_view x, std::string_view clip) {
  NodeHandle r = d.node(NodeKind::SvgRect, id);
  d.style(r, prop::x, x);
  d.style(r, prop::width, "10px");
  d.style(r, prop::height, "10px");
  d.style(r, prop::clip_path, clip);
  return r;
}

TEST(SvgSceneClip, ClipPathElementsGiveTheirVisibleShapes) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle defs = d.node(NodeKind::SvgDefs, 2);
  NodeHandle clip = d.node(NodeKind::SvgClipPath, 3);
  d.element_id(clip, "c");
  NodeHandle square = d.node(NodeKind::SvgRect, 4);
  d.style(square, prop::width, "2px");
  d.style(square, prop::height, "2px");
  d.style(square, prop::clip_rule, "evenodd");
  NodeHandle text = d.node(NodeKind::SvgText, 5);
  NodeHandle hidden = d.node(NodeKind::SvgRect, 6);
  d.style(hidden, prop::width, "50px");
  d.style(hidden, prop::height, "50px");
  d.style(hidden, prop::visibility, "hidden");
  NodeHandle dot = d.node(NodeKind::SvgPolygon, 7);
  d.element_id(dot, "dot");
  d.attribute(dot, key::points, "1 1");
  NodeHandle use_dot = d.node(NodeKind::SvgUse, 8);
  d.attribute(use_dot, key::href, "#dot");
  d.style(use_dot, prop::x, "3px");
  d.style(use_dot, prop::y, "4px");
  NodeHandle group = d.node(NodeKind::SvgGroup, 9);
  d.element_id(group, "g");
  NodeHandle use_group = d.node(NodeKind::SvgUse, 10);
  d.attribute(use_group, key::href, "#g");
  d.children(svg, {defs, clipped_rect(d, 20, "100px", "url(#c)"), clipped_rect(d, 21, "0px", "circle(5px)"),
                   clipped_rect(d, 22, "5px", "path('M0 0 L1 0 L0 1 Z')")});
  d.children(defs, {clip, dot, group});
  d.children(clip, {square, text, hidden, use_dot, use_group});

  const Scene scene = build_svg_scene(d.a, svg, {0, 0, 200, 200}, NoMotion{}, false);
  EXPECT_EQ(describe_scene(scene),
            "scene rect=[0 0 200 200] view_box=[1 0 0 1 0 0] note=\"" + std::string(kBasicShapeClipNote) +
                "\"\n"
                "  shape #20 key=20 world=[1 0 0 1 0 0] clip(M0,0 L2,0 L2,2 L0,2 Z evenodd; M4,5 Z) "
                "path=M100,0 L110,0 L110,10 L100,10 Z\n"
                "  shape #21 key=21 world=[1 0 0 1 0 0] path=M0,0 L10,0 L10,10 L0,10 Z\n"
                "  shape #22 key=22 world=[1 0 0 1 0 0] clip(M5,0 L6,0 L5,1 Z) path=M5,0 L15,0 L15,10 L5,10 Z\n");
}

TEST(SvgSceneClip, BoxUnitsNeedABoxAndChainsStopAtNineLevels) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle defs = d.node(NodeKind::SvgDefs, 2);
  std::vector<NodeHandle> clips;
  for (std::uint32_t i = 0; i < 12; ++i) {
    NodeHandle c = d.node(NodeKind::SvgClipPath, 10 + i);
    d.element_id(c, fmt::format("c{}", i));
    d.style(c, prop::clip_path, fmt::format("url(#c{})", i + 1));
    NodeHandle r = d.node(NodeKind::SvgRect, 100 + i);
    d.style(r, prop::width, "1px");
    d.style(r, prop::height, "1px");
    d.children(c, {r});
    clips.push_back(c);
  }
  d.attribute(clips[0], key::clipPathUnits, "objectBoundingBox");
  d.children(defs, clips);
  NodeHandle empty = d.node(NodeKind::SvgGroup, 3);  // no box
  d.style(empty, prop::clip_path, "url(#c0)");
  NodeHandle chained = d.node(NodeKind::SvgGroup, 4);
  d.style(chained, prop::clip_path, "url(#c1)");
  d.children(chained, {clipped_rect(d, 5, "0px", "url(#nothing)")});
  d.children(svg, {defs, empty, chained});

  const Scene scene = build_svg_scene(d.a, svg, {0, 0, 10, 10}, NoMotion{}, false);
  ASSERT_EQ(scene.items.size(), 2u);
  ASSERT_TRUE(scene.items[0].clip);
  EXPECT_TRUE(scene.items[0].clip->shapes.empty());
  EXPECT_FALSE(scene.items[0].clip->nested);
  int levels = 0;
  for (const SceneClip* c = scene.items[1].clip.get(); c; c = c->nested.get()) {
    ++levels;
    ASSERT_EQ(c->shapes.size(), 1u);
  }
  EXPECT_EQ(levels, kMaxClipDepth);
  // An unresolved reference leaves the element unclipped.
  const auto& inner = std::get<GroupContent>(scene.items[1].content).children;
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_FALSE(inner[0].clip);
}

}  // namespace
}  // namespace kernel::svg

namespace kernel::svg {
namespace {

TEST(SvgSceneMask, RegionsFollowTheirUnits) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle defs = d.node(NodeKind::SvgDefs, 2);
  NodeHandle box_mask = d.node(NodeKind::SvgMask, 3);
  d.element_id(box_mask, "m");
  NodeHandle user_mask = d.node(NodeKind::SvgMask, 4);
  d.element_id(user_mask, "u");
  d.attribute(user_mask, key::maskUnits, "userSpaceOnUse");
  d.style(user_mask, prop::mask_type, "alpha");
  NodeHandle content = d.node(NodeKind::SvgGroup, 5);
  d.children(defs, {box_mask, user_mask});
  d.children(box_mask, {content});
  d.children(user_mask, {});
  NodeHandle a = d.node(NodeKind::SvgRect, 10);
  d.style(a, prop::x, "10px");
  d.style(a, prop::y, "20px");
  d.style(a, prop::width, "100px");
  d.style(a, prop::height, "50px");
  d.style(a, prop::svg_mask, "url(#m)");
  NodeHandle b = d.node(NodeKind::SvgRect, 11);
  d.style(b, prop::width, "5px");
  d.style(b, prop::height, "5px");
  d.style(b, prop::svg_mask, "url(#u)");
  NodeHandle empty_group = d.node(NodeKind::SvgGroup, 12);  // no box for box units
  d.style(empty_group, prop::svg_mask, "url(#m)");
  d.children(svg, {defs, a, b, empty_group});
  d.children(empty_group, {});

  const Scene scene = build_svg_scene(d.a, svg, {0, 0, 200, 100}, NoMotion{}, false);
  ASSERT_EQ(scene.items.size(), 3u);
  ASSERT_TRUE(scene.items[0].mask);
  const SceneMask& m = *scene.items[0].mask;
  EXPECT_NEAR(m.region.x, 0, 1e-4);
  EXPECT_NEAR(m.region.y, 15, 1e-4);
  EXPECT_NEAR(m.region.width, 120, 1e-4);
  EXPECT_NEAR(m.region.height, 60, 1e-4);
  EXPECT_TRUE(m.luminance);
  ASSERT_EQ(m.content.size(), 1u);
  EXPECT_EQ(m.content[0].external_id, 3u);
  EXPECT_TRUE(m.content[0].is_copy);
  EXPECT_NE(m.content[0].instance_key & kCopyKeyBit, 0u);
  ASSERT_EQ(std::get<GroupContent>(m.content[0].content).children.size(), 1u);

  ASSERT_TRUE(scene.items[1].mask);
  EXPECT_EQ(scene.items[1].mask->region, (SceneRect{-20, -10, 240, 120}));
  EXPECT_FALSE(scene.items[1].mask->luminance);

  ASSERT_TRUE(scene.items[2].mask);
  EXPECT_TRUE(scene.items[2].mask->content.empty());
  EXPECT_EQ(scene.items[2].mask->region, (SceneRect{}));
}

TEST(SvgSceneMask, AMaskReachedAgainInsideItselfIsEmpty) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle mask = d.node(NodeKind::SvgMask, 2);
  d.element_id(mask, "m");
  d.attribute(mask, key::maskUnits, "userSpaceOnUse");
  NodeHandle masked = d.node(NodeKind::SvgGroup, 3);
  d.element_id(masked, "g");
  d.style(masked, prop::svg_mask, "url(#m)");
  NodeHandle use = d.node(NodeKind::SvgUse, 4);
  d.attribute(use, key::href, "#g");
  d.children(svg, {mask, masked});
  d.children(mask, {use});
  d.children(masked, {});

  const Scene scene = build_svg_scene(d.a, svg, {0, 0, 10, 10}, NoMotion{}, false);
  ASSERT_EQ(scene.items.size(), 1u);
  ASSERT_TRUE(scene.items[0].mask);
  const auto& content = std::get<GroupContent>(scene.items[0].mask->content.at(0).content).children;
  ASSERT_EQ(content.size(), 1u);  // the use
  const auto& copied = std::get<GroupContent>(content[0].content).children;
  ASSERT_EQ(copied.size(), 1u);  // the masked group, copied
  ASSERT_TRUE(copied[0].mask);
  EXPECT_TRUE(copied[0].mask->content.empty());
}

TEST(SvgSceneMask, SurfacesPastTheBudgetGiveUpTheScene) {
  // Each mask surface is capped at 2^24 pixels of 8 bytes; 20 of them fill
  // the 2.5 GiB exactly, the 21st passes it.
  for (const std::uint32_t count : {20u, 21u}) {
    Drawing d;
    NodeHandle svg = d.node(NodeKind::Svg, 1);
    d.attribute(svg, key::viewBox, "0 0 1 1");
    NodeHandle mask = d.node(NodeKind::SvgMask, 2);
    d.element_id(mask, "m");
    d.attribute(mask, key::maskUnits, "userSpaceOnUse");
    d.children(mask, {});
    std::vector<NodeHandle> kids{mask};
    for (std::uint32_t i = 0; i < count; ++i) {
      NodeHandle g = d.node(NodeKind::SvgGroup, 10 + i);
      d.style(g, prop::svg_mask, "url(#m)");
      d.children(g, {});
      kids.push_back(g);
    }
    d.children(svg, kids);
    const Scene scene = build_svg_scene(d.a, svg, {0, 0, 10000, 10000}, NoMotion{}, false);
    if (count == 20u) {
      EXPECT_FALSE(scene.error);
      EXPECT_EQ(scene.items.size(), 20u);
    } else {
      EXPECT_EQ(scene.error, SvgBudgetError::SurfacesTooLarge);
      EXPECT_TRUE(scene.items.empty());
    }
  }
}

}  // namespace
}  // namespace kernel::svg

namespace kernel::svg {
namespace {

TextRun run(std::string text, float dx, float dy) {
  TextRun r;
  r.text = std::move(text);
  r.dx = dx;
  r.dy = dy;
  return r;
}

// A layout that hands out fixed chunks: the first chunk's runs, then more.
class FixedLayout final : public SvgTextLayout {
 public:
  std::vector<TextRun> first;
  std::vector<TextChunk> more;
  void lay_out(SceneBuilder&, std::uint32_t, const kernel::style::StyleRecord&, float, float,
               std::vector<TextChunk>& chunks) const override {
    chunks[0].runs = first;
    chunks.insert(chunks.end(), more.begin(), more.end());
  }
};

TEST(SvgSceneText, FirstChunkStartsAtTheFirstPositions) {
  const std::pair<std::string_view, float> cases[] = {{"10,20", 10}, {",10", 10}, {"50%", 100}, {"junk", 0}, {"", 0}};
  for (const auto& [list, x] : cases) {
    Drawing d;
    NodeHandle svg = d.node(NodeKind::Svg, 1);
    NodeHandle text = d.node(NodeKind::SvgText, 2);
    d.attribute(text, key::textX, list);
    d.attribute(text, key::textY, "25%");
    d.children(svg, {text});
    FixedLayout layout;
    layout.first = {run("a", 0, 0)};
    const Scene scene = build_svg_scene(d.a, svg, {0, 0, 200, 100}, NoMotion{}, false, &layout);
    ASSERT_EQ(scene.items.size(), 1u) << list;
    const auto& chunks = std::get<TextContent>(scene.items[0].content).chunks;
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].x, x) << list;
    EXPECT_EQ(chunks[0].y, 25.f) << list;
  }
}

TEST(SvgSceneText, ChunksAreTidiedAndCharged) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle text = d.node(NodeKind::SvgText, 2);
  NodeHandle silent = d.node(NodeKind::SvgText, 3);
  d.children(svg, {text, silent});
  FixedLayout layout;
  layout.first = {run("keep ", 0, 0), run("ab  ", 0, 0), run("", 5, 0), run("", 0, 0)};
  TextChunk empty;
  empty.runs = {run("", 0, 0)};
  TextChunk last;
  last.runs = {run(" ", 0, 0)};  // its one space goes, and the chunk with it
  layout.more = {empty, last};
  NoMotion none;
  SceneBuilder b(d.a, none, false);
  b.text_layout = &layout;
  const auto chunks = build_text_content(b, text.slot, d.a.style_of(text.slot), 100, 100);
  ASSERT_TRUE(chunks);
  ASSERT_EQ(chunks->size(), 1u);
  ASSERT_EQ((*chunks)[0].runs.size(), 3u);
  EXPECT_EQ((*chunks)[0].runs[0].text, "keep ");
  EXPECT_EQ((*chunks)[0].runs[1].text, "ab ");
  EXPECT_EQ((*chunks)[0].runs[2].dx, 5.f);

  std::vector<TextChunk> accented(1);
  accented[0].runs = {run("e\xC3\xA9", 0, 0), run("\xE2\x82\xAC", 0, 0)};
  EXPECT_EQ(count_text_chars(accented), 3u);

  // In a scene: 8 units per element, per character and per chunk.
  FixedLayout two;
  two.first = {run("ab", 0, 0)};
  const Scene scene = build_svg_scene(d.a, svg, {0, 0, 10, 10}, NoMotion{}, false, &two);
  EXPECT_EQ(scene.items.size(), 2u);
  SceneBuilder counted(d.a, none, false);
  counted.text_layout = &two;
  (void)build_scene_item(counted, text.slot, kernel::style::StyleRecord{}, Transform2D{}, 10, 10);
  EXPECT_EQ(counted.limits.element_units, 8u + 2 * 8u + 8u);
  // Without a layout nothing is laid out: the items stay, with no chunks.
  const Scene unlaid = build_svg_scene(d.a, svg, {0, 0, 10, 10}, NoMotion{}, false);
  ASSERT_EQ(unlaid.items.size(), 2u);
  EXPECT_TRUE(std::get<TextContent>(unlaid.items[0].content).chunks.empty());
}

}  // namespace
}  // namespace kernel::svg

namespace kernel::svg {
namespace {

TEST(SvgSceneMarkers, VerticesOfAClosedPathShareTheClosingDirection) {
  const auto parsed = motion::parse_path_data("M 0 0 L 10 0 L 10 10 Z");
  kernel::chrome::Path path;
  for (const auto& seg : parsed.segments) {
    kernel::chrome::PathCommand c;
    c.kind = static_cast<kernel::chrome::PathCommand::Kind>(seg.kind);
    c.p1 = {seg.v[0], seg.v[1]};
    path.push_back(c);
  }
  const auto vertices = marker_vertices(path, parsed.command_ends);
  ASSERT_EQ(vertices.size(), 4u);
  struct Expected {
    float x, y;
    std::optional<float> in, out, oriented;
  };
  const Expected expected[] = {
      {0, 0, -135, 0, -67.5f}, {10, 0, 0, 90, 45}, {10, 10, 90, -135, 157.5f}, {0, 0, -135, 0, -67.5f}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(vertices[i].x, expected[i].x) << i;
    EXPECT_EQ(vertices[i].y, expected[i].y) << i;
    ASSERT_TRUE(vertices[i].in_angle && vertices[i].out_angle) << i;
    EXPECT_NEAR(*vertices[i].in_angle, *expected[i].in, 1e-4) << i;
    EXPECT_NEAR(*vertices[i].out_angle, *expected[i].out, 1e-4) << i;
    EXPECT_NEAR(marker_angle("auto", vertices[i], i == 0), *expected[i].oriented, 1e-4) << i;
  }
  EXPECT_NEAR(marker_angle(" auto-start-reverse", vertices[0], true), -67.5f + 180, 1e-4);

  // A cubic starting on its first control point leaves towards the second.
  const kernel::chrome::Path curve{{kernel::chrome::PathCommand::MoveTo, {0, 0}, {}, {}},
                                   {kernel::chrome::PathCommand::CubicTo, {0, 0}, {0, 10}, {10, 10}}};
  const auto bent = marker_vertices(curve, {1, 2});
  ASSERT_EQ(bent.size(), 2u);
  EXPECT_NEAR(*bent[0].out_angle, 90, 1e-4);
  EXPECT_NEAR(*bent[1].in_angle, 0, 1e-4);
}

TEST(SvgSceneMarkers, OrientTexts) {
  const MarkerVertex none;
  const std::pair<std::string_view, float> cases[] = {
      {"45", 45},    {"45deg", 45}, {" 45deg ", 45}, {"0.125turn", 45}, {"50grad", 45}, {"1rad", 57.29578f},
      {"1e1deg", 10}, {"45DEG", 0},  {"45foo", 0},    {"abc", 0},        {"", 0},
  };
  for (const auto& [text, angle] : cases) EXPECT_NEAR(marker_angle(text, none, false), angle, 1e-4) << text;
}

TEST(SvgSceneMarkers, PolylineVerticesTakeStartMidAndEndMarkers) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle marker = d.node(NodeKind::SvgMarker, 2);
  d.element_id(marker, "m");
  d.attribute(marker, key::markerWidth, "4");
  d.attribute(marker, key::markerHeight, "4");
  d.attribute(marker, key::refX, "1");
  d.attribute(marker, key::orient, "auto");
  d.style(marker, prop::overflow_y, "hidden");
  NodeHandle dot = d.node(NodeKind::SvgGroup, 3);
  NodeHandle flat = d.node(NodeKind::SvgMarker, 4);
  d.element_id(flat, "flat");
  d.attribute(flat, key::markerWidth, "0");
  NodeHandle line = d.node(NodeKind::SvgPolyline, 5);
  d.attribute(line, key::points, "0 0 10 0 10 10");
  d.style(line, prop::marker_start, "url(#m)");
  d.style(line, prop::marker_mid, "url(#flat)");
  d.style(line, prop::marker_end, "url(#m)");
  d.style(line, prop::stroke_width, "2px");
  d.children(svg, {marker, flat, line});
  d.children(marker, {dot});
  d.children(flat, {});

  const Scene scene = build_svg_scene(d.a, svg, {0, 0, 100, 100}, NoMotion{}, false);
  ASSERT_EQ(scene.items.size(), 1u);
  const auto& markers = std::get<ShapeContent>(scene.items[0].content).markers;
  ASSERT_EQ(markers.size(), 2u);  // the middle marker has no width
  // Start: leaves along +x, scaled by the stroke width, its reference point
  // (1, 0) on the vertex.
  EXPECT_EQ(markers[0].world, (Transform2D{2, 0, 0, 2, -2, 0}));
  EXPECT_EQ(markers[0].external_id, 5u);
  EXPECT_TRUE(markers[0].is_copy);
  EXPECT_NE(markers[0].instance_key & kCopyKeyBit, 0u);
  EXPECT_NE(markers[0].instance_key, markers[1].instance_key);
  // End: arrives along +y, a quarter turn.
  EXPECT_EQ(markers[1].world, (Transform2D{0, 2, -2, 0, 10, 8}));
  const auto& v = std::get<ViewportContent>(markers[1].content);
  EXPECT_EQ(v.rect, (SceneRect{0, 0, 4, 4}));
  EXPECT_TRUE(v.clips);
  ASSERT_EQ(v.children.size(), 1u);
  EXPECT_EQ(v.children[0].world, markers[1].world);
}

TEST(SvgSceneMarkers, AMarkerInsideItselfIsDropped) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle marker = d.node(NodeKind::SvgMarker, 2);
  d.element_id(marker, "m");
  d.attribute(marker, key::markerUnits, "userSpaceOnUse");
  NodeHandle inner = d.node(NodeKind::SvgLine, 3);
  d.attribute(inner, key::x2, "1");
  d.style(inner, prop::marker_start, "url(#m)");
  NodeHandle outer = d.node(NodeKind::SvgLine, 4);
  d.attribute(outer, key::x2, "5");
  d.style(outer, prop::marker_start, "url(#m)");
  d.children(svg, {marker, outer});
  d.children(marker, {inner});

  const Scene scene = build_svg_scene(d.a, svg, {0, 0, 100, 100}, NoMotion{}, false);
  ASSERT_EQ(scene.items.size(), 1u);
  const auto& markers = std::get<ShapeContent>(scene.items[0].content).markers;
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_FALSE(std::get<ViewportContent>(markers[0].content).clips);
  const auto& content = std::get<ViewportContent>(markers[0].content).children;
  ASSERT_EQ(content.size(), 1u);  // the inner line
  EXPECT_TRUE(std::get<ShapeContent>(content[0].content).markers.empty());
}

}  // namespace
}  // namespace kernel::svg

namespace kernel::svg {
namespace {

TEST(SvgSceneDepth, NestingPastTheDepthLimitIsNotDrawn) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle parent = svg;
  for (std::uint32_t i = 0; i < 20000; ++i) {
    NodeHandle g = d.node(NodeKind::SvgGroup, 10 + i);
    d.children(parent, {g});
    parent = g;
  }
  const Scene scene = build_svg_scene(d.a, svg, {0, 0, 10, 10}, NoMotion{}, false);
  EXPECT_FALSE(scene.error);
  EXPECT_EQ(scene.note, kTooDeepNote);
  std::uint32_t levels = 0;
  for (const std::vector<SceneItem>* items = &scene.items; !items->empty();
       items = &std::get<GroupContent>((*items)[0].content).children)
    ++levels;
  EXPECT_EQ(levels, kMaxSceneDepth);

  NoMotion none;
  SceneBuilder b(d.a, none, false);
  const NodeHandle top = *d.a.handle_of_external_id(10);
  EXPECT_EQ(object_bounding_box(b, top.slot, d.a.style_of(top.slot), 10, 10), std::nullopt);
  EXPECT_EQ(b.depth, 0u);
}

}  // namespace
}  // namespace kernel::svg

namespace kernel::svg {
namespace {

TEST(SvgSceneOverlay, RunningPaintsReplaceDeclaredOnes) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle declared = d.node(NodeKind::SvgRect, 2);
  d.style(declared, prop::fill, "red");
  NodeHandle plain = d.node(NodeKind::SvgRect, 3);
  d.children(svg, {declared, plain});
  FixedMotion motion;
  motion.values[{declared.slot, MotionKind::Fill}] = {0, 0, 1, 1};
  motion.values[{plain.slot, MotionKind::Fill}] = {0, 0, 1, 1};
  motion.values[{plain.slot, MotionKind::Visibility}] = {2, 0, 0, 0};
  SceneBuilder b(d.a, motion, false);
  const auto fill_of = [](const kernel::style::StyleRecord& s) {
    std::string out;
    kernel::style::write_style_value(kernel::style::computed_property_value(s.style, prop::fill), out);
    return out;
  };
  kernel::style::StyleRecord blue;
  ASSERT_TRUE(kernel::style::parse_style_value(blue, prop::fill, kernel::style::StyleInput::text("#0000ffff")));

  kernel::style::StyleRecord s = d.a.style_of(declared.slot);
  apply_motion_overlay(b, declared.slot, s);
  EXPECT_EQ(fill_of(s), fill_of(blue));

  kernel::style::StyleRecord t = d.a.style_of(plain.slot);
  const std::string before = fill_of(t);
  apply_motion_overlay(b, plain.slot, t);
  EXPECT_EQ(fill_of(t), before);  // not declared: left alone
  EXPECT_EQ(visibility_of(t), "collapse");
}

TEST(SvgSceneOverlay, TransitionsNameThePaintsTheyMove) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle named = d.node(NodeKind::SvgRect, 2);
  d.style(named, prop::transition, "fill 1s, stroke-dashoffset 2s");
  NodeHandle all = d.node(NodeKind::SvgRect, 3);
  d.style(all, prop::transition, "all 1s");
  NodeHandle pattern_fill = d.node(NodeKind::SvgRect, 4);
  d.style(pattern_fill, prop::fill, "url(#p)");
  d.children(svg, {named, all, pattern_fill});
  FixedMotion motion;
  for (NodeHandle h : {named, all, pattern_fill}) {
    motion.values[{h.slot, MotionKind::Fill}] = {0, 0, 1, 1};
    motion.values[{h.slot, MotionKind::Stroke}] = {0, 0, 1, 1};
    motion.values[{h.slot, MotionKind::DashOffset}] = {7, 0, 0, 0};
  }
  SceneBuilder b(d.a, motion, false);
  struct Case {
    NodeHandle node;
    std::string_view fill, stroke;
    double dash_offset;
  };
  const Case cases[] = {
      {named, "#0000ffff", "none", 7},
      {all, "#0000ffff", "#0000ffff", 7},
      // While a fill motion runs, a pattern fill shows the running colour.
      {pattern_fill, "#0000ffff", "none", 0},
  };
  for (const Case& c : cases) {
    kernel::style::StyleRecord s = d.a.style_of(c.node.slot);
    apply_motion_overlay(b, c.node.slot, s);
    std::string fill, stroke;
    kernel::style::write_style_value(kernel::style::computed_property_value(s.style, prop::fill), fill);
    kernel::style::write_style_value(kernel::style::computed_property_value(s.style, prop::stroke), stroke);
    EXPECT_EQ(fill, c.fill) << c.node.slot;
    EXPECT_EQ(stroke, c.stroke) << c.node.slot;
    EXPECT_EQ(kernel::style::computed_property_value(s.style, prop::stroke_dashoffset).number, c.dash_offset);
  }
}

TEST(SvgSceneOverlay, AnimatedFiltersReplaceTheDeclaredList) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle rect = d.node(NodeKind::SvgRect, 2);
  d.number(rect, prop::width, 10);
  d.number(rect, prop::height, 10);
  d.style(rect, prop::filter, "url(#nothing)");
  d.style(rect, prop::text_color, "#00ff00");
  d.children(svg, {rect});
  FixedMotion motion;
  motion::FilterItem blur;
  blur.kind = motion::FilterKind::Blur;
  blur.amount = 1;
  motion::FilterItem shadow;
  shadow.kind = motion::FilterKind::DropShadow;
  shadow.current_color = 1;  // the current colour only
  motion.filters[rect.slot] = {blur, shadow};
  const std::string text = describe_scene(build_svg_scene(d.a, svg, {0, 0, 100, 100}, motion, false));
  EXPECT_EQ(text.substr(text.find('\n') + 1),
            "  shape #2 key=2 world=[1 0 0 1 0 0] path=M0,0 L10,0 L10,10 L0,10 Z fill=#00ff00ff filter=[-3 -3 16 16]\n"
            "    fe0 blur in=source in2=none sub=[-3 -3 16 16] 1 1\n"
            "    fe1 shadow in=0 in2=none sub=[-3 -3 16 16] 0 0 0 0 colour 0 1 0 1\n");
}

}  // namespace
}  // namespace kernel::svg
