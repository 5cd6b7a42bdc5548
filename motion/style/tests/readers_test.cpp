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

}  // namespace
}  // namespace motion::style
