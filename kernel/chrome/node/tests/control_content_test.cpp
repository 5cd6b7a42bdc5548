#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "kernel/attributes/attributes.h"
#include "kernel/chrome/node/control_content.h"
#include "kernel/style/parser.h"
#include "kernel/style/schema.gen.h"

namespace kernel::chrome {
namespace {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;
using arena::Arena;
using arena::NodeHandle;
using arena::NodeKind;

std::shared_ptr<style::StyleRecord> record(style::PropertyId p, const char* text) {
  auto r = std::make_shared<style::StyleRecord>();
  EXPECT_TRUE(style::parse_style_value(*r, p, style::StyleInput::text(text)).has_value());
  return r;
}

TEST(ControlContent, DisplayNoneAndVisibility) {
  Arena a;
  NodeHandle button = *a.create_node(NodeKind::Control, 1);
  (void)a.set_attribute(button, key::type, arena::AttributeValue::text("button"));
  NodeHandle wrapper = *a.create_node(NodeKind::View, 2);
  NodeHandle label = *a.create_node(NodeKind::Text, 3);
  NodeHandle view = *a.create_node(NodeKind::View, 4);
  NodeHandle icon = *a.create_node(NodeKind::Image, 5);
  (void)a.set_children(button, {wrapper, view, icon});
  (void)a.set_children(wrapper, {label});
  EXPECT_TRUE(counts_as_control_content(a, label.slot));
  (void)a.set_style(view, record(prop::visibility, "hidden"));
  EXPECT_TRUE(counts_as_control_content(a, view.slot));
  (void)a.set_style(icon, record(prop::visibility, "hidden"));
  EXPECT_FALSE(counts_as_control_content(a, icon.slot));
  // The wrapper below the control decides for the label.
  (void)a.set_style(wrapper, record(prop::visibility, "hidden"));
  EXPECT_FALSE(counts_as_control_content(a, label.slot));
  (void)a.set_style(label, record(prop::visibility, "visible"));
  EXPECT_TRUE(counts_as_control_content(a, label.slot));
  (void)a.set_style(view, record(prop::display, "none"));
  EXPECT_FALSE(counts_as_control_content(a, view.slot));

  // Above the button nothing decides.
  NodeHandle outer = *a.create_node(NodeKind::View, 6);
  (void)a.set_style(outer, record(prop::visibility, "hidden"));
  (void)a.set_children(outer, {button});
  NodeHandle plain = *a.create_node(NodeKind::Text, 7);
  (void)a.set_children(button, {wrapper, view, icon, plain});
  EXPECT_TRUE(counts_as_control_content(a, plain.slot));
  // Nor above a Pressable.
  NodeHandle press = *a.create_node(NodeKind::Pressable, 8);
  NodeHandle inside = *a.create_node(NodeKind::Text, 9);
  (void)a.set_children(press, {inside});
  (void)a.set_children(outer, {button, press});
  EXPECT_TRUE(counts_as_control_content(a, inside.slot));
}

TEST(ControlContent, TransformedBounds) {
  BoundsRect r{0, 0, 10, 20};
  EXPECT_EQ(transformed_bounds(r, {}), r);
  EXPECT_EQ(transformed_bounds(r, {0, 1, -1, 0, 0, 0}), (BoundsRect{-20, 0, 20, 10}));
  EXPECT_EQ(transformed_bounds({1, 2, 3, 4}, {2, 0, 0, 2, 5, 5}), (BoundsRect{7, 9, 6, 8}));
  BoundsRect nan = transformed_bounds({std::nan(""), std::nan(""), 1, 1}, {});
  EXPECT_EQ(nan.x, std::numeric_limits<double>::max());
  EXPECT_EQ(nan.y, std::numeric_limits<double>::max());
  EXPECT_EQ(nan.width, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(nan.height, -std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace kernel::chrome
