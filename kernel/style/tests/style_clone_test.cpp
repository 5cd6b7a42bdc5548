#include <gtest/gtest.h>

#include "kernel/style/calc_parse.h"
#include "kernel/style/clone.h"
#include "kernel/style/parser.h"

namespace kernel::style {
namespace {

TEST(Clones, CopiesAreIndependentAndShareWhatIsShared) {
  CalcParsed p = parse_calc_length("calc(var(--gap, 8px) * 2)", true);
  ASSERT_TRUE(p.ok);
  CalcNode copy = clone_style_expr(p.node);
  EXPECT_EQ(copy, p.node);
  // The name text is referenced again, not duplicated.
  const CalcNode& var = p.node.children[0];  // written order: var(), then 2
  EXPECT_EQ(copy.children[0].name.get(), var.name.get());
  copy.children[1].value = 3;
  EXPECT_NE(copy, p.node);

  StyleRecord r;
  ASSERT_TRUE(parse_style_value(r, prop::scroll_margin_top, StyleInput::text("calc(1px + 2vw)")));
  ASSERT_TRUE(parse_style_value(r, prop::stroke_dasharray, StyleInput::text("1 2 3")));
  const StyleBlock& extended = *r.style.core->extended;
  StyleBlock copied = clone_extended_style(extended);
  CalcHandle h = std::get<StyleLength>(read_field(r.style, prop::scroll_margin_top)).calc;
  EXPECT_EQ(std::get<StyleLength>(copied.fields[kPropertySlot[prop::scroll_margin_top]]).calc, h);
  copied.fields[kPropertySlot[prop::scroll_margin_top]] = StyleLength::px(1);
  EXPECT_EQ(std::get<StyleLength>(read_field(r.style, prop::scroll_margin_top)).calc, h);

  ResolveEnv env;
  env.custom_properties.push_back({std::make_shared<const std::string>("--a"), p.node});
  ResolveEnv env_copy = clone_resolve_env(env);
  EXPECT_EQ(env_copy.custom_properties[0].name.get(), env.custom_properties[0].name.get());
  env_copy.custom_properties[0].value->children.clear();
  EXPECT_FALSE(env.custom_properties[0].value->children.empty());
}

}  // namespace
}  // namespace kernel::style
