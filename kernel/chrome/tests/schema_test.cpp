#include <gtest/gtest.h>

#include <string>

#include "base/fault.h"
#include "kernel/chrome/schema.h"

namespace kernel::chrome {
namespace {

TEST(ChromeSchema, NamedLookupsFindStyleRowsOnly) {
  struct Case {
    const char* keyword;
    std::optional<std::uint16_t> row;
  } cases[] = {
      {"-loram-header-ground", 2},
      {"-loram-heading-title-weight", 0},
      {"-loram-grouped-title-button-align", 89},
      {"-loram-popover-radius", std::nullopt},  // a metric row
      {"-loram-", std::nullopt},
      {"-loramheader-ground", std::nullopt},
      {"header-ground", std::nullopt},
      {"-loram-Header-ground", std::nullopt},  // byte for byte
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(find_schema_row(c.keyword), c.row) << c.keyword;
}

TEST(ChromeSchema, RowsKindsAndCells) {
  int style = 0, lengths = 0, numbers = 0, length_styles = 0;
  for (std::uint16_t r = 0; r < kSchemaRowCount; ++r) {
    switch (schema_row_kind(r)) {
      case SchemaRowKind::Style:
        ++style;
        length_styles += schema_row_is_length(r);
        EXPECT_LT(r, 90);
        break;
      case SchemaRowKind::LengthMetric:
        ++lengths;
        EXPECT_TRUE(schema_row_is_length(r));
        break;
      case SchemaRowKind::NumberMetric:
        ++numbers;
        break;
    }
  }
  EXPECT_EQ(style, 90);
  EXPECT_EQ(lengths, 137);
  EXPECT_EQ(numbers, 38);
  EXPECT_EQ(length_styles, 60);

  EXPECT_EQ(schema_cell(2, 3), (SchemaValue{SchemaValue::Text, 0, "-loram-background"}));
  EXPECT_TRUE(schema_cell(2, 1).is_unset());
  EXPECT_EQ(schema_row_name(264), "touch-target");
  EXPECT_EQ(schema_cell(98, 4), (SchemaValue{SchemaValue::Number, 16, {}}));  // all columns
  EXPECT_EQ(schema_cell(15, 1).text,
            "-loram-platform-color(macos loramGroupedCardColor, light-dark(#f9f9f9, #272727))");
  EXPECT_EQ(schema_cell(26, 0), (SchemaValue{SchemaValue::Number, 35.33, {}}));
}

TEST(ChromeSchema, MetricsAlphasAndColumns) {
  EXPECT_EQ(schema_metric_px(160, 3), 416.0f);  // 26 units of 16 px
  EXPECT_EQ(schema_metric_px(94, 3), 36.0f);
  EXPECT_EQ(schema_metric_px(195, 3), 4.0f);
  EXPECT_EQ(schema_alpha(200), 61);
  EXPECT_EQ(schema_alpha(197), 31);
  std::string message;
  EXPECT_FALSE(base::catch_internal_fault([] { (void)schema_metric_px(90, 3); }, message));
  EXPECT_FALSE(base::catch_internal_fault([] { (void)schema_alpha(90); }, message));
  EXPECT_EQ(message.rfind("internal error: entered unreachable code", 0), 0u) << message;
  EXPECT_EQ(schema_column_for_platform(0), 2u);
  EXPECT_EQ(schema_column_for_platform(1), 0u);
  EXPECT_EQ(schema_column_for_platform(2), 1u);
  EXPECT_EQ(schema_column_for_platform(3), 1u);
}

}  // namespace
}  // namespace kernel::chrome
