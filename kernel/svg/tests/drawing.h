#pragma once
// Small node trees for the scene tests: nodes, styles, attributes and ids set
// through the arena, and running motions given per node and kind.

#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/attributes/attributes.h"
#include "kernel/chrome/node/node_queries.h"
#include "kernel/style/parser.h"
#include "kernel/svg/scene.h"
#include "kernel/svg/style_text.h"
#include "motion/style/readers.h"

namespace kernel::svg {

struct Drawing {
  arena::Arena a;

  arena::NodeHandle node(arena::NodeKind kind, std::uint32_t id) { return *a.create_node(kind, id); }
  // A node carrying the element id `id_text`.
  arena::NodeHandle node(arena::NodeKind kind, std::uint32_t id, std::string_view id_text) {
    arena::NodeHandle h = node(kind, id);
    element_id(h, id_text);
    return h;
  }
  void style(arena::NodeHandle h, kernel::style::PropertyId p, std::string_view text) {
    install_svg_style_readers();
    motion::style::install_motion_style_readers();
    auto record = std::make_shared<kernel::style::StyleRecord>(a.style_of(h.slot));
    ASSERT_TRUE(kernel::style::parse_style_value(*record, p, kernel::style::StyleInput::text(text)).has_value()) << text;
    ASSERT_TRUE(a.set_style(h, record).has_value());
  }
  void number(arena::NodeHandle h, kernel::style::PropertyId p, double v) {
    auto record = std::make_shared<kernel::style::StyleRecord>(a.style_of(h.slot));
    ASSERT_TRUE(kernel::style::parse_style_value(*record, p, kernel::style::StyleInput::number(v)).has_value()) << v;
    ASSERT_TRUE(a.set_style(h, record).has_value());
  }
  void attribute(arena::NodeHandle h, arena::AttributeKey k, std::string_view text) {
    ASSERT_TRUE(a.set_attribute(h, k, arena::AttributeValue::text(text)).has_value());
  }
  void element_id(arena::NodeHandle h, std::string_view id) {
    attribute(h, kernel::attributes::key::id, id);
    kernel::chrome::update_id_index(a, h.slot, std::nullopt, id);
  }
  void children(arena::NodeHandle parent, std::vector<arena::NodeHandle> kids) { ASSERT_TRUE(a.set_children(parent, kids).has_value()); }
  // `child` added after the children `parent` already has.
  void append_child(arena::NodeHandle parent, arena::NodeHandle child) {
    std::vector<arena::NodeHandle> kids;
    for (std::uint32_t c : a.raw_children_of(parent.slot)) kids.push_back(*a.handle_of_external_id(a.external_id_of(c)));
    kids.push_back(child);
    children(parent, kids);
  }
};

// Running motions given per (slot, kind).
class FixedMotion final : public MotionSampler {
 public:
  std::map<std::pair<std::uint32_t, MotionKind>, std::array<double, 4>> values;
  std::optional<std::array<double, 4>> current_value(std::uint32_t slot, std::uint32_t, MotionKind kind) const override {
    auto it = values.find({slot, kind});
    return it == values.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<Transform2D> animated_transform(std::uint32_t, std::uint32_t) const override { return std::nullopt; }
  std::map<std::uint32_t, std::vector<motion::FilterItem>> filters;  // by slot
  std::optional<std::vector<motion::FilterItem>> animated_filter(std::uint32_t slot, std::uint32_t) const override {
    auto it = filters.find(slot);
    return it == filters.end() ? std::nullopt : std::optional(it->second);
  }
};

}  // namespace kernel::svg
