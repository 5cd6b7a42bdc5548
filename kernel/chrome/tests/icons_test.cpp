#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kernel/chrome/icons.h"
#include "kernel/chrome/path_geometry.h"

namespace kernel::chrome {
namespace {

TEST(IconSet, AliasesAndNormalisation) {
  struct Case {
    const char* text;
    const char* canonical;  // null: absent
  } cases[] = {
      {"chevron.left", "back"},   {"chevron_left", "back"},      {"chevron-left", "back"},
      {"Chevron-left", nullptr},  {"bell.fill", "notifications-fill"},
      {"xmark", "close"},         {"close", "close"},            {"x", "close"},
      {"skip_back_15", "skip-back-15"}, {"more_horiz", "ellipsis"}, {"line.3.horizontal", "reorder"},
      {"play-arrow", "play-fill"}, {"error", "alert-fill"},     {"favorite", "heart-fill"},
      {"favorite-border", "heart"}, {"close ", nullptr},        {"", nullptr},
      {"arrow_back_ios", "back"},
  };
  for (const Case& c : cases) {
    auto got = canonical_icon_name(c.text);
    if (c.canonical)
      EXPECT_EQ(got, std::string_view(c.canonical)) << c.text;
    else
      EXPECT_FALSE(got) << c.text;
  }
  EXPECT_FALSE(icon_spec("bell.fill"));
  auto bell = icon_spec("notifications-fill");
  ASSERT_TRUE(bell);
  EXPECT_EQ(bell->symbol, "bell.fill");
  EXPECT_TRUE(bell->filled);
  EXPECT_EQ(icon_for_text("bell.fill"), bell);
  EXPECT_FALSE(icon_for_text("nonsense"));
}

TEST(IconSet, TheSetsShape) {
  auto names = icon_names();
  ASSERT_EQ(names.size(), 115u);
  int filled = 0, mirrored = 0;
  for (std::string_view n : names) {
    auto s = icon_spec(n);
    ASSERT_TRUE(s) << n;
    filled += s->filled;
    mirrored += s->mirrored;
    EXPECT_GE(s->path.size(), 8u) << n;
    EXPECT_LE(s->path.size(), 422u) << n;
    EXPECT_EQ(canonical_icon_name(n), n);
  }
  EXPECT_EQ(filled, 17);
  EXPECT_EQ(mirrored, 14);
  auto first = std::find_if(names.begin(), names.end(), [](std::string_view n) {
    return icon_spec(n)->symbol == "line.3.horizontal";
  });
  EXPECT_EQ(*first, "reorder");
  EXPECT_EQ(icon_spec("reorder")->path, icon_spec("menu")->path);
  EXPECT_EQ(icon_spec("stop")->path, "M6 6h12v12H6Z");
  EXPECT_EQ(icon_spec("stop")->path, icon_spec("stop-fill")->path);
  EXPECT_EQ(*icon_spec("back"), (IconSpec{"chevron.backward", "M15 5 8 12l7 7", false, true}));
  EXPECT_EQ(*icon_spec("close"), (IconSpec{"xmark", "m6 6 12 12M18 6 6 18", false, false}));
}

}  // namespace
}  // namespace kernel::chrome
