#include "kernel/svg/filter_records.h"

#include <gtest/gtest.h>

#include <bit>

namespace kernel::svg {
namespace {

motion::FilterItem item(motion::FilterKind kind, double amount) {
  motion::FilterItem f;
  f.kind = kind;
  f.amount = amount;
  return f;
}

TEST(HostFilterRecords, KindsAmountsAndShadowColours) {
  const FilterColourContext colours{0xff000080, 0x0000ffff};  // half-transparent red, opaque blue
  motion::FilterItem only_current = item(motion::FilterKind::DropShadow, 4);
  only_current.y = 5;
  only_current.blur = 6;
  only_current.current_color = 1;
  motion::FilterItem own = item(motion::FilterKind::DropShadow, 1);
  own.light = own.dark = motion::MotionColor{0, 0.5, 0, 0.5, false};  // premultiplied half green
  motion::FilterItem mixed = own;
  mixed.current_color = 1;

  const auto records = host_filter_records(
      {item(motion::FilterKind::Blur, 2), item(motion::FilterKind::Sepia, 0.5), only_current, own, mixed}, colours);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0], (HostFilterRecord{8, std::bit_cast<std::uint32_t>(2.f), 0, 2, 0, 0}));
  EXPECT_EQ(records[1], (HostFilterRecord{17, std::bit_cast<std::uint32_t>(0.5f), 0, 0.5, 0, 0}));
  EXPECT_EQ(records[2], (HostFilterRecord{255, 0, 0, 4, 5, 6}));
  // Equal sides: code 0; colours with red in the low byte.
  EXPECT_EQ(records[3].code, 0);
  EXPECT_EQ(records[3].a, 0x8000ff00u);
  EXPECT_EQ(records[3].a, records[3].b);
  // The current colour added differs by appearance: code 1.
  EXPECT_EQ(records[4].code, 1);
  EXPECT_NE(records[4].a, records[4].b);
}

TEST(HostFilterRecords, FunctionsKeepTheCurrentColourOpen) {
  motion::FilterItem only_current = item(motion::FilterKind::DropShadow, 4);
  only_current.current_color = 1;
  motion::FilterItem own = item(motion::FilterKind::DropShadow, 1);
  own.light = motion::MotionColor{1, 0, 0, 1, false};
  own.dark = motion::MotionColor{0, 0, 1, 1, false};
  const auto functions =
      filter_functions_of({item(motion::FilterKind::HueRotate, 90), only_current, own}, FilterColourContext{});
  ASSERT_EQ(functions.size(), 3u);
  EXPECT_EQ(functions[0].kind, kernel::chrome::FilterFunction::HueRotate);
  EXPECT_EQ(functions[0].value, 90);
  EXPECT_FALSE(functions[1].color);
  ASSERT_TRUE(functions[2].color);
  EXPECT_EQ(*functions[2].color, kernel::style::Color::light_dark(0xff0000ff, 0x0000ffff));
}

}  // namespace
}  // namespace kernel::svg
