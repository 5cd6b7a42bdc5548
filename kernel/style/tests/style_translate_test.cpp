#include <gtest/gtest.h>

#include <string>

#include "kernel/style/parser.h"
#include "kernel/style/translate.h"

namespace kernel::style {
namespace {

TEST(TranslateLength, ComponentForms) {
  struct Case {
    const char* text;
    int kind;  // -1: refused
    float amount;
    float percent;
  } cases[] = {
      {"12px", 0, 12, 0},
      {"12PX", 0, 12, 0},
      {"-3.25px", 0, -3.25f, 0},
      {"0", 0, 0, 0},
      {"7", -1, 0, 0},
      {"1234567890px", 0, 1234567890.0f, 0},
      {"50%", 0, 0, 50},
      {"abc%", -1, 0, 0},
      {"0rem", 0, 0, 0},
      {"50VW", 1, 50, 0},
      {"0dvh", 0, 0, 0},
      {"10svh", 1, 10, 0},
      {"10cqw", -1, 0, 0},
      {"calc(10cqw)", -1, 0, 0},
      {"calc(50% - 12px)", 0, -12, 50},
      {"calc(50svh - 25%)", 1, 50, -25},
      {"calc(1vw + 1vh)", -1, 0, 0},
      {"calc(1vw + 1px)", -1, 0, 0},
  };
  for (const auto& c : cases) {
    auto v = parse_translate_length(c.text);
    if (c.kind < 0) {
      EXPECT_FALSE(v) << c.text;
      continue;
    }
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->kind, c.kind) << c.text;
    EXPECT_EQ(v->amount, c.amount) << c.text;
    EXPECT_EQ(v->percent, c.percent) << c.text;
  }
  auto rem = parse_translate_length("1.5rem");
  EXPECT_EQ(rem->kind, TranslateLength::PxRem);
  EXPECT_EQ(rem->rem, 1.5);
  auto mixed = parse_translate_length("calc(1rem - 4px)");
  EXPECT_EQ(mixed->kind, TranslateLength::PxRem);
  EXPECT_EQ(mixed->px, -4);
  EXPECT_EQ(mixed->rem, 1);
  EXPECT_EQ(parse_translate_length("10svh")->unit, 5);
}

TEST(TranslateOffset, PartsMessagesAndResolution) {
  auto one = parse_translate_offset("10px", false);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->x.amount, 10);
  EXPECT_EQ(one->z.amount, 0);
  EXPECT_EQ(parse_translate_offset("10px 20px 5px", false)->z.amount, 5);
  EXPECT_EQ(parse_translate_offset("10px 20px 1rem", false)->z.kind, TranslateLength::PxRem);
  auto split = parse_translate_offset("calc(50% - 12px) 1rem", false);
  ASSERT_TRUE(split);
  EXPECT_EQ(split->x.percent, 50);
  EXPECT_EQ(split->y.rem, 1);
  EXPECT_EQ(parse_translate_offset("1px 2px 3px", true).error(),
            "x and optional y only: a press is a 2D offset; use transitions for 3D motion");
  EXPECT_TRUE(parse_translate_offset("1px 2px 3px 4px", false)
                  .error()
                  .starts_with("one or two lengths, each px"));
  EXPECT_EQ(parse_translate_offset("1px 2px 50%", false).error(),
            "a z length in px or rem, or a calc() of them, after x and y");
  LayoutContext cx;
  cx.viewport_width = 400;
  EXPECT_EQ(resolve_translate_length(*parse_translate_length("50vw"), cx), 200);
  TranslateLength pr;
  pr.kind = TranslateLength::PxRem;
  pr.px = 4;
  pr.rem = 1;
  EXPECT_EQ(resolve_translate_length(pr, cx), 20);
}

TEST(TranslateOffset, PropertiesStoreTheirPairs) {
  StyleRecord r;
  ASSERT_TRUE(parse_style_value(r, prop::translate, StyleInput::text("10px 1rem")));
  StyleValue v = computed_property_value(r.style, prop::translate);
  EXPECT_EQ(v.vec2, (Vec2{10, 16}));
  ASSERT_EQ(r.declarations.size(), 1u);
  EXPECT_EQ(r.declarations[0].value.tag, DeclaredValue::Offset);
  ASSERT_TRUE(
      parse_style_value(r, prop::translate_percent, StyleInput::text("calc(50% - 2px) 25%")));
  EXPECT_EQ(computed_property_value(r.style, prop::translate_percent).vec2, (Vec2{50, 25}));
  ASSERT_TRUE(parse_style_value(r, prop::translate_z, StyleInput::text("2rem")));
  EXPECT_EQ(computed_property_value(r.style, prop::translate_z).number, 32);
  auto refused = parse_style_value(r, prop::press_translate, StyleInput::text("1px 2px 3px"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().expected,
            "x and optional y only: a press is a 2D offset; use transitions for 3D motion");
  EXPECT_FALSE(parse_style_value(r, prop::translate, StyleInput::number(3)));
  ASSERT_TRUE(parse_style_value(r, prop::translate, StyleInput::vec2(3, 4)));
}

}  // namespace
}  // namespace kernel::style
