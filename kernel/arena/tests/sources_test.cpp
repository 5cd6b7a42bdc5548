#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "kernel/arena/controls.h"
#include "kernel/arena/sources.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/parser.h"
#include "kernel/style/text_style.h"

namespace kernel::arena {
namespace {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;

// A style record with declarations parsed from text; `held` names the
// properties the node claims itself.
StyleRef record(std::initializer_list<std::pair<PropertyId, const char*>> decls,
                std::initializer_list<PropertyId> held = {}) {
  auto r = std::make_shared<style::StyleRecord>();
  for (auto [p, text] : decls) {
    char* end = nullptr;
    double number = std::strtod(text, &end);
    auto input = *end == 0 && end != text ? style::StyleInput::number(number)
                                          : style::StyleInput::text(text);
    EXPECT_TRUE(style::parse_style_value(*r, p, input).has_value()) << text;
  }
  for (PropertyId p : held) r->second.set(p);
  return r;
}

class PlatformScope {
 public:
  explicit PlatformScope(style::DesignVariant v) : old_(style::design_variant()) {
    style::set_design_variant(v);
  }
  ~PlatformScope() { style::set_design_variant(old_); }

 private:
  style::DesignVariant old_;
};

struct Doc {
  Arena a;
  std::uint32_t next = 1;
  NodeHandle node(NodeKind k, StyleRef s = nullptr, NodeHandle parent = {}, bool has_parent = false) {
    NodeHandle h = *a.create_node(k, next++);
    if (s) {
      EXPECT_TRUE(a.set_style(h, s).has_value());
    }
    if (has_parent) {
      std::vector<NodeHandle> kids;
      for (std::uint32_t c : a.children_of(parent.slot)) kids.push_back(a.handle_at(c));
      kids.push_back(h);
      EXPECT_TRUE(a.set_children(parent, kids).has_value());
    }
    return h;
  }
  NodeHandle child(NodeHandle parent, NodeKind k, StyleRef s = nullptr) {
    return node(k, std::move(s), parent, true);
  }
  void attr(NodeHandle h, AttributeKey k, AttributeValue v) {
    EXPECT_TRUE(a.set_attribute(h, k, std::move(v)).has_value());
  }
};

TEST(PropertySources, MenuPopoversTakeTheInsetRecordOnTheDesktopOnly) {
  for (auto [platform, popover_attr, want_menu] :
       {std::tuple{style::DesignVariant::Mac, true, true},
        std::tuple{style::DesignVariant::Ios, true, false},
        std::tuple{style::DesignVariant::Default, true, false},
        std::tuple{style::DesignVariant::Mac, false, false}}) {
    PlatformScope ps(platform);
    Doc d;
    NodeHandle menu = d.node(NodeKind::View);
    d.attr(menu, key::accessibilityRole, AttributeValue::text("menu"));
    if (popover_attr) d.attr(menu, key::popover, AttributeValue::text("auto"));
    NodeHandle padded = d.node(NodeKind::View, record({{prop::padding_top, "3px"}}));
    for (PropertyId p : {prop::padding_top, prop::padding_left}) {
      const style::StyleRecord& src = style_source_for_property(d.a, menu.slot, p);
      EXPECT_EQ(&src == &menu_inset_record(), want_menu) << int(platform) << " " << p;
    }
    EXPECT_EQ(&style_source_for_property(d.a, padded.slot, prop::padding_top),
              &d.a.style_of(padded.slot));
  }
}

TEST(PropertySources, BarTextColourReachesTheBarsItems) {
  Doc d;
  d.a.bar_text_record = record({{prop::text_color, "#ff0000"}});
  NodeHandle bar = d.node(NodeKind::View);
  BarPlacement place;
  place.width_mode = 0;
  register_bar(d.a, bar.slot, place, BarPlacement{});
  bar_record_of(d.a, bar.slot)->text = 1;

  // Nothing between: the walk reaches the bar and its bar text record.
  NodeHandle middle = d.child(bar, NodeKind::View);
  NodeHandle text = d.child(middle, NodeKind::Text);
  EXPECT_EQ(&style_source_for_property(d.a, text.slot, prop::text_color),
            d.a.bar_text_record.get());

  // A declaration with a colour scheme between them gives way.
  ASSERT_TRUE(d.a.set_style(middle, record({{prop::text_color, "#00ff00"},
                                            {prop::color_scheme, "dark"}}))
                  .has_value());
  EXPECT_TRUE(bar_text_colour_yields(d.a, middle.slot));
  EXPECT_EQ(&style_source_for_property(d.a, text.slot, prop::text_color),
            d.a.bar_text_record.get());
  // The node's own first step does not apply the rule; the inheritance
  // source does.
  EXPECT_EQ(&style_source_for_property(d.a, middle.slot, prop::text_color),
            &d.a.style_of(middle.slot));
  EXPECT_EQ(inheritance_source_node(d.a, middle.slot, prop::text_color),
            (InheritanceSource{false, bar.slot}));

  // Held, it wins.
  ASSERT_TRUE(d.a.set_style(middle, record({{prop::text_color, "#00ff00"},
                                            {prop::color_scheme, "dark"}},
                                           {prop::text_color}))
                  .has_value());
  EXPECT_EQ(&style_source_for_property(d.a, text.slot, prop::text_color),
            &d.a.style_of(middle.slot));
}

TEST(PropertySources, InheritedPropertiesWalkToTheRootDefaults) {
  Doc d;
  d.a.root_defaults = record({{prop::font_size, "20px"}});
  NodeHandle root = d.node(NodeKind::View);
  NodeHandle mid = d.child(root, NodeKind::View, record({{prop::letter_spacing, "2px"}}));
  NodeHandle leaf = d.child(mid, NodeKind::Text);
  EXPECT_EQ(&style_source_for_property(d.a, leaf.slot, prop::letter_spacing),
            &d.a.style_of(mid.slot));
  EXPECT_EQ(&style_source_for_property(d.a, leaf.slot, prop::font_size), d.a.root_defaults.get());
  // Nothing supplies it: the node's own record, read for its initial value.
  EXPECT_EQ(&style_source_for_property(d.a, leaf.slot, prop::font_style), &d.a.style_of(leaf.slot));
  // A property that does not inherit never comes from an ancestor.
  ASSERT_TRUE(d.a.set_style(mid, record({{prop::opacity, "0.5"}})).has_value());
  EXPECT_EQ(&style_source_for_property(d.a, leaf.slot, prop::opacity), &d.a.style_of(leaf.slot));

  PropertySet wanted;
  for (PropertyId p : {prop::font_size, prop::letter_spacing, prop::opacity}) wanted.set(p);
  ASSERT_TRUE(d.a.set_style(mid, record({{prop::letter_spacing, "2px"}})).has_value());
  std::vector<std::pair<const style::StyleRecord*, PropertySet>> seen;
  for_each_property_source(d.a, leaf.slot, wanted,
                           [&](const style::StyleRecord& r, const PropertySet& s, SourceKind,
                               std::uint32_t) { seen.emplace_back(&r, s); });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, &d.a.style_of(mid.slot));
  EXPECT_TRUE(seen[0].second.has(prop::letter_spacing));
  EXPECT_FALSE(seen[0].second.has(prop::font_size));
  EXPECT_EQ(seen[1].first, d.a.root_defaults.get());
  EXPECT_TRUE(seen[1].second.has(prop::font_size));
  EXPECT_FALSE(seen[1].second.has(prop::opacity));
}

TEST(PropertySources, AControlSizeLetsTheControlRecordSupplyTheFontSize) {
  Doc d;
  d.a.control_text_records.emplace();
  for (int i = 0; i < 18; ++i)
    d.a.control_text_records->push_back(record({{prop::font_size, "11px"}}));
  NodeHandle button = d.node(NodeKind::Control, record({{prop::font_size, "30px"},
                                                       {prop::control_size, "small"}},
                                                      {prop::control_size}));
  d.attr(button, key::type, AttributeValue::text("button"));
  const style::StyleRecord* control = node_control_kind(d.a, button.slot);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(&style_source_for_property(d.a, button.slot, prop::font_size), control);
  EXPECT_FALSE(effective_declared_set(d.a, button.slot).has(prop::font_size));
}

TEST(ControlKinds, ByTypeAndRole) {
  struct Case {
    NodeKind kind;
    const char* type;  // null: no type attribute
    const char* role;
    bool value;
    ControlKind want;
  } cases[] = {
      {NodeKind::Control, "range", nullptr, false, ControlKind::Range},
      {NodeKind::Control, "Range", nullptr, false, ControlKind::Other},
      {NodeKind::Control, "checkbox", "switch", false, ControlKind::Switch},
      {NodeKind::Control, "radio", "switch", false, ControlKind::Radio},
      {NodeKind::Control, "progress", nullptr, true, ControlKind::ProgressWithValue},
      {NodeKind::Control, "progress", nullptr, false, ControlKind::Progress},
      {NodeKind::Control, "datetime-local", nullptr, false, ControlKind::DateTime},
      {NodeKind::Control, nullptr, nullptr, false, ControlKind::Other},
      {NodeKind::View, "range", nullptr, false, ControlKind::NotAControl},
  };
  for (const Case& c : cases) {
    AttributeList attrs;
    if (c.type) attrs.set(key::type, AttributeValue::text(c.type));
    if (c.role) attrs.set(key::accessibilityRole, AttributeValue::text(c.role));
    if (c.value) attrs.set(key::value, AttributeValue::number(0.5));
    EXPECT_EQ(input_control_kind(c.kind, attrs), c.want) << (c.type ? c.type : "-");
  }
  // A value of any kind counts, a non-text type does not.
  AttributeList boolean_value;
  boolean_value.set(key::type, AttributeValue::text("progress"));
  boolean_value.set(key::start, AttributeValue::boolean(false));
  EXPECT_EQ(input_control_kind(NodeKind::Control, boolean_value), ControlKind::ProgressWithValue);
  AttributeList numeric_type;
  numeric_type.set(key::type, AttributeValue::integer(5));
  EXPECT_EQ(input_control_kind(NodeKind::Control, numeric_type), ControlKind::Other);
}

TEST(ControlKinds, RecordsByKindRoleAndSize) {
  Doc d;
  d.a.control_text_records.emplace();
  for (int i = 0; i < 18; ++i) d.a.control_text_records->push_back(record({}));
  auto index_of = [&](const style::StyleRecord* r) -> int {
    for (int i = 0; i < 18; ++i)
      if ((*d.a.control_text_records)[static_cast<std::size_t>(i)].get() == r) return i;
    return -1;
  };
  NodeHandle item = d.node(NodeKind::Control, record({{prop::control_size, "medium"}}));
  d.attr(item, key::type, AttributeValue::text("button"));
  d.attr(item, key::accessibilityRole, AttributeValue::text("menuitemcheckbox"));
  std::uint8_t size = computed_keyword(d.a.style_of(item.slot), prop::control_size);
  EXPECT_EQ(index_of(node_control_kind(d.a, item.slot)), 10 + size);
  d.attr(item, key::accessibilityRole, AttributeValue::text("menu"));
  EXPECT_EQ(index_of(node_control_kind(d.a, item.slot)), 6 + size);

  NodeHandle area = d.node(NodeKind::TextInput, record({{prop::control_size, "large"}}));
  d.attr(area, key::semanticTag, AttributeValue::text("textarea"));
  EXPECT_EQ(index_of(node_control_kind(d.a, area.slot)), 5);
  NodeHandle field = d.node(NodeKind::TextInput);
  EXPECT_EQ(index_of(node_control_kind(d.a, field.slot)), 0);

  // Without records: buttons and text inputs get the fallbacks, a slider none.
  Doc bare;
  NodeHandle b = bare.node(NodeKind::Control);
  bare.attr(b, key::type, AttributeValue::text("button"));
  EXPECT_EQ(node_control_kind(bare.a, b.slot), &fallback_control_record(FallbackControlRecord::Button));
  NodeHandle slider = bare.node(NodeKind::Control, record({{prop::control_size, "small"}}));
  bare.attr(slider, key::type, AttributeValue::text("range"));
  bare.a.control_chrome = true;
  EXPECT_EQ(node_control_kind(bare.a, slider.slot), nullptr);
  NodeHandle input = bare.node(NodeKind::TextInput);
  EXPECT_EQ(node_control_kind(bare.a, input.slot),
            &fallback_control_record(FallbackControlRecord::TextInput));
}

}  // namespace
}  // namespace kernel::arena
