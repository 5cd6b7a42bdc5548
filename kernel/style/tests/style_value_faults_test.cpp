// Values that independent checks found read against the rules: each case
// here failed before its fix.

#include <gtest/gtest.h>

#include <string>

#include "kernel/style/parser.h"
#include "kernel/style/value.h"

namespace kernel::style {
namespace {

std::string parsed(PropertyId p, const StyleInput& in) {
  StyleRecord r;
  auto result = parse_style_value(r, p, in);
  if (!result) return style_error_debug(result.error());
  std::string out;
  write_style_value(computed_property_value(r.style, p), out);
  return out;
}

// The kinds this build refuses "as text" reduce the input to text first, so
// an input that has no text form is the wrong kind, not a bad value.
TEST(StyleValueFaults, RefusedAsTextKindsTakeTextFirst) {
  EXPECT_EQ(parsed(property::background_image, StyleInput::vec2(1, 2)),
            "WrongKind { style: BackgroundImage, expected: \"text\" }");
  EXPECT_EQ(parsed(property::mask_image, StyleInput::vec2(1, 2)),
            "WrongKind { style: MaskImage, expected: \"text\" }");
  EXPECT_EQ(parsed(property::background_image, StyleInput::text("none")),
            "BadBackgroundImage { style: BackgroundImage }");
  EXPECT_EQ(parsed(property::background_image, StyleInput::number(1)),
            "BadBackgroundImage { style: BackgroundImage }");
  // Grid templates are handed on as text; a vector is their own refusal.
  EXPECT_EQ(parsed(property::grid_template_columns, StyleInput::vec2(1, 2)),
            "BadGridTracks { style: GridTemplateColumns }");
}

}  // namespace
}  // namespace kernel::style
