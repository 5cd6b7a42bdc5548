// Arbitrary input never crashes text flow: random UTF-8 text of every line
// break class through breaking, walking, flowing, collapsing and directions,
// and mutated shape texts through the shape reader (fixed seeds).

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/utf.h"
#include "textflow/flow.h"
#include "textflow/linebreak.h"
#include "textflow/paragraph.h"
#include "textflow/shape.h"
#include "textflow/walker.h"

namespace textflow {
namespace {

float width_of(void*, std::uint64_t a, std::uint64_t b) { return 3.0f * static_cast<float>(b - a); }

TEST(TextFlowRobustness, RandomTextThroughEveryStage) {
  std::mt19937 rng(777);
  const char32_t pool[] = {U'a', U' ', U'\t', U'\n', U'\r', 0x0B, 0x0C, U'-', U'(', U')', U'$', U'%', U'1', U'.',
                           0x00A0, 0x00AD, 0x0301, 0x0E01, 0x0E31, 0x200B, 0x200D, 0x2010, 0x2028, 0x3041,
                           0x4E00, 0x300C, 0x300D, 0x201C, 0x1F1E6, 0x1F44D, 0x1F3FB, 0x05D0, 0x0627, 0x2067,
                           0x2069, 0xE0300, 0x0085, 0x0915, 0x094D};
  std::vector<ExclusionShape> shapes = {ExclusionShape{shape::Circle{50, 30, 25}},
                                        make_polygon(FillRule::EvenOdd, {{0, 0}, {80, 10}, {20, 90}, {90, 60}}),
                                        make_spans(10, 0, 7, {{0, 20}, {5, 60}, {30, 31}})};
  std::vector<LineFragment> out;
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int n = std::uniform_int_distribution<int>(0, 60)(rng);
    for (int i = 0; i < n; ++i) base::append_utf8(text, pool[std::uniform_int_distribution<std::size_t>(0, std::size(pool) - 1)(rng)]);
    for (bool preserve : {false, true}) {
      const auto b = break_opportunities(text, {}, preserve);
      ASSERT_EQ(b.back(), text.size());
      for (std::size_t i = 1; i < b.size(); ++i) ASSERT_LT(b[i - 1], b[i]);
    }
    std::uint32_t units[256];
    (void)loram_text_breaks(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), nullptr, 0, units, 256);
    for (std::uint8_t ws = 0; ws <= 4; ++ws)
      for (std::uint8_t ow = 0; ow <= 2; ++ow) {
        auto walk = prepare_walk(text, walk_options(4, ws, ow), {}, nullptr, width_of);
        ASSERT_TRUE(walk);
        const auto r = flow_lines(*walk, shapes, {100, 10, 12, 0, round % 2 == 0}, out);
        for (const auto& f : out) {
          ASSERT_LE(f.start, f.end);
          ASSERT_LE(f.end, text.size());
        }
        (void)r;
        const std::uint64_t lengths[] = {text.size() / 2, text.size() - text.size() / 2};
        (void)collapse_white_space(text, lengths, ws);
      }
    ASSERT_FALSE(paragraph_directions(text, round % 2 == 0).empty());
  }
}

TEST(TextFlowRobustness, MutatedShapeTexts) {
  std::mt19937 rng(99);
  const std::string samples[] = {"circle(10px at 5% 6px)", "ellipse(closest-side farthest-side at 0 0)",
                                 "inset(1px 2px 3px 4px round 5px)", "polygon(evenodd, 0 0, 100% 0, 0 100%)"};
  const std::string alphabet = "0123456789.,-+e%() ptxaicrlog";
  for (int round = 0; round < 3000; ++round) {
    std::string s = samples[round % 4];
    const int edits = 1 + round % 5;
    for (int e = 0; e < edits; ++e) {
      const auto at = std::uniform_int_distribution<std::size_t>(0, s.size())(rng);
      const char c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
      if (rng() % 2 && at < s.size()) s[at] = c;
      else s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), c);
    }
    if (auto v = parse_shape_value(s)) {
      const auto text = write_shape_css(*v);
      ASSERT_TRUE(parse_shape_value(text)) << text;  // what is written reads back
    }
  }
}

}  // namespace
}  // namespace textflow
