#include "host/svg-file/css.h"

#include <gtest/gtest.h>

namespace svg_file {
namespace {

using Attrs = std::vector<std::pair<std::string, std::string>>;

TEST(SvgCss, Cascade) {
  StyleSheets s;
  ASSERT_TRUE(s.add_style_sheet("rect { fill: red } .a { fill: blue } #x { fill: red !important }", 1));
  auto m = s.resolve_entries(Attrs{{"fill", "green"}, {"class", "a"}}, "rect", 2);
  ASSERT_TRUE(m);
  EXPECT_EQ(*m->get("fill"), "blue");
  m = s.resolve_entries(Attrs{{"fill", "green"}, {"class", "a"}, {"style", "fill: black"}}, "rect", 2);
  EXPECT_EQ(*m->get("fill"), "black");
  m = s.resolve_entries(Attrs{{"id", " x "}, {"style", "fill: blue"}}, "rect", 3);
  EXPECT_EQ(*m->get("fill"), "blue");
  EXPECT_EQ(*m->get("id"), "x");
  m = s.resolve_entries(Attrs{{"id", "x"}}, "circle", 3);
  EXPECT_EQ(*m->get("fill"), "red");  // the id rule wins over the type rule
  m = s.resolve_entries(Attrs{{"xlink:href", "#a"}, {"xmlns:xlink", "u"}, {"xml:space", "p"}}, "use", 4);
  EXPECT_EQ(*m->get("href"), "#a");
  EXPECT_EQ(m->entries().size(), 1u);
}

TEST(SvgCss, SelectorsNotTakenAndAtRules) {
  StyleSheets s;
  auto skipped = s.add_style_sheet("g rect, a>b, *, rect:hover, [x] { fill: red } rect, circle { fill: blue }"
                                   "@media print { rect { fill: red } } @import 'x'; /* open",
                                   1);
  ASSERT_TRUE(skipped);
  const std::vector<std::string> want = {"g rect", "a>b", "*", "rect:hover", "[x]", "@media print", "@import 'x'"};
  EXPECT_EQ(*skipped, want);
  EXPECT_EQ(s.rules.size(), 2u);
}

TEST(SvgCss, Limits) {
  StyleSheets s;
  EXPECT_EQ(s.add_style_sheet(std::string(kMaxSheetBytes + 1, ' '), 7).error(),
            (SvgImportError{"stylesheets exceed 1048576 bytes", 7}));
  StyleSheets r;
  std::string many;
  for (std::size_t i = 0; i <= kMaxRules; ++i) many += ".c" + std::to_string(i) + "{a:b}";
  EXPECT_EQ(r.add_style_sheet(many, 2).error().message, "more than 10000 stylesheet rules");
  StyleSheets budget;
  ASSERT_TRUE(budget.add_style_sheet("rect { fill: red }", 1));
  budget.match_budget = 1;
  EXPECT_EQ(budget.resolve_entries(Attrs{}, "rect", 9).error(), (SvgImportError{"stylesheet matching exceeds 1000000 steps", 9}));
}

TEST(SvgCss, Normalisation) {
  EXPECT_EQ(normalise_entry("font-weight", "bolder", 400), "700");
  EXPECT_EQ(normalise_entry("font-weight", "lighter", 800), "700");
  EXPECT_EQ(normalise_entry("font-weight", "BOLD", 400), "700");
  EXPECT_EQ(normalise_entry("font-style", "Oblique", 400), "italic");
  EXPECT_EQ(normalise_entry("opacity", "50%", 400), "0.5");
  EXPECT_EQ(normalise_entry("font-size", "12pt", 400), "16");
  EXPECT_EQ(normalise_entry("font-size", "150%", 400), "1.5em");
  EXPECT_EQ(normalise_entry("fill", " red ", 400), "red");
}

}  // namespace
}  // namespace svg_file
