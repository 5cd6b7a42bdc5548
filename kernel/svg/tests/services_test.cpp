#include "kernel/svg/services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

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

TEST(SvgServices, MetricTableLookups) {
  // Two rows, two columns; codes 7 and 9 name columns 0 and 1.
  static constexpr std::uint16_t cells[] = {0, 1, 2, 9};
  static constexpr MetricEntry entries[] = {{0, 12.5f}, {1, 3}, {2, 8}};
  MetricTable t;
  t.column_of.fill(kNoMetricColumn);
  t.column_of[7] = 0;
  t.column_of[9] = 1;
  t.column_of[11] = 5;  // beyond the columns
  t.columns = 2;
  t.cells = cells;
  t.entries = entries;
  struct Case {
    std::size_t row;
    std::uint8_t code;
    std::optional<float> value;
  };
  const Case cases[] = {
      {0, 7, 12.5f},         // kind 0: its value
      {0, 9, std::nullopt},  // kind 1: none
      {1, 7, 0.f},           // kind 2: counts as 0
      {1, 9, std::nullopt},  // a cell naming no entry
      {2, 7, std::nullopt},  // a row outside the table
      {0, 8, std::nullopt},  // a code without a column
      {0, 11, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(metric_table_value(t, c.row, c.code), c.value) << c.row << " " << int(c.code);
  EXPECT_FALSE(metric_table_value(MetricTable{}, 0, 0));
}

TEST(SvgServices, TextStyleRatios) {
  // Body (5): line ladder over size ladder, the size clamped to 13..53.
  EXPECT_DOUBLE_EQ(*text_style_ratio(5, 1, 16), 21.0 / 16.0);
  EXPECT_DOUBLE_EQ(*text_style_ratio(5, 1, 60), 62.0 / 53.0);
  EXPECT_DOUBLE_EQ(*text_style_ratio(5, 1, 2), 16.0 / 13.0);
  // Between two steps: linear in both ladders (body at 18: 18 and 23).
  EXPECT_DOUBLE_EQ(*text_style_ratio(5, 1, 18), 23.0 / 18.0);
  // Title 1 (1) at 16: size 27, line 33.
  EXPECT_DOUBLE_EQ(*text_style_ratio(1, 1, 16), 33.0 / 27.0);
  // The first and third multipliers are `normal` in every style: none.
  EXPECT_FALSE(text_style_ratio(5, 0, 16));
  EXPECT_FALSE(text_style_ratio(5, 2, 16));
  EXPECT_FALSE(text_style_ratio(5, 7, 16));
  EXPECT_FALSE(text_style_ratio(11, 1, 16));
  EXPECT_FALSE(text_style_ratio(5, 1, NAN));
}

TEST(SvgServices, FlagQueriesAndGeometryBlock) {
  const kernel::style::ComputedStyle none;
  struct Case {
    std::uint8_t kind;
    unsigned bit;
    bool answer;
  };
  const Case cases[] = {{0, 55, true}, {0, 56, true}, {0, 54, false}, {3, 19, true}, {3, 22, true},
                        {3, 20, false}, {7, 21, true}, {7, 20, false}, {8, 20, true}, {8, 21, false},
                        {2, 55, false}, {9, 20, false}};
  for (const Case& c : cases)
    EXPECT_EQ(style_flag_query(std::uint64_t{1} << c.bit, none, c.kind), c.answer) << int(c.kind) << " " << c.bit;
  EXPECT_FALSE(style_flag_query(~std::uint64_t{0}, none, 1));

  const auto& fallback = svg_geometry_block_or_default(nullptr);
  EXPECT_EQ(&fallback, &kernel::style::default_block(kernel::style::BlockId::Visual));
  kernel::style::StyleBlock own;
  EXPECT_EQ(&svg_geometry_block_or_default(&own), &own);
}

TEST(SvgServices, SharedListsBecomeTheCallersOwn) {
  std::shared_ptr<std::vector<int>> missing;
  make_shared_list_unique(missing).push_back(1);
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, std::vector<int>{1});

  auto shared = std::make_shared<std::vector<int>>(std::vector<int>{1, 2});
  auto other = shared;
  make_shared_list_unique(shared).push_back(3);
  EXPECT_EQ(*other, (std::vector<int>{1, 2}));  // the other holder keeps its list
  EXPECT_EQ(*shared, (std::vector<int>{1, 2, 3}));

  const std::vector<int>* before = shared.get();
  make_shared_list_unique(shared).push_back(4);
  EXPECT_EQ(shared.get(), before);  // already its own: not copied
}

}  // namespace
}  // namespace kernel::svg
