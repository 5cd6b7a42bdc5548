#include "kernel/svg/services.h"

#include <gtest/gtest.h>

#include "kernel/attributes/attributes.h"
#include "kernel/style/parser.h"

namespace kernel::svg {
namespace {

namespace key = kernel::attributes::key;

style::StyleLength length_of(std::string_view text) {
  auto l = style::parse_length_value(style::StyleInput::text(text), style::prop::width, true);
  EXPECT_TRUE(l.has_value()) << text;
  return l.value_or(style::StyleLength{});
}

TEST(SvgServices, NonNegativeLengths) {
  arena::LengthContext context;
  using style::LengthTag;
  using style::StyleLength;
  struct Case {
    std::string_view name;
    StyleLength length;
    std::optional<float> expected;
  };
  StyleLength mixed = StyleLength::make(LengthTag::PercentPx, -10);
  mixed.value2 = 2;
  const Case cases[] = {
      {"px", StyleLength::make(LengthTag::Px, 4), 4},
      {"negative px", StyleLength::make(LengthTag::Px, -4), std::nullopt},  // a plain negative value fails
      {"negative calculation", length_of("calc(10px - 14px)"), 0},          // a calculation is raised to 0
      {"calculation", length_of("calc(50% + 2px)"), 52},
      {"negative percent", StyleLength::make(LengthTag::Percent, -10), std::nullopt},
      {"negative percent and px", mixed, 0},
      {"percent", StyleLength::make(LengthTag::Percent, 25), 25},
      {"auto", StyleLength{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_nonnegative_length(context, c.length, 100), c.expected) << c.name;
}

TEST(SvgServices, RecordsAndValueTexts) {
  arena::Arena a;
  const auto input = *a.create_node(arena::NodeKind::TextInput, 7);
  const auto view = *a.create_node(arena::NodeKind::View, 8);
  ASSERT_TRUE(a.set_attribute(input, key::value, arena::AttributeValue::text("typed")).has_value());
  ASSERT_TRUE(a.set_attribute(view, key::value, arena::AttributeValue::number(1.5)).has_value());
  EXPECT_EQ(node_value_text(a, arena::NodeKind::TextInput, input.slot), "typed");
  EXPECT_EQ(node_value_text(a, arena::NodeKind::View, view.slot), "1.5");
  const auto empty = *a.create_node(arena::NodeKind::View, 9);
  EXPECT_EQ(node_value_text(a, arena::NodeKind::View, empty.slot), "");

  const auto record = node_record_by_id(a, 8);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->handle, view);
  EXPECT_FALSE(node_record_by_id(a, 99));
}

}  // namespace
}  // namespace kernel::svg
