#pragma once
// Text styles (named sizes of text that scale with the preferred text size),
// named metrics, and the process-wide design variant that picks platform
// defaults.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kernel/style/computed.h"
#include "kernel/style/schema.gen.h"

namespace kernel::style {

enum class DesignVariant : std::uint8_t {
  Default = 0,
  Ios = 1,
  Mac = 2,
  Neutral = 3,
  M3 = 4,
  Cells = 5
};

// Written once, by the host's launch step; read with acquire loads.
DesignVariant design_variant();
void set_design_variant(DesignVariant v);

using TextStyle = std::uint8_t;  // 0 to 10
inline constexpr std::size_t kTextStyleCount = std::size(kTextStyles);

std::optional<TextStyle> parse_text_style_keyword(std::string_view text);
// Piecewise-linear over the body ladder; 32-bit arithmetic.
float interpolate_text_size(const float (&ladder)[13], float body_size);

// The text-style record of one style under the design variant: its
// font_weight and line_height, declared. Nothing for an index outside the
// table.
const StyleRecord* text_style_record(TextStyle style);

// Whether a node's own font_size declaration names a text style: kind 0 when
// it does (and the node's fontShorthand attribute, when it has a one-byte
// one, says nothing else), 2 when it does not.
struct FontSizeSource {
  TextStyle style = 0;
  std::uint8_t kind = 2;
};
FontSizeSource own_font_size_declaration(const StyleRecord& record,
                                         std::optional<std::uint8_t> font_shorthand);

// One node of a walk from a node up to the root.
struct StyleChainLink {
  const StyleRecord* record = nullptr;
  std::optional<std::uint8_t> font_shorthand;
};
// For font_weight and line_height: the nearest node of the chain whose text
// style supplies the property, and the record that supplies it.
struct TextStyleSource {
  std::size_t node = 0;  // index into the chain
  const StyleRecord* record = nullptr;
};
TextStyleSource text_style_source(const std::vector<StyleChainLink>& chain, PropertyId property);

// "-loram-hairline" is the hairline; "-loram-" and a metric name the metric.
struct NamedMetric {
  bool hairline = false;
  std::uint8_t index = 0;
};
std::optional<NamedMetric> parse_named_metric(std::string_view text);
// min(<text style>, <px>) in either order.
struct CappedTextStyle {
  TextStyle style = 0;
  float cap = 0;
};
std::optional<CappedTextStyle> parse_capped_text_style(std::string_view text);

}  // namespace kernel::style
