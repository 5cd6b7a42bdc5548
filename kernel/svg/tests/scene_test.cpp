#include "kernel/svg/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "kernel/attributes/attributes.h"
#include "kernel/chrome/node/node_queries.h"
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
  void element_id(NodeHandle h, std::string_view id) {
    attribute(h, key::id, id);
    kernel::chrome::update_id_index(a, h.slot, std::nullopt, id);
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
