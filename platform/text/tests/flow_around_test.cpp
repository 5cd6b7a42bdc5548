#include "platform/text/flow_around.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/text/tests/fixture.h"

namespace platform::text {
namespace {

using Props = std::map<std::string, TextFlowShape::Property>;

TEST(FlowShapes, ReadFromPropertiesAndMoved) {
  EXPECT_EQ(TextFlowShape::from_properties({{"kind", std::string("Circle")}, {"cx", 5.0}, {"cy", 6.0}, {"r", 7.0}}),
            (TextFlowShape{0, 5, 6, 7, 0, 0, {}}));
  EXPECT_EQ(TextFlowShape::from_properties({{"kind", std::string("RoundRect")}, {"x", 1.0}, {"width", 9.0},
                                            {"height", 4.0}, {"radius", 2.0}}),
            (TextFlowShape{2, 1, 0, 9, 4, 2, {}}));
  const auto polygon = TextFlowShape::from_properties(
      {{"kind", std::string("Polygon")}, {"fill_rule", std::string("evenodd")},
       {"points", std::vector<std::vector<double>>{{0, 0}, {1, 2, 3}, {4, 0}, {2, 5}}}});
  ASSERT_TRUE(polygon.has_value());
  EXPECT_EQ(polygon->kind, 5u);
  EXPECT_EQ(polygon->pairs.size(), 3u);  // the entry of three numbers is skipped
  EXPECT_FALSE(TextFlowShape::from_properties({{"kind", std::string("circle")}}).has_value());
  EXPECT_FALSE(TextFlowShape::from_properties({{"cx", 1.0}}).has_value());

  const TextFlowShape circle{0, 5, 6, 7, 0, 0, {}};
  EXPECT_EQ(circle.offset(1, 2), (TextFlowShape{0, 6, 8, 7, 0, 0, {}}));
  const auto moved = polygon->offset(10, 20);
  EXPECT_EQ(moved.x, polygon->x);
  EXPECT_EQ(moved.pairs[0], (std::pair<float, float>{10, 20}));
}

TEST(FlowShapes, CollapsingKeepsTheLength) {
  EXPECT_EQ(collapse_for_flow(u"a   \tb", 0), u"a \u200B\u200B\u200Bb");
  EXPECT_EQ(collapse_for_flow(u"a\n\nb", 3), u"a\n\nb");  // pre-line keeps line feeds
  EXPECT_EQ(collapse_for_flow(u"a  b", 1), u"a  b");
  EXPECT_EQ(collapse_for_flow(u"a  b", 4), u"a  b");
}

TEST(FlowShapes, LinesMakeRoomForACircle) {
  FontSet fonts(testing::test_config(), {});
  Spec spec;
  spec.runs.push_back(text::Run{.text = "Orvanel records meetings, writes notes and answers questions about "
                                        "them; every transcript stays searchable by keyword and by meaning.",
                                .size = 14});
  const auto shape = shape_text(fonts, spec);
  // A circle at the top left corner, 40 points in radius.
  const std::vector<TextFlowShape> shapes{{0, 0, 0, 40, 0, 0, {}}};
  const Paragraph p = flow_paragraph(fonts, shape, shapes, 220);
  ASSERT_FALSE(p.flow_incomplete);
  ASSERT_GT(p.lines.size(), 3u);
  EXPECT_EQ(p.origins.size(), p.lines.size());
  EXPECT_GT(p.origins[0], 20);  // the first line starts right of the circle
  EXPECT_EQ(p.origins.back(), 0);  // below it, lines start at the edge
  EXPECT_GT(p.flow_line_height, 0);
  // The lines cover the text in order.
  for (std::size_t i = 1; i < p.lines.size(); ++i) EXPECT_GE(p.lines[i].start, p.lines[i - 1].start);
  for (const auto& l : p.lines) EXPECT_LE(l.width - l.trailing_whitespace, 220 + 1e-6);
  EXPECT_EQ(p.origin_x(0, 0, 220), p.origins[0]);

  // A clamp of two lines ends the second with an ellipsis.
  Spec clamped = spec;
  clamped.line_clamp = 2;
  const Paragraph two = flow_paragraph(fonts, shape_text(fonts, clamped), shapes, 220);
  ASSERT_EQ(two.lines.size(), 2u);
  EXPECT_TRUE(two.lines[1].runs.back().truncation);

  // Without runs there is no line height: the plain paragraph, marked.
  const Paragraph none = flow_paragraph(fonts, shape_text(fonts, Spec{}), shapes, 220);
  EXPECT_TRUE(none.flow_incomplete);
}

}  // namespace
}  // namespace platform::text
