#include <gtest/gtest.h>

#include "kernel/style/parser.h"
#include "kernel/style/relative.h"

namespace kernel::style {
namespace {

TEST(RelativeReading, Forms) {
  EXPECT_EQ(parse_relative_length("2rem"), (RelativeLength{RelativeLength::Rem, 0, 2}));
  EXPECT_EQ(parse_relative_length("1.5EM"), (RelativeLength{RelativeLength::Em, 0, 1.5f}));
  EXPECT_FALSE(parse_relative_length("2 rem"));
  EXPECT_FALSE(parse_relative_length("rem"));
  EXPECT_EQ(parse_relative_length("10svw"), (RelativeLength{RelativeLength::Viewport, 4, 10}));
  EXPECT_EQ(parse_relative_length("5cqmin"), (RelativeLength{RelativeLength::Viewport, 14, 5}));
  EXPECT_EQ(parse_relative_length("10vmin"), (RelativeLength{RelativeLength::Viewport, 2, 10}));
  EXPECT_EQ(parse_cell_length("3ch"), 24);
  EXPECT_EQ(parse_cell_length("2LH"), 32);
  EXPECT_FALSE(parse_cell_length("ch"));
  EXPECT_FALSE(parse_cell_length("3 px"));
}

TEST(RelativeResolve, AgainstTheContext) {
  ResolveEnv env;
  env.viewport_width = 400;
  env.viewport_height = 800;
  RelativeContext cx;
  DeclaredValue vw;
  vw.tag = DeclaredValue::Relative;
  vw.relative = {RelativeLength::Viewport, 0, 10};
  EXPECT_EQ(resolve_declared_length(vw, prop::font_size, env, cx), 40);
  vw.relative.value = -10;
  EXPECT_EQ(resolve_declared_length(vw, prop::letter_spacing, env, cx), 0);
  EXPECT_EQ(resolve_declared_length(vw, prop::line_height, env, cx), -40);
  DeclaredValue capped;
  capped.tag = DeclaredValue::Relative;
  capped.relative = {RelativeLength::CappedStyle, 5, 15};
  EXPECT_EQ(resolve_declared_length(capped, prop::font_size, env, cx), 15);
  EXPECT_EQ(resolve_declared_length(capped, prop::font_size, env, RelativeContext{13, 16, 1}), 13);
  // A calculation kept by the parser resolves again with the root size.
  StyleRecord r;
  ASSERT_TRUE(parse_style_value(r, prop::font_size, StyleInput::text("calc(10px + 1rem)")));
  ASSERT_EQ(r.declarations.size(), 1u);
  const DeclaredValue& calc = r.declarations[0].value;
  EXPECT_EQ(resolve_declared_length(calc, prop::font_size, env, cx), 26);
  EXPECT_EQ(resolve_declared_length(calc, prop::font_size, env, RelativeContext{20, 16, 1}), 30);
  DeclaredValue em;
  em.tag = DeclaredValue::Relative;
  em.relative = {RelativeLength::Em, 0, 2};
  EXPECT_EQ(resolve_declared_length(em, prop::padding_top, env, RelativeContext{16, 12, 1}), 24);
}

}  // namespace
}  // namespace kernel::style
