#include <gtest/gtest.h>

#include <memory>

#include "kernel/attributes/attributes.h"
#include "kernel/chrome/node/resolved.h"
#include "kernel/chrome/node/session_styles.h"
#include "kernel/chrome/node/tests/style_records.h"
#include "kernel/style/parser.h"

namespace kernel::chrome {
namespace {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;

float font_size(const InheritedValues& v) {
  for (const auto& [id, f] : v.values)
    if (id == prop::font_size) return std::get<float>(f);
  return -1;
}
std::uint32_t font_weight(const InheritedValues& v) {
  for (const auto& [id, f] : v.values)
    if (id == prop::font_weight) return std::get<std::uint32_t>(f);
  return 0;
}

TEST(ResolvedStyles, ControlsKeepTheirControlFont) {
  arena::Arena a;
  auto fonts = std::make_shared<arena::ControlFonts>();
  fonts->base = arena::ControlFonts::Base{{"f", 13}, {"a", 13}, {"b", 12, 0xFFFF, 500}};
  install_session_styles(a, arena::StyleSession{.fonts = fonts});
  arena::NodeHandle box = *a.create_node(arena::NodeKind::View, 1);
  arena::NodeHandle button = *a.create_node(arena::NodeKind::Control, 2);
  (void)a.set_style(box, record({{prop::font_size, style::StyleInput::text("30px")}}));
  (void)a.set_attribute(button, key::type, arena::AttributeValue::text("button"));
  (void)a.set_children(box, {button});
  EXPECT_EQ(font_size(resolve_inherited_values(a, button.slot)), 12.0f);
  arena::NodeHandle plain = *a.create_node(arena::NodeKind::Text, 3);
  (void)a.set_children(box, {button, plain});
  EXPECT_EQ(font_size(resolve_inherited_values(a, plain.slot)), 30.0f);

  auto snaps = control_text_nodes(a, 0, static_cast<std::uint32_t>(a.slot_count()));
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0].slot, button.slot);
  EXPECT_EQ(snaps[0].font_name, "b");
}

TEST(ResolvedStyles, BoldTextWeightsAndDiffs) {
  arena::Arena a;
  a.bold_text = true;
  for (auto [w, want] : {std::pair{400, 600u}, {500, 700u}, {700, 900u}, {900, 900u}, {1000, 1000u}, {450, 650u}}) {
    arena::NodeHandle n = *a.create_node(arena::NodeKind::Text, static_cast<std::uint32_t>(a.slot_count() + 1));
    (void)a.set_style(n, record({{prop::font_weight, style::StyleInput::number(w)}}));
    EXPECT_EQ(font_weight(resolve_inherited_values(a, n.slot)), want) << w;
  }
  arena::NodeHandle n = *a.create_node(arena::NodeKind::Text, 99);
  InheritedValues before = resolve_inherited_values(a, n.slot);
  (void)a.set_style(n, record({{prop::letter_spacing, style::StyleInput::text("2px")}}));
  style::PropertySet diff = inherited_values_diff(before, resolve_inherited_values(a, n.slot));
  EXPECT_TRUE(diff.has(prop::letter_spacing));
  EXPECT_FALSE(diff.has(prop::font_size));

  arena::NodeHandle w = *a.create_node(arena::NodeKind::Text, 100);
  (void)a.set_style(w, record({{prop::font_weight, style::StyleInput::number(400)}}));
  style::PropertySet req;
  req.set(prop::font_weight);
  style::StyleRecord r = resolved_style_with_weight(a, w.slot, req);
  EXPECT_EQ(std::get<std::uint32_t>(style::read_field(r.style, prop::font_weight)), 600u);
}

}  // namespace
}  // namespace kernel::chrome
