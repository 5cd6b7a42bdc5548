#include "kernel/style/typeface_list.h"

#include <gtest/gtest.h>

namespace kernel::style {
namespace {

TEST(TypefaceList, ReadsFamiliesQuotedNamesAndGenerics) {
  const auto list = read_typeface_list("  Helvetica   Neue , \"Menlo\", SANS-SERIF");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (TypefaceEntry{true, "Helvetica Neue"}));
  EXPECT_EQ(list[1], (TypefaceEntry{true, "Menlo"}));
  EXPECT_EQ(list[2], (TypefaceEntry{false, "sans-serif"}));
  EXPECT_EQ(normalize_typeface_list("  Helvetica   Neue , \"Menlo\", SANS-SERIF"),
            "\"helvetica neue\",\"menlo\",sans-serif");
}

TEST(TypefaceList, CommasInsideQuotesAndQuotedGenericsStayFamilies) {
  const auto list = read_typeface_list("'A, B', \"serif\", serif");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (TypefaceEntry{true, "A, B"}));
  EXPECT_EQ(list[1], (TypefaceEntry{true, "serif"}));
  EXPECT_EQ(list[2], (TypefaceEntry{false, "serif"}));
}

}  // namespace
}  // namespace kernel::style
