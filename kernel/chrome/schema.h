#pragma once
// The chrome schema: the look of platform chrome (headers, grouped lists,
// controls, bars, menus, popovers, sheets, alerts) as one built-in table of
// 265 rows of five columns. Style rows (0 to 89) are read by name as
// "-loram-<name>" style variables; metric rows (90 to 264) by number.

#include <cstdint>
#include <optional>
#include <string_view>

#include "kernel/chrome/schema.gen.h"

namespace kernel::chrome {

inline constexpr std::uint16_t kSchemaRowCount = gen::kSchemaRowCount;

struct SchemaValue {
  enum Kind : std::uint8_t { Number = 0, Text = 1, Units16 = 2, Units16Alt = 3 };
  Kind kind = Text;
  double number = 0;
  std::string_view text;  // Text; "unset" is no value
  bool is_unset() const { return kind == Text && text == "unset"; }
  friend bool operator==(const SchemaValue&, const SchemaValue&) = default;
};

enum class SchemaRowKind : std::uint8_t { Style = 0, LengthMetric = 1, NumberMetric = 2 };

std::string_view schema_row_name(std::uint16_t row);
SchemaRowKind schema_row_kind(std::uint16_t row);
bool schema_row_is_length(std::uint16_t row);

// The style row named by "-loram-<name>"; metric rows are never found.
std::optional<std::uint16_t> find_schema_row(std::string_view keyword);
SchemaValue schema_cell(std::uint16_t row, unsigned column);
// The column that named lookups read under the process's platform value:
// platform 0 column 2, platform 1 column 0, any other column 1.
unsigned schema_column_for_platform(std::uint8_t platform);
unsigned current_schema_column();
// A numeric cell in px (16 px units converted); a text cell is an internal
// fault.
float schema_metric_px(std::uint16_t row, unsigned column);
// A column-3 number clamped to 0..1 as a byte, rounded half away from zero.
std::uint8_t schema_alpha(std::uint16_t row);

// Row numbers read directly.
namespace schema_row {
inline constexpr std::uint16_t kRaisedShadowY = 195;
inline constexpr std::uint16_t kRaisedShadowBlur = 196;
inline constexpr std::uint16_t kRaisedShadowAlpha = 197;
inline constexpr std::uint16_t kModalShadowY = 198;
inline constexpr std::uint16_t kModalShadowBlur = 199;
inline constexpr std::uint16_t kModalShadowAlpha = 200;
}  // namespace schema_row

}  // namespace kernel::chrome
