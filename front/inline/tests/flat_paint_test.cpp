#include "front/inline/flat_paint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace front::inline_text {
namespace {

using core::BatchValue;
using core::ValueList;
using core::ValueMap;

// Four numbers are the same in both appearances; a pair of lists is
// (light, dark); anything else resolves to nothing.
std::optional<std::vector<double>> resolve(const BatchValue& v, bool dark) {
  auto list = v.array();
  if (!list) return std::nullopt;
  if (list->size() == 2) return (*list)[dark ? 1 : 0].number_array();
  return v.number_array();
}

BatchValue rgba(double r, double g, double b, double a) { return BatchValue(ValueList{r, g, b, a}); }
BatchValue pair(BatchValue light, BatchValue dark) { return BatchValue(ValueList{light, dark}); }
BatchValue shadow(BatchValue color) {
  return BatchValue(ValueMap{{"o", BatchValue(ValueList{1.0, 2.0})}, {"c", color}});
}

std::optional<FlatPaint> flat(ValueMap style) { return FlatPaint::from_style(style, resolve); }

TEST(FlatPaint, EmptyStyleIsPlain) {
  auto p = flat({});
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->light);
  EXPECT_FALSE(p->dark);
  EXPECT_EQ(p->light_fill, nullptr);
  EXPECT_EQ(p->radii, (std::array<double, 4>{0, 0, 0, 0}));
  EXPECT_FALSE(p->shadow);
  EXPECT_FALSE(p->hidden || p->positioned || p->clips || p->shadow_paired);
}

TEST(FlatPaint, AdmissionOfEachKey) {
  struct Case {
    const char* key;
    BatchValue value;
    bool admitted;
  };
  const ValueMap sys{{"sys", BatchValue("labelColor")}};
  const std::vector<Case> cases = {
      {"padding_top", 4.0, true},
      {"text_color", BatchValue(sys), true},
      {"border_radius_top_left", 3.0, true},
      {"border_radius_top_left", "3px", false},
      {"border_width_top", 0.0, true},
      {"border_width_top", 1.0, false},
      {"border_width", "0", false},
      {"border_color_left", BatchValue(sys), true},
      {"background_color", rgba(1, 2, 3, 255), true},
      {"background_color", pair(rgba(1, 1, 1, 255), rgba(2, 2, 2, 255)), true},
      {"background_color", BatchValue(sys), false},
      {"background_color", BatchValue(ValueList{1.0, 2.0, 3.0}), false},
      {"position_type", "static", true},
      {"position_type", "relative", true},
      {"position_type", "fixed", false},
      {"display", "flex", true},
      {"display", "none", false},
      {"overflow_x", "clip", true},
      {"overflow_x", "hidden", false},
      {"overflow_y", "scroll", false},
      {"touch_action", "auto", true},
      {"touch_action", 3.0, true},
      {"touch_action", "none", false},
      {"box_shadow", BatchValue(ValueList{}), true},
      {"box_shadow", BatchValue(ValueList{shadow(rgba(0, 0, 0, 128))}), true},
      {"box_shadow", BatchValue(ValueList{shadow(BatchValue(sys))}), false},
      {"box_shadow",
       BatchValue(ValueList{BatchValue(ValueMap{{"c", rgba(0, 0, 0, 1)}, {"i", true}})}), false},
      {"box_shadow", shadow(rgba(0, 0, 0, 1)), false},  // not a list
      {"opacity", 0.5, false},
      {"filter", "blur", false},
  };
  for (const Case& c : cases) {
    ValueMap style{{c.key, c.value}};
    EXPECT_EQ(flat(style).has_value(), c.admitted) << c.key << " " << core::to_json(c.value);
  }
}

TEST(FlatPaint, OneFailingKeyRefusesTheWholeStyle) {
  EXPECT_FALSE(flat({{"width", 10.0}, {"background_color", rgba(1, 2, 3, 255)}, {"opacity", 1.0}}));
}

TEST(FlatPaint, FillsAndAppearances) {
  auto same = flat({{"background_color", rgba(255, 0, 51, 255)}});
  ASSERT_TRUE(same && same->light_fill);
  EXPECT_EQ(*same->light_fill, (FillColor{1, 0, 0.2, 1}));
  EXPECT_EQ(same->dark_fill, same->light_fill);  // one object for both

  auto paired = flat({{"background_color", pair(rgba(255, 255, 255, 255), rgba(0, 0, 0, 255))}});
  ASSERT_TRUE(paired && paired->light_fill && paired->dark_fill);
  EXPECT_NE(*paired->light_fill, *paired->dark_fill);

  auto clear = flat({{"background_color", rgba(0, 0, 0, 0)}});
  ASSERT_TRUE(clear);
  EXPECT_EQ(clear->light, (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(clear->light_fill, nullptr);
  EXPECT_EQ(clear->dark_fill, nullptr);
}

TEST(FlatPaint, FixedSchemeRefusesAppearanceDependentPaint) {
  const BatchValue bg = pair(rgba(255, 255, 255, 255), rgba(0, 0, 0, 255));
  EXPECT_FALSE(flat({{"background_color", bg}, {"color_scheme", "dark"}}));
  EXPECT_FALSE(flat({{"background_color", bg}, {"color_scheme", "light"}}));
  EXPECT_TRUE(flat({{"background_color", bg}, {"color_scheme", "normal"}}));
  // The same colour in both appearances is fine under a fixed scheme.
  EXPECT_TRUE(flat({{"background_color", rgba(1, 2, 3, 255)}, {"color_scheme", "dark"}}));
  const BatchValue paired_shadow =
      BatchValue(ValueList{shadow(pair(rgba(0, 0, 0, 255), rgba(255, 255, 255, 255)))});
  EXPECT_FALSE(flat({{"box_shadow", paired_shadow}, {"color_scheme", "light"}}));
}

TEST(FlatPaint, ShadowsRadiiAndFlags) {
  const BatchValue plain = BatchValue(ValueList{shadow(rgba(0, 0, 0, 255))});
  auto p = flat({{"box_shadow", plain}});
  ASSERT_TRUE(p && p->shadow);
  EXPECT_FALSE(p->shadow_paired);
  auto q = flat({{"box_shadow", BatchValue(ValueList{shadow(rgba(0, 0, 0, 255)),
                                                     shadow(pair(rgba(0, 0, 0, 255),
                                                                 rgba(9, 9, 9, 255)))})}});
  ASSERT_TRUE(q);
  EXPECT_TRUE(q->shadow_paired);
  auto none = flat({{"box_shadow", BatchValue(ValueList{})}});
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->shadow);

  auto r = flat({{"border_radius_top_left", 4.0},
                 {"border_radius_bottom_right", -2.0},
                 {"border_radius_bottom_left", 6.5},
                 {"position_type", "relative"},
                 {"overflow_y", "clip"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->radii, (std::array<double, 4>{4, 0, 0, 6.5}));
  EXPECT_TRUE(r->positioned);
  EXPECT_TRUE(r->clips);
  EXPECT_FALSE(flat({{"position_type", "absolute"}})->clips);
  EXPECT_TRUE(flat({{"position_type", "absolute"}})->positioned);
}

TEST(FlatPaint, EqualityIgnoresDerivedFields) {
  auto a = flat({{"background_color", rgba(1, 2, 3, 255)}});
  auto b = flat({{"background_color", rgba(1, 2, 3, 255)}});
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->light_fill, b->light_fill);  // distinct objects
  EXPECT_EQ(*a, *b);
  b->shadow_paired = true;
  EXPECT_EQ(*a, *b);
  b->clips = true;
  EXPECT_NE(*a, *b);
  auto c = flat({{"background_color", rgba(1, 2, 3, 254)}});
  EXPECT_NE(*a, *c);
}

}  // namespace
}  // namespace front::inline_text
