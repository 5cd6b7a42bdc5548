#include "kernel/svg/text.h"

#include <gtest/gtest.h>

namespace kernel::svg {
namespace {

TEST(SvgText, CollapsesWhiteSpaceAcrossTheRunsOfAChunk) {
  bool state = true;  // a chunk has just begun
  EXPECT_EQ(collapse_svg_text("  a \n\t b  ", state), "a b ");
  EXPECT_TRUE(state);
  EXPECT_EQ(collapse_svg_text(" c", state), "c");  // the next span's leading space is dropped
  EXPECT_FALSE(state);
  EXPECT_EQ(collapse_svg_text(std::string_view("x\0y", 3), state), std::string("x\0y", 3));
}

TEST(SvgText, StepsWeightsForBolderText) {
  const std::pair<int, int> cases[] = {{400, 600}, {700, 900}, {950, 950}, {0, 101}, {1000, 1000},
                                       {1200, 1000}, {350, 500}, {450, 650}, {-5, 101}};
  for (auto [in, out] : cases) EXPECT_EQ(step_text_weight(in), out) << in;
}

TEST(SvgText, TakesTheFirstPositionItem) {
  EXPECT_EQ(first_position_item("10 20 30"), "10");
  EXPECT_EQ(first_position_item(" ,\t5%,6"), "5%");
  EXPECT_FALSE(first_position_item(" , ").has_value());
}

TEST(SvgText, FixedAdvanceStandIn) {
  const FixedAdvanceMeasurer measurer(0.5f);
  EXPECT_EQ(measurer.advance("h\xC3\xA9!", {20, 400}), 30.f);
  EXPECT_FALSE(measurer.advance("\xFF", {20, 400}).has_value());
}

}  // namespace
}  // namespace kernel::svg
