#include "base/split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SplitFields, KeepsEmptyPieces) {
  using V = std::vector<std::string_view>;
  const struct {
    std::string text;
    V want;
  } cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a,b", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {",", {"", ""}},
      {"a,", {"a", ""}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(base::split_fields(c.text, ','), c.want) << c.text;
}

}  // namespace
