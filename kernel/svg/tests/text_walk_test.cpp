#include <gtest/gtest.h>

#include "kernel/attributes/attributes.h"
#include "kernel/svg/paint.h"
#include "kernel/svg/scene.h"
#include "kernel/svg/tests/drawing.h"

namespace kernel::svg {
namespace {

using arena::NodeHandle;
using arena::NodeKind;
namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;

std::vector<TextChunk> text_of(Drawing& d, NodeHandle svg) {
  const Scene scene = build_svg_scene(d.a, svg, {0, 0, 200, 100}, NoMotion{}, false);
  EXPECT_FALSE(scene.error);
  if (scene.items.size() != 1) {
    ADD_FAILURE() << describe_scene(scene);
    return {};
  }
  return std::get<TextContent>(scene.items[0].content).chunks;
}

TEST(SvgTextWalk, SpansMakeChunksAndCollapsedRuns) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle text = d.node(NodeKind::SvgText, 2);
  NodeHandle first = d.node(NodeKind::SvgTSpan, 3);
  NodeHandle moved = d.node(NodeKind::SvgTSpan, 4);
  NodeHandle hidden = d.node(NodeKind::SvgTSpan, 5);
  NodeHandle shifted = d.node(NodeKind::SvgTSpan, 6);
  NodeHandle inner = d.node(NodeKind::SvgTSpan, 7);
  d.attribute(text, key::textX, "10 20 30");
  d.attribute(first, key::text, "  a \n\t b  ");
  d.attribute(moved, key::textY, "50%");
  d.attribute(moved, key::text, " c");
  d.style(hidden, prop::display, "none");
  d.attribute(hidden, key::textX, "99");
  d.attribute(hidden, key::text, "gone");
  d.attribute(shifted, key::textDx, "5");
  d.attribute(inner, key::text, "d");
  d.children(svg, {text});
  d.children(text, {first, moved, hidden, shifted});
  d.children(shifted, {inner});

  const auto chunks = text_of(d, svg);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].x, 10.f);
  ASSERT_EQ(chunks[0].runs.size(), 1u);
  EXPECT_EQ(chunks[0].runs[0].text, "a b");  // the chunk's trailing space goes
  EXPECT_EQ(chunks[0].runs[0].node, 3u);
  // A span with only a y starts a chunk without an x; its leading space is
  // dropped; the hidden span adds nothing, not even its position.
  EXPECT_FALSE(chunks[1].x);
  EXPECT_EQ(chunks[1].y, 50.f);
  ASSERT_EQ(chunks[1].runs.size(), 3u);
  EXPECT_EQ(chunks[1].runs[0].text, "c");
  EXPECT_EQ(chunks[1].runs[1].text, "");  // the shifting run before the children
  EXPECT_EQ(chunks[1].runs[1].dx, 5.f);
  EXPECT_EQ(chunks[1].runs[1].node, 6u);
  EXPECT_EQ(chunks[1].runs[2].text, "d");
}

TEST(SvgTextWalk, RunsCarryTheirPaintsAndStrokeGeometry) {
  struct Case {
    std::vector<std::pair<kernel::style::PropertyId, std::string_view>> styles;
    std::string fill, stroke;
    bool has_fill, has_stroke, visible;
    float stroke_width;
  };
  const Case cases[] = {
      {{{prop::fill, "red"}, {prop::stroke, "blue"}, {prop::stroke_width, "2"}},
       "#ff0000ff", "#0000ffff", true, true, true, 2},
      // A stroke colour with a zero width is declared but paints nothing.
      {{{prop::stroke, "blue"}, {prop::stroke_width, "0"}}, "#000000ff", "none", true, true, true, 0},
      {{{prop::fill, "none"}}, "none", "none", false, false, true, 1},
      // A hidden run resolves to nothing but keeps its declared paints.
      {{{prop::fill, "red"}, {prop::visibility, "hidden"}}, "none", "none", true, false, false, 1},
  };
  for (const Case& c : cases) {
    Drawing d;
    NodeHandle svg = d.node(NodeKind::Svg, 1);
    NodeHandle text = d.node(NodeKind::SvgText, 2);
    d.attribute(text, key::text, "x");
    for (const auto& [p, v] : c.styles) d.style(text, p, v);
    d.children(svg, {text});
    const auto chunks = text_of(d, svg);
    ASSERT_EQ(chunks.size(), 1u);
    ASSERT_EQ(chunks[0].runs.size(), 1u);
    const TextRun& run = chunks[0].runs[0];
    EXPECT_EQ(describe_paint(run.fill), c.fill) << c.fill;
    EXPECT_EQ(describe_paint(run.stroke), c.stroke) << c.stroke;
    EXPECT_EQ(run.has_fill, c.has_fill) << c.fill;
    EXPECT_EQ(run.has_stroke, c.has_stroke) << c.stroke;
    EXPECT_EQ(run.visible, c.visible);
    EXPECT_EQ(run.stroke_width, c.stroke_width);
    EXPECT_GE(run.stroke_miterlimit, 1.f);
  }
}

TEST(SvgTextWalk, FillOpacityAndWeightReachTheRun) {
  Drawing d;
  NodeHandle svg = d.node(NodeKind::Svg, 1);
  NodeHandle text = d.node(NodeKind::SvgText, 2);
  d.attribute(text, key::text, "x");
  d.style(text, prop::fill, "red");
  d.number(text, prop::fill_opacity, 0.5);
  d.number(text, prop::font_weight, 700);
  d.children(svg, {text});
  const auto chunks = text_of(d, svg);
  ASSERT_EQ(chunks.size(), 1u);
  ASSERT_EQ(chunks[0].runs.size(), 1u);
  EXPECT_EQ(describe_paint(chunks[0].runs[0].fill), "#ff0000ff@0.5");
  EXPECT_EQ(chunks[0].runs[0].style.font_weight, 700);  // no bold-text setting: as declared
  d.a.bold_text = true;
  const auto bolder = text_of(d, svg);
  ASSERT_EQ(bolder.size(), 1u);
  EXPECT_EQ(bolder[0].runs[0].style.font_weight, 900);
}

TEST(SvgTextWalk, SpanChildrenAreChargedAgainstTheElementBudget) {
  // The text and 124,999 spans fill the budget exactly; one more span
  // passes it while the text's children are charged.
  for (const std::uint32_t count : {124999u, 125000u}) {
    Drawing d;
    NodeHandle svg = d.node(NodeKind::Svg, 1);
    NodeHandle text = d.node(NodeKind::SvgText, 2);
    std::vector<NodeHandle> spans;
    for (std::uint32_t i = 0; i < count; ++i) spans.push_back(d.node(NodeKind::SvgGroup, 10 + i));
    d.children(svg, {text});
    d.children(text, spans);
    const Scene scene = build_svg_scene(d.a, svg, {0, 0, 10, 10}, NoMotion{}, false);
    EXPECT_EQ(scene.error.has_value(), count == 125000u) << count;
  }
}

}  // namespace
}  // namespace kernel::svg
