#include "motion/style/readers.h"

#include <gtest/gtest.h>

namespace motion::style {
namespace {

TEST(MotionStyleReaders, InstalledOnceAndRead) {
  namespace ks = kernel::style;
  EXPECT_FALSE(ks::has_external_reader(ks::ExternalGrammar::Transitions));
  EXPECT_TRUE(install_motion_style_readers());
  EXPECT_FALSE(install_motion_style_readers());  // once per process
  auto value = ks::read_external(ks::ExternalGrammar::Transitions, "opacity 200ms ease-in");
  ASSERT_TRUE(value);
  const auto* t = dynamic_cast<const TransitionListStyleValue*>(value.get());
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->list.size(), 1u);
  EXPECT_EQ(t->list[0].property, 3);
  EXPECT_FALSE(ks::read_external(ks::ExternalGrammar::Transitions, "margin 1s"));
  auto anim = ks::read_external(ks::ExternalGrammar::Animations, "fade 1s infinite");
  ASSERT_TRUE(anim);
  const auto* a = dynamic_cast<const AnimationListStyleValue*>(anim.get());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->list[0].name, "fade");
  ASSERT_NE(ks::animation_check(), nullptr);
  EXPECT_TRUE((*ks::animation_check())(*a));
}

}  // namespace
}  // namespace motion::style

#include "kernel/style/corner.h"
#include "kernel/style/parser.h"
#include "motion/keyframes_text.h"

namespace motion::style {
namespace {

TEST(MotionStyleReaders, KeyframeColoursThroughTheStyleParser) {
  install_motion_style_readers();
  auto l = parse_keyframes("from { color: #ff0000 } to { background-color: light-dark(white, black) }");
  ASSERT_TRUE(l) << l.error().text;
  EXPECT_EQ(l->frames[0].values[0].second, (MotionValue{{1, 0, 0, 1}, 0}));
  ASSERT_EQ(l->frames[1].alternate_values.size(), 1u);
  EXPECT_EQ(l->frames[1].alternate_values[0].second, (MotionValue{{0, 0, 0, 1}, 0}));
  auto shadow = parse_keyframes("to { box-shadow: 1px 2px 3px red }");
  ASSERT_TRUE(shadow) << shadow.error().text;
  EXPECT_EQ(shadow->frames[0].values.size(), 2u);
  EXPECT_FALSE(parse_keyframes("to { color: nonsense }"));
}

// `scale` and `rotate` texts reach the style through the motion syntax.
TEST(MotionStyleReaders, ScaleAndRotationTexts) {
  namespace ks = kernel::style;
  install_motion_style_readers();
  struct ScaleCase {
    const char* text;
    std::optional<ks::Vec2> value;
  };
  const ScaleCase scales[] = {
      {"2", ks::Vec2{2, 2}}, {"2 3", ks::Vec2{2, 3}}, {"50% 1.5", ks::Vec2{0.5, 1.5}}, {"none", ks::Vec2{1, 1}},
      {"1 2 3", ks::Vec2{1, 2}}, {"1 2 3 4", std::nullopt}, {"big", std::nullopt}, {"1e400", std::nullopt},
  };
  for (const auto& c : scales) {
    ks::StyleRecord r;
    const bool read = parse_style_value(r, ks::prop::scale, ks::StyleInput::text(c.text)).has_value();
    ASSERT_EQ(read, c.value.has_value()) << c.text;
    if (c.value) {
      EXPECT_EQ(ks::computed_property_value(r.style, ks::prop::scale).vec2, *c.value) << c.text;
    }
  }
  struct RotateCase {
    const char* text;
    std::optional<double> degrees;
  };
  const RotateCase rotations[] = {
      {"45deg", 45}, {"0.5turn", 180}, {"y 90deg", 90}, {"1 1 0 30deg", 30}, {"1e300deg", std::nullopt},
      {"45", std::nullopt}, {"w 45deg", std::nullopt},
  };
  for (const auto& c : rotations) {
    ks::StyleRecord r;
    const bool read = parse_style_value(r, ks::prop::rotate, ks::StyleInput::text(c.text)).has_value();
    ASSERT_EQ(read, c.degrees.has_value()) << c.text;
    if (c.degrees) {
      EXPECT_FLOAT_EQ(ks::computed_property_value(r.style, ks::prop::rotate).number, *c.degrees) << c.text;
    }
  }
  EXPECT_EQ(ks::parse_rotate_axis("y 90deg")->y, 1);
}

}  // namespace
}  // namespace motion::style
