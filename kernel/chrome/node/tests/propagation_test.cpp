#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kernel/attributes/attributes.h"
#include "kernel/chrome/node/propagation.h"
#include "kernel/chrome/node/tests/restyle_hosts.h"
#include "kernel/chrome/node/tests/style_records.h"
#include "kernel/style/parser.h"
#include "kernel/style/schema.gen.h"

namespace kernel::chrome {
namespace {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;
using arena::Arena;
using arena::NodeHandle;
using arena::NodeKind;

// Marks answer 2.5, the figure the measurement checks look for.
struct Host : RecordingHost {
  Host() : RecordingHost(2.5f) {}
};

// The host's measurement side: records what it measured and took.
struct Measurer : arena::HostCallbacks {
  std::vector<std::pair<std::uint32_t, float>> measured;
  std::vector<std::pair<float, arena::HostMeasure>> updates;
  bool reentry_refused = false;
  arena::HostMeasure measure(Arena& a, std::uint32_t slot, float key) override {
    measured.emplace_back(slot, key);
    reentry_refused = !arena::BusyGuard(a).entered();
    return {key * 2, 1};
  }
  void update(float key, arena::HostMeasure answer) override { updates.emplace_back(key, answer); }
};

style::PropertySet only(style::PropertyId p) {
  style::PropertySet s;
  s.set(p);
  return s;
}

TEST(Propagation, ADeclaringChildStopsTheChange) {
  Arena a;
  Host host;
  NodeHandle root = *a.create_node(NodeKind::View, 1);
  NodeHandle keeps = *a.create_node(NodeKind::View, 2);
  NodeHandle below = *a.create_node(NodeKind::View, 3);
  NodeHandle takes = *a.create_node(NodeKind::View, 4);
  NodeHandle grandchild = *a.create_node(NodeKind::View, 5);
  (void)a.set_style(keeps, record({{prop::text_color, style::StyleInput::text("red")}}));
  (void)a.set_children(root, {keeps, takes});
  (void)a.set_children(keeps, {below});
  (void)a.set_children(takes, {grandchild});
  ChangedNodes changed;
  RestyleOutput out;
  style::PropertySet change = only(prop::text_color);
  change.set(prop::width);  // not inherited: dropped
  propagate_inherited_change(a, host, root.slot, change, changed, out);
  EXPECT_EQ(changed, (ChangedNodes{takes, grandchild}));
  ASSERT_EQ(host.restyled.size(), 2u);
  EXPECT_EQ(host.restyled[0].second, only(prop::text_color));
  // Nothing inherited: nothing visited.
  changed.clear();
  propagate_inherited_change(a, host, root.slot, only(prop::width), changed, out);
  EXPECT_TRUE(changed.empty());
}

TEST(Propagation, EmFontSizeChildEntersTheRelativeListOnce) {
  Arena a;
  Host host;
  NodeHandle root = *a.create_node(NodeKind::View, 1);
  NodeHandle em = *a.create_node(NodeKind::Text, 2);
  (void)a.set_style(em, record({{prop::font_size, style::StyleInput::text("2em")}}));
  (void)a.set_children(root, {em});
  a.relative_value_nodes.insert(em.slot);
  ChangedNodes changed;
  RestyleOutput out;
  propagate_inherited_change(a, host, root.slot, only(prop::font_size), changed, out);
  propagate_inherited_change(a, host, root.slot, only(prop::font_size), changed, out);
  EXPECT_EQ(a.relative_dirty, std::vector<std::uint32_t>{em.slot});
  EXPECT_TRUE(a.relative_dirty_members.contains(em.slot));
  // It declares font_size itself, so it is not restyled for it.
  EXPECT_TRUE(changed.empty());
}

TEST(Propagation, ChildrenTakenLastFirst) {
  Arena a;
  Host host;
  NodeHandle root = *a.create_node(NodeKind::View, 1);
  NodeHandle first = *a.create_node(NodeKind::View, 2);
  NodeHandle second = *a.create_node(NodeKind::View, 3);
  (void)a.set_children(root, {first, second});
  ChangedNodes changed;
  RestyleOutput out;
  propagate_inherited_change(a, host, root.slot, only(prop::letter_spacing), changed, out);
  EXPECT_EQ(changed, (ChangedNodes{second, first}));
}

TEST(Propagation, ControlFontRefreshReportsOnceAndSchedulesSymbols) {
  Arena a;
  Host host;
  auto measurer = std::make_shared<Measurer>();
  a.host_callbacks = measurer;
  NodeHandle image = *a.create_node(NodeKind::Image, 7);
  ASSERT_EQ(image.slot, 0u);
  NodeHandle other = *a.create_node(NodeKind::Image, 8);
  a.host_measure_entries[other.slot] = 9;
  (void)a.set_attribute(image, key::imageSource, arena::AttributeValue::text("symbol:star.fill"));
  (void)a.set_attribute(other, key::imageSource, arena::AttributeValue::text("photo.png"));
  EXPECT_EQ(symbol_image_name(a, image.slot), "star.fill");
  EXPECT_FALSE(symbol_image_name(a, other.slot));
  a.symbol_images_rendered.insert(image.slot);
  a.layout_report_nodes.insert(image.slot);
  ChangedNodes changed;
  refresh_control_font(a, host, image.slot, changed);
  refresh_control_font(a, host, image.slot, changed);
  EXPECT_EQ(a.changed_external_ids, std::vector<std::uint32_t>{7});
  EXPECT_TRUE(a.symbol_images_to_render.contains(image.slot));
  EXPECT_EQ(a.symbol_images_to_render.count(), 1u);
  EXPECT_FALSE(a.symbol_images_rendered.contains(image.slot));
  EXPECT_TRUE(a.layout_report_pending.contains(image.slot));
  EXPECT_TRUE(a.change_flags_of(image.slot) & arena::kChangeRestyled);
  EXPECT_TRUE(a.node_flags_of(image.slot) & arena::kFlagRestyled);
  EXPECT_EQ(host.engine_marked.size(), 2u);
  EXPECT_EQ(changed, (ChangedNodes{image, image}));
  refresh_control_font(a, host, other.slot, changed);
  EXPECT_FALSE(a.symbol_images_to_render.contains(other.slot));
  EXPECT_EQ(a.changed_external_ids, (std::vector<std::uint32_t>{7, 8}));
  // Host measurement: only the node with an entry, keyed by the engine's
  // answer, with the kernel held busy against re-entry.
  EXPECT_EQ(measurer->measured, (std::vector<std::pair<std::uint32_t, float>>{{other.slot, 2.5f}}));
  EXPECT_EQ(measurer->updates, (std::vector<std::pair<float, arena::HostMeasure>>{{2.5f, {5.0f, 1}}}));
  EXPECT_TRUE(measurer->reentry_refused);
  EXPECT_FALSE(a.busy());
}

TEST(Propagation, MarkSymbolImageSetsTheOutputFlag) {
  Arena a;
  NodeHandle image = *a.create_node(NodeKind::Image, 1);
  RestyleOutput out;
  mark_symbol_image(a, image.slot, out);
  EXPECT_TRUE(out.symbol_images);
  EXPECT_TRUE(a.symbol_images_to_render.contains(image.slot));
}

}  // namespace
}  // namespace kernel::chrome
