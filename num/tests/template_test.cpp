#include "num/template.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace num {
namespace {

template <typename... P>
std::string fill(std::string_view tmpl, const P&... pieces) {
  std::string out = "> ";
  push_template(out, tmpl, pieces...);
  return out.substr(2);
}

TEST(Template, FillsPlaceholdersInOrder) {
  EXPECT_EQ(fill("a {} b {}", std::uint32_t{7}, "x"), "a 7 b x");
  EXPECT_EQ(fill("resource {} failed: {}", std::string("icons"), std::string_view("timeout")),
            "resource icons failed: timeout");
  EXPECT_EQ(fill("{}{}{}{}{}", std::uint16_t{1}, std::uint32_t{2}, std::uint64_t{3}, 4.5, 0.25f),
            "1234.50.25");
  EXPECT_EQ(fill("{}", std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
}

TEST(Template, BracesAndMismatchedCounts) {
  EXPECT_EQ(fill("{{}}", std::uint32_t{1}), "{}");
  EXPECT_EQ(fill("{} {}", std::uint32_t{1}), "1 ");
  EXPECT_EQ(fill("{}", "a", "b"), "a");
  EXPECT_EQ(fill("{", "a"), "{");
  EXPECT_EQ(fill("}", "a"), "}");
  EXPECT_EQ(fill("{x}", "a"), "{x}");
  EXPECT_EQ(fill("x{", "a"), "x{");
  EXPECT_EQ(fill("{{{}}}", "a"), "{a}");
  EXPECT_EQ(fill("", "a"), "");
}

TEST(Template, DoublePieces) {
  EXPECT_EQ(fill("{}", 0.5), "0.5");
  EXPECT_EQ(fill("{}", 1e21), "1000000000000000000000");
  EXPECT_EQ(fill("{}", std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(fill("{}", 0.1f), "0.1");
}

// A piece type of another part of the runtime.
struct Point {
  std::uint32_t x, y;
};
std::size_t template_estimate(const Point&) {
  return 9;
}
void template_write(std::string& out, const Point& p) {
  push_template(out, "({}, {})", p.x, p.y);
}

TEST(Template, OwnPieceTypes) {
  EXPECT_EQ(fill("at {}", Point{3, 4}), "at (3, 4)");
}

}  // namespace
}  // namespace num
