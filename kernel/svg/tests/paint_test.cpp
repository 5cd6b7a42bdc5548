#include "kernel/svg/paint.h"

#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>

#include "kernel/svg/tests/drawing.h"

namespace kernel::svg {
namespace {

using arena::NodeHandle;
using arena::NodeKind;
namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;

// An `Svg` node of 200 × 100 user units holding a 100 × 50 rectangle at
// (10, 20) (id 2), and a `defs` (id 3) for the paint servers.
struct PaintedRect {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle rect = d.node(NodeKind::SvgRect, 2);
  NodeHandle defs = d.node(NodeKind::SvgDefs, 3);
  std::vector<NodeHandle> servers;
  std::uint32_t next_id = 10;

  PaintedRect() {
    d.number(rect, prop::x, 10);
    d.number(rect, prop::y, 20);
    d.number(rect, prop::width, 100);
    d.number(rect, prop::height, 50);
    d.children(svg, {rect, defs});
  }
  NodeHandle server(NodeKind kind, std::string_view id) {
    NodeHandle h = d.node(kind, next_id++);
    d.element_id(h, id);
    servers.push_back(h);
    d.children(defs, servers);
    return h;
  }
  NodeHandle stop(NodeHandle gradient, std::optional<std::string_view> offset, std::string_view colour,
                  std::optional<double> opacity = std::nullopt) {
    NodeHandle h = d.node(NodeKind::SvgStop, next_id++);
    if (offset) d.attribute(h, key::offset, *offset);
    d.style(h, prop::stop_color, colour);
    if (opacity) d.number(h, prop::stop_opacity, *opacity);
    d.append_child(gradient, h);
    return h;
  }
  Scene scene() { return build_svg_scene(d.a, svg, {0, 0, 200, 100}, NoMotion{}, false); }
  // The rectangle's line after its path.
  std::string paints() {
    const std::string all = describe_scene(scene());
    const auto at = all.find("Z");
    if (at == std::string::npos) return all;
    const auto end = all.find('\n', at);
    return all.substr(at + 1, end - at - 1);
  }
};

TEST(SvgScenePaint, ColoursStrokesAndDashes) {
  struct Case {
    std::string_view name;
    std::function<void(PaintedRect&)> setup;
    std::string expected;
  };
  const Case cases[] = {
      {"unstyled", [](PaintedRect&) {}, ""},
      {"colour and opacity",
       [](PaintedRect& r) {
         r.d.style(r.rect, prop::fill, "#ff0000");
         r.d.number(r.rect, prop::fill_opacity, 1.5);
         r.d.style(r.rect, prop::stroke, "currentColor");
         r.d.style(r.rect, prop::text_color, "#00ff00");
         r.d.number(r.rect, prop::stroke_opacity, 0.25);
       },
       " fill=#ff0000ff stroke=#00ff00ff@0.25 width=1"},
      {"no fill", [](PaintedRect& r) { r.d.style(r.rect, prop::fill, "none"); }, " fill=none"},
      // A stroke of width 0 paints nothing, though the shape still declares one.
      {"zero stroke",
       [](PaintedRect& r) {
         r.d.style(r.rect, prop::stroke, "blue");
         r.d.number(r.rect, prop::stroke_width, 0);
       },
       " stroke=none width=0"},
      {"odd dashes repeat",
       [](PaintedRect& r) {
         r.d.style(r.rect, prop::stroke, "blue");
         r.d.style(r.rect, prop::stroke_dasharray, "5 10 15");
       },
       " stroke=#0000ffff width=1 dashes=[5 10 15 5 10 15] offset=0"},
      {"zero dashes", [](PaintedRect& r) { r.d.style(r.rect, prop::stroke_dasharray, "0 0"); }, ""},
      // The rectangle's outline is 300 long: a path length of 150 doubles the dashes and their offset.
      {"path length",
       [](PaintedRect& r) {
         r.d.style(r.rect, prop::stroke, "blue");
         r.d.style(r.rect, prop::stroke_dasharray, "4 6");
         r.d.number(r.rect, prop::stroke_dashoffset, 3);
         r.d.attribute(r.rect, key::pathLength, "150");
       },
       " stroke=#0000ffff width=1 dashes=[8 12] offset=6"},
      {"negative path length ignored",
       [](PaintedRect& r) {
         r.d.style(r.rect, prop::stroke_dasharray, "4 6");
         r.d.attribute(r.rect, key::pathLength, "-150");
       },
       " dashes=[4 6] offset=0"},
      {"hidden keeps its paints",
       [](PaintedRect& r) {
         r.d.style(r.rect, prop::visibility, "hidden");
         r.d.style(r.rect, prop::fill, "red");
       },
       " fill=#ff0000ff hidden"},
  };
  for (const Case& c : cases) {
    PaintedRect r;
    c.setup(r);
    EXPECT_EQ(r.paints(), c.expected) << c.name;
  }
}

TEST(SvgScenePaint, Gradients) {
  struct Case {
    std::string_view name;
    std::function<void(PaintedRect&)> setup;
    std::string expected;
  };
  const auto two_stops = [](PaintedRect& r, NodeHandle g) {
    r.stop(g, "0", "red");
    r.stop(g, "100%", "blue", 0.5);
  };
  const Case cases[] = {
      // Bounding-box units map the unit square onto the box.
      {"linear in the box",
       [&](PaintedRect& r) {
         two_stops(r, r.server(NodeKind::SvgLinearGradient, "g"));
         r.d.style(r.rect, prop::fill, "url(#g)");
       },
       " fill=linear[0 0 1 0 | 0:#ff0000ff 1:#0000ffff@0.5] transform=[100 0 0 50 10 20]"},
      {"user space and its transform",
       [&](PaintedRect& r) {
         NodeHandle g = r.server(NodeKind::SvgLinearGradient, "g");
         two_stops(r, g);
         r.d.attribute(g, key::gradientUnits, "userSpaceOnUse");
         r.d.attribute(g, key::x1, "10%");
         r.d.attribute(g, key::y2, "50");
         r.d.attribute(g, key::gradientTransform, "translate(5)");
         r.d.attribute(g, key::spreadMethod, "reflect");
         r.d.style(r.rect, prop::fill, "url(#g)");
       },
       " fill=linear[20 0 200 50 | 0:#ff0000ff 1:#0000ffff@0.5] spread=1 transform=[1 0 0 1 5 0]"},
      {"no stops anywhere",
       [](PaintedRect& r) {
         r.server(NodeKind::SvgLinearGradient, "g");
         r.d.style(r.rect, prop::fill, "url(#g) red");
       },
       " fill=none"},
      {"one stop paints its colour",
       [](PaintedRect& r) {
         r.stop(r.server(NodeKind::SvgLinearGradient, "g"), "0.3", "lime", 0.5);
         r.d.style(r.rect, prop::fill, "url(#g)");
         r.d.number(r.rect, prop::fill_opacity, 0.5);
       },
       " fill=#00ff00ff@0.25"},
      {"offsets never go back",
       [](PaintedRect& r) {
         NodeHandle g = r.server(NodeKind::SvgLinearGradient, "g");
         r.stop(g, "0.8", "red");
         r.stop(g, "0.2", "lime");
         r.stop(g, "150%", "blue");
         r.stop(g, std::nullopt, "black");
         r.d.style(r.rect, prop::fill, "url(#g)");
       },
       " fill=linear[0 0 1 0 | 0.8:#ff0000ff 0.8:#00ff00ff 1:#0000ffff 1:#000000ff] transform=[100 0 0 50 10 20]"},
      {"equal end points paint the last stop",
       [&](PaintedRect& r) {
         NodeHandle g = r.server(NodeKind::SvgLinearGradient, "g");
         two_stops(r, g);
         r.d.attribute(g, key::x2, "0");
         r.d.style(r.rect, prop::fill, "url(#g)");
       },
       " fill=#0000ffff@0.5"},
      {"equal end points repeating stay a gradient",
       [&](PaintedRect& r) {
         NodeHandle g = r.server(NodeKind::SvgLinearGradient, "g");
         two_stops(r, g);
         r.d.attribute(g, key::x2, "0");
         r.d.attribute(g, key::spreadMethod, "repeat");
         r.d.style(r.rect, prop::fill, "url(#g)");
       },
       " fill=linear[0 0 0 0 | 0:#ff0000ff 1:#0000ffff@0.5] spread=2 transform=[100 0 0 50 10 20]"},
      // Templates: stops and attributes come from the first element that has them;
      // the kind is the referenced one's. A loop ends the chain.
      {"templates",
       [&](PaintedRect& r) {
         NodeHandle g = r.server(NodeKind::SvgRadialGradient, "g");
         NodeHandle t = r.server(NodeKind::SvgLinearGradient, "t");
         r.d.attribute(g, key::href, "#t");
         r.d.attribute(t, key::href, "#g");
         two_stops(r, t);
         r.d.attribute(t, key::fx, "wide");
         r.d.style(t, prop::r, "25%");
         r.d.style(r.rect, prop::stroke, "url(#g)");
       },
       " stroke=radial[0.5 0.5 0.25 0 0.5 0 | 0:#ff0000ff 1:#0000ffff@0.5] transform=[100 0 0 50 10 20] width=1"},
      {"a reference to itself",
       [&](PaintedRect& r) {
         NodeHandle g = r.server(NodeKind::SvgLinearGradient, "g");
         r.d.attribute(g, key::href, "#g");
         two_stops(r, g);
         r.d.style(r.rect, prop::fill, "url(#g)");
       },
       " fill=linear[0 0 1 0 | 0:#ff0000ff 1:#0000ffff@0.5] transform=[100 0 0 50 10 20]"},
      {"not a gradient: the fallback",
       [](PaintedRect& r) {
         r.server(NodeKind::SvgGroup, "g");
         r.d.style(r.rect, prop::fill, "url(#g) currentColor");
         r.d.style(r.rect, prop::text_color, "#00ff00");
       },
       " fill=#00ff00ff"},
      {"missing without fallback", [](PaintedRect& r) { r.d.style(r.rect, prop::fill, "url(#nothing)"); }, " fill=none"},
  };
  for (const Case& c : cases) {
    PaintedRect r;
    c.setup(r);
    EXPECT_EQ(r.paints(), c.expected) << c.name;
  }
}

TEST(SvgScenePaint, TemplateChainsStopAtSixteen) {
  // Twenty templates; only the twentieth has stops.
  for (const int with_stops : {15, 19}) {
    PaintedRect r;
    std::vector<NodeHandle> chain;
    for (int i = 0; i < 20; ++i) chain.push_back(r.server(NodeKind::SvgLinearGradient, fmt::format("g{}", i)));
    for (int i = 0; i + 1 < 20; ++i) r.d.attribute(chain[i], key::href, fmt::format("#g{}", i + 1));
    r.stop(chain[with_stops], "0", "red");
    r.stop(chain[with_stops], "1", "blue");
    r.d.style(r.rect, prop::fill, "url(#g0) red");
    EXPECT_EQ(r.paints(), with_stops == 15 ? " fill=linear[0 0 1 0 | 0:#ff0000ff 1:#0000ffff] transform=[100 0 0 50 10 20]"
                                           : " fill=none");
  }
}

TEST(SvgScenePaint, BoxGradientsNeedABox) {
  PaintedRect r;
  NodeHandle g = r.server(NodeKind::SvgLinearGradient, "g");
  r.stop(g, "0", "red");
  r.stop(g, "1", "blue");
  NodeHandle line = r.d.node(NodeKind::SvgLine, 4);
  r.d.attribute(line, key::x2, "10");
  r.d.style(line, prop::stroke, "url(#g) lime");
  r.d.children(r.svg, {line, r.defs});
  const std::string text = describe_scene(r.scene());
  EXPECT_NE(text.find("stroke=#00ff00ff width=1"), std::string::npos) << text;

  // On text there is no box: a bounding-box gradient and a pattern paint nothing.
  SvgBudget budget;
  const kernel::style::StyleRecord& s = r.d.a.style_of(line.slot);
  const PaintContext ctx{r.d.a, budget, s, 4, false, std::nullopt, 200, 100, 0, Transform2D{}};
  kernel::style::Paint paint;
  paint.tag = kernel::style::Paint::Reference;
  paint.id = "g";
  EXPECT_FALSE(resolve_text_paint(ctx, paint, 1).paints());
  r.d.attribute(g, key::gradientUnits, "userSpaceOnUse");
  EXPECT_TRUE(resolve_text_paint(ctx, paint, 1).server);
  EXPECT_EQ(budget.element_units, 2u);  // its two stops
  EXPECT_EQ(budget.surface_bytes, 0);
  r.server(NodeKind::SvgPattern, "p");
  paint.id = "p";
  paint.fallback = kernel::style::Paint::FallbackColor;
  paint.color = kernel::style::Color::from_rgba(0xff0000ff);
  EXPECT_FALSE(resolve_text_paint(ctx, paint, 1).paints());
}

TEST(SvgScenePaint, GradientChargesStopsAndSurfaces) {
  PaintedRect r;
  NodeHandle g = r.server(NodeKind::SvgLinearGradient, "g");
  r.stop(g, "0", "red");
  r.stop(g, "1", "blue");
  r.d.style(r.rect, prop::fill, "url(#g)");
  const NoMotion none;
  SceneBuilder b(r.d.a, none, false);
  const auto shape = build_scene_shape(b, r.rect.slot, r.d.a.style_of(r.rect.slot), 200, 100, Transform2D{});
  ASSERT_TRUE(shape);
  EXPECT_TRUE(shape->fill.server);
  // The rectangle's commands (5), the stops (2); a surface of 102 × 52 user
  // units rounded outwards, at a device scale of 3, 4 bytes a pixel.
  EXPECT_EQ(b.limits.element_units, 5u + 2u);
  EXPECT_EQ(b.limits.surface_bytes, 306.0 * 156 * 4);
  // Once a limit has been passed, gradients paint nothing.
  b.limits.error = SvgBudgetError::TooManyDashes;
  const PaintContext ctx{r.d.a, b.limits, r.d.a.style_of(r.rect.slot), 2, false, SceneRect{10, 20, 100, 50}, 200, 100,
                         0, Transform2D{}};
  kernel::style::Paint paint;
  paint.tag = kernel::style::Paint::Reference;
  paint.id = "g";
  EXPECT_FALSE(resolve_shape_paint(ctx, paint, NoPattern{}, false, 1).paints());
}

TEST(SvgScenePaint, PatternTiles) {
  struct Case {
    std::string_view name;
    std::function<void(PaintedRect&, NodeHandle)> setup;
    std::string expected;  // the scene below its first line
  };
  const auto square = [](PaintedRect& r, NodeHandle pattern) {
    NodeHandle dot = r.d.node(NodeKind::SvgRect, 90);
    r.d.number(dot, prop::width, 2);
    r.d.number(dot, prop::height, 2);
    r.d.children(pattern, {dot});
  };
  const Case cases[] = {
      // A bounding-box tile of a quarter of the box; the content in user space moved to the tile's origin.
      {"box units",
       [&](PaintedRect& r, NodeHandle p) {
         r.d.style(p, prop::width, "25%");
         r.d.number(p, prop::height, 0.5);
         square(r, p);
       },
       "  shape #2 key=2 world=[1 0 0 1 0 0] path=M10,20 L110,20 L110,70 L10,70 Z fill=pattern[10 20 25 25]\n"
       "      group #10 key=989033977173965 world=[1 0 0 1 10 20] own=[1 0 0 1 10 20] copy\n"
       "        shape #90 key=921388425740574 world=[1 0 0 1 10 20] path=M0,0 L2,0 L2,2 L0,2 Z\n"},
      {"user space, view box and transform",
       [&](PaintedRect& r, NodeHandle p) {
         r.d.attribute(p, key::patternUnits, "userSpaceOnUse");
         r.d.number(p, prop::x, 5);
         r.d.number(p, prop::width, 20);
         r.d.number(p, prop::height, 10);
         r.d.attribute(p, key::viewBox, "0 0 4 2");
         r.d.attribute(p, key::patternTransform, "scale(2)");
         square(r, p);
       },
       "  shape #2 key=2 world=[1 0 0 1 0 0] path=M10,20 L110,20 L110,70 L10,70 Z fill=pattern[5 0 20 10] "
       "transform=[2 0 0 2 0 0]\n"
       "      group #10 key=989033977173965 world=[10 0 0 10 10 0] own=[5 0 0 5 5 0] copy\n"
       "        shape #90 key=921388425740574 world=[10 0 0 10 10 0] path=M0,0 L2,0 L2,2 L0,2 Z\n"},
      {"box content units",
       [&](PaintedRect& r, NodeHandle p) {
         r.d.number(p, prop::width, 1);
         r.d.number(p, prop::height, 1);
         r.d.attribute(p, key::patternContentUnits, "objectBoundingBox");
         square(r, p);
       },
       "  shape #2 key=2 world=[1 0 0 1 0 0] path=M10,20 L110,20 L110,70 L10,70 Z fill=pattern[10 20 100 50]\n"
       "      group #10 key=989033977173965 world=[100 0 0 50 10 20] own=[100 0 0 50 10 20] copy\n"
       "        shape #90 key=921388425740574 world=[100 0 0 50 10 20] path=M0,0 L2,0 L2,2 L0,2 Z\n"},
      {"zero width: no pattern", [&](PaintedRect& r, NodeHandle p) { square(r, p); },
       "  shape #2 key=2 world=[1 0 0 1 0 0] path=M10,20 L110,20 L110,70 L10,70 Z fill=none\n"},
      {"an empty view box: nothing",
       [&](PaintedRect& r, NodeHandle p) {
         r.d.number(p, prop::width, 1);
         r.d.number(p, prop::height, 1);
         r.d.attribute(p, key::viewBox, "0 0 0 2");
         square(r, p);
       },
       "  shape #2 key=2 world=[1 0 0 1 0 0] path=M10,20 L110,20 L110,70 L10,70 Z fill=none\n"},
      // A hidden shape resolves no tile: a pattern is no gradient, so the fallback applies.
      {"hidden",
       [&](PaintedRect& r, NodeHandle p) {
         r.d.number(p, prop::width, 1);
         r.d.number(p, prop::height, 1);
         square(r, p);
         r.d.style(r.rect, prop::visibility, "hidden");
       },
       "  shape #2 key=2 world=[1 0 0 1 0 0] path=M10,20 L110,20 L110,70 L10,70 Z fill=none hidden\n"},
      // Content and geometry from templates; a template loop ends the chain.
      {"templates",
       [&](PaintedRect& r, NodeHandle p) {
         NodeHandle t = r.server(NodeKind::SvgPattern, "t");
         r.d.attribute(p, key::href, "#t");
         r.d.attribute(t, key::href, "#p");
         r.d.number(t, prop::width, 0.5);
         r.d.number(p, prop::height, 0.5);
         r.d.attribute(t, key::patternUnits, "objectBoundingBox");
         square(r, t);
       },
       "  shape #2 key=2 world=[1 0 0 1 0 0] path=M10,20 L110,20 L110,70 L10,70 Z fill=pattern[10 20 50 25]\n"
       "      group #11 key=687415232052393 world=[1 0 0 1 10 20] own=[1 0 0 1 10 20] copy\n"
       "        shape #90 key=709324399850693 world=[1 0 0 1 10 20] path=M0,0 L2,0 L2,2 L0,2 Z\n"},
      // A shape inside the pattern filled with the same pattern: its tile is empty.
      {"itself inside",
       [&](PaintedRect& r, NodeHandle p) {
         r.d.number(p, prop::width, 1);
         r.d.number(p, prop::height, 1);
         square(r, p);
         r.d.style(r.d.a.handle_of_external_id(90).value(), prop::fill, "url(#p) red");
       },
       "  shape #2 key=2 world=[1 0 0 1 0 0] path=M10,20 L110,20 L110,70 L10,70 Z fill=pattern[10 20 100 50]\n"
       "      group #10 key=989033977173965 world=[1 0 0 1 10 20] own=[1 0 0 1 10 20] copy\n"
       "        shape #90 key=921388425740574 world=[1 0 0 1 10 20] path=M0,0 L2,0 L2,2 L0,2 Z fill=none\n"},
  };
  for (const Case& c : cases) {
    PaintedRect r;
    NodeHandle p = r.server(NodeKind::SvgPattern, "p");
    c.setup(r, p);
    r.d.style(r.rect, prop::fill, "url(#p)");
    const std::string text = describe_scene(r.scene());
    EXPECT_EQ(text.substr(text.find('\n') + 1), c.expected) << c.name;
  }
}

TEST(SvgScenePaint, PatternsOnABoxlessLineAndTheirSurfaces) {
  PaintedRect r;
  NodeHandle p = r.server(NodeKind::SvgPattern, "p");
  r.d.number(p, prop::width, 1);
  r.d.number(p, prop::height, 1);
  NodeHandle line = r.d.node(NodeKind::SvgLine, 4);
  r.d.attribute(line, key::x2, "10");
  r.d.style(line, prop::stroke, "url(#p)");
  r.d.children(r.svg, {line, r.defs});
  const NoMotion none;
  SceneBuilder b(r.d.a, none, false);
  const kernel::style::StyleRecord& s = r.d.a.style_of(line.slot);
  const kernel::style::Paint* paint =
      std::get_if<kernel::style::Paint>(kernel::style::computed_property_value(s.style, prop::stroke).ref);
  ASSERT_TRUE(paint);
  EXPECT_TRUE(std::holds_alternative<NoPattern>(
      resolve_pattern_slot(b, line.slot, *paint, SceneRect{0, 0, 10, 0}, 200, 100, Transform2D{})));

  // A user-space tile of 10 × 10 on a 20 × 20 square: the tile (30 × 30
  // pixels) and the painted area rounded outwards (22 × 22 units, 66 × 66
  // pixels), 4 bytes a pixel.
  r.d.attribute(p, key::patternUnits, "userSpaceOnUse");
  r.d.number(p, prop::width, 10);
  r.d.number(p, prop::height, 10);
  r.d.number(r.rect, prop::x, 0);
  r.d.number(r.rect, prop::y, 0);
  r.d.number(r.rect, prop::width, 20);
  r.d.number(r.rect, prop::height, 20);
  r.d.style(r.rect, prop::fill, "url(#p)");
  SceneBuilder b2(r.d.a, none, false);
  ASSERT_TRUE(build_scene_shape(b2, r.rect.slot, r.d.a.style_of(r.rect.slot), 200, 100, Transform2D{}));
  EXPECT_EQ(b2.limits.surface_bytes, (900.0 + 66 * 66) * 4);
}

TEST(SvgScenePaint, DashesPastTheLimitGiveUpTheScene) {
  PaintedRect r;
  r.d.style(r.rect, prop::stroke, "red");
  r.d.style(r.rect, prop::stroke_dasharray, "0.001");
  const Scene scene = r.scene();
  EXPECT_EQ(scene.error, SvgBudgetError::TooManyDashes);
  EXPECT_TRUE(scene.items.empty());
}

}  // namespace
}  // namespace kernel::svg
