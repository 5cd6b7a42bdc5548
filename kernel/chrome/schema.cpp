#include "kernel/chrome/schema.h"

#include <algorithm>
#include <cmath>

#include "base/fault.h"
#include "kernel/style/text_style.h"

namespace kernel::chrome {

namespace {

const gen::SchemaRowData& row_data(std::uint16_t row) {
  base::check(row < kSchemaRowCount, "chrome schema row past the table");
  return gen::kSchemaRows[row];
}

constexpr std::string_view kPrefix = "-loram-";

}  // namespace

std::string_view schema_row_name(std::uint16_t row) {
  return row_data(row).name;
}
SchemaRowKind schema_row_kind(std::uint16_t row) {
  return static_cast<SchemaRowKind>(row_data(row).kind);
}
bool schema_row_is_length(std::uint16_t row) {
  return row_data(row).length_flag != 0;
}

std::optional<std::uint16_t> find_schema_row(std::string_view keyword) {
  if (keyword.size() <= kPrefix.size() || !keyword.starts_with(kPrefix)) return std::nullopt;
  std::string_view name = keyword.substr(kPrefix.size());
  for (std::uint16_t r = 0; r < gen::kSchemaStyleRows; ++r)
    if (gen::kSchemaRows[r].name == name) return r;
  return std::nullopt;
}

SchemaValue schema_cell(std::uint16_t row, unsigned column) {
  base::check(column < 5, "chrome schema column past the table");
  const gen::SchemaCellData& c = row_data(row).cells[column];
  return SchemaValue{static_cast<SchemaValue::Kind>(c.kind), c.number, c.text};
}

unsigned schema_column_for_platform(std::uint8_t platform) {
  switch (platform) {
    case 0:
      return 2;
    case 1:
      return 0;
    default:
      return 1;
  }
}

unsigned current_schema_column() {
  return schema_column_for_platform(static_cast<std::uint8_t>(style::design_variant()));
}

float schema_metric_px(std::uint16_t row, unsigned column) {
  SchemaValue v = schema_cell(row, column);
  switch (v.kind) {
    case SchemaValue::Number:
      return static_cast<float>(v.number);
    case SchemaValue::Units16:
    case SchemaValue::Units16Alt:
      return static_cast<float>(v.number) * 16.0f;
    case SchemaValue::Text:
      break;
  }
  base::internal_fault("chrome metric row holds a text");
}

std::uint8_t schema_alpha(std::uint16_t row) {
  SchemaValue v = schema_cell(row, 3);
  if (v.kind != SchemaValue::Number) base::internal_fault("entered unreachable code");
  double a = std::clamp(v.number, 0.0, 1.0) * 255.0;
  return static_cast<std::uint8_t>(std::min(std::round(a), 255.0));
}

}  // namespace kernel::chrome
