#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/arena/style_copy.h"

namespace kernel::arena {
namespace {

namespace prop = kernel::style::prop;
using style::PropertySet;
using style::StyleInput;
using style::StyleRecord;

PropertySet set_of(std::initializer_list<style::PropertyId> ids) {
  PropertySet s;
  for (auto id : ids) s.set(id);
  return s;
}

void declare(StyleRecord& r, style::PropertyId p, StyleInput in) {
  ASSERT_TRUE(style::parse_style_value(r, p, in).has_value());
}

TEST(StyleCopy, GroupsCoverEveryPropertyOnce) {
  int total = 0;
  for (unsigned p = 0; p < style::kPropertyCount; ++p) {
    auto id = static_cast<style::PropertyId>(p);
    int in = core_group().has(id) + extended_group().has(id) + visual_group().has(id);
    EXPECT_EQ(in, 1) << style::property_name(id);
    total += in;
  }
  EXPECT_EQ(total, 327);
}

TEST(StyleCopy, CopiesValuesDeclarationsAndTheDeclaredSet) {
  StyleRecord source, target;
  declare(source, prop::width, StyleInput::text("2rem"));
  declare(source, prop::opacity, StyleInput::number(0.5));
  declare(source, prop::transform, StyleInput::text("scale(2)"));
  declare(target, prop::width, StyleInput::text("10px"));
  declare(target, prop::height, StyleInput::text("3em"));

  StyleRecord before = target;
  copy_set_properties(target, source, PropertySet{});
  EXPECT_EQ(target.declarations.size(), before.declarations.size());
  EXPECT_EQ(target.declared, before.declared);

  copy_set_properties(target, source, set_of({prop::width, prop::opacity, prop::transform}));
  for (auto p : {prop::width, prop::opacity, prop::transform}) {
    EXPECT_TRUE(target.declared.has(p));
    EXPECT_TRUE(computed_value_equal(style::computed_property_value(target.style, p),
                                     style::computed_property_value(source.style, p)))
        << style::property_name(p);
  }
  // The relative declaration of width came over; height's stayed.
  ASSERT_EQ(target.declarations.size(), 2u);
  EXPECT_EQ(target.declarations[0].property, prop::width);
  EXPECT_EQ(target.declarations[1].property, prop::height);
  // The source is untouched by writes to the target.
  style::write_field(target.style, prop::opacity) = 0.25f;
  EXPECT_EQ(std::get<float>(style::read_field(source.style, prop::opacity)), 0.5f);
}

TEST(StyleCopy, SideBlocksStayOnTheDefaultsWhenNeitherHasOne) {
  StyleRecord source, target;
  copy_set_properties(target, source, set_of({prop::aspect_ratio, prop::zoom}));
  EXPECT_FALSE(target.style.core && target.style.core->extended);
  EXPECT_TRUE(target.declared.has(prop::aspect_ratio));
  EXPECT_TRUE(target.declarations.empty());

  // A source without a core block gives the defaults.
  StyleRecord changed;
  declare(changed, prop::padding_top, StyleInput::text("9px"));
  copy_set_properties(changed, StyleRecord{}, set_of({prop::padding_top}));
  EXPECT_EQ(std::get<style::StyleLength>(style::read_field(changed.style, prop::padding_top)),
            style::StyleLength::px(0));
}

TEST(StyleCopy, AnimationListsAreSharedOrDropped) {
  StyleRecord target;
  target.style.animations = std::make_shared<style::Field>(style::Unset{});
  copy_set_properties(target, StyleRecord{}, set_of({prop::animation}));
  EXPECT_FALSE(target.style.animations);
}

TEST(StyleCopy, OverridingANumber) {
  StyleRecord r;
  declare(r, prop::line_height, StyleInput::text("2em"));
  auto declarations = r.declarations;
  EXPECT_TRUE(override_property_number(r, prop::line_height, 12.5f));
  style::StyleValue v = style::computed_property_value(r.style, prop::line_height);
  EXPECT_EQ(v.line_height.tag, style::LineHeight::Px);
  EXPECT_EQ(v.line_height.value, 12.5f);
  // The declaration list is as it was.
  ASSERT_EQ(r.declarations.size(), declarations.size());
  // Already in force: no change.
  EXPECT_FALSE(override_property_number(r, prop::line_height, 12.5f));
  EXPECT_TRUE(override_property_number(r, prop::opacity, 0.5f));
  EXPECT_FALSE(override_property_number(r, prop::opacity, 0.5f));
  EXPECT_TRUE(r.declared.has(prop::opacity));
  // A number the property does not take changes nothing.
  EXPECT_FALSE(override_property_number(r, prop::display, 3));
}

TEST(StyleCopy, ComputedValueEquality) {
  style::StyleValue nan;
  nan.number = std::nan("");
  EXPECT_FALSE(computed_value_equal(nan, nan));
  style::StyleValue zero, negative_zero;
  negative_zero.number = -0.0;
  EXPECT_TRUE(computed_value_equal(zero, negative_zero));
  StyleRecord a, b;
  declare(a, prop::width, StyleInput::text("calc(50% + 1vw)"));
  declare(b, prop::width, StyleInput::text("calc(50% + 1vw)"));
  auto va = style::computed_property_value(a.style, prop::width);
  auto vb = style::computed_property_value(b.style, prop::width);
  // Interned: the same expression object, so equal.
  EXPECT_TRUE(computed_value_equal(va, vb));
  StyleRecord c = a;
  copy_set_properties(c, a, set_of({prop::width}));
  EXPECT_TRUE(computed_value_equal(style::computed_property_value(c.style, prop::width), va));
  style::StyleValue keyword = style::computed_property_value(a.style, prop::display);
  EXPECT_FALSE(computed_value_equal(keyword, va));
}

}  // namespace
}  // namespace kernel::arena
