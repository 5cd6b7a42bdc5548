#include "kernel/chrome/node/relative_values.h"

#include <cmath>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "base/fault.h"
#include "kernel/arena/context.h"
#include "kernel/arena/sources.h"
#include "kernel/arena/style_copy.h"
#include "kernel/computed/session_dependence.h"
#include "kernel/style/schema.gen.h"

namespace kernel::chrome {

using arena::Arena;

std::uint32_t node_depth(const Arena& a, std::uint32_t slot) {
  std::uint32_t d = 0;
  // The arena refuses cycles, so the walk ends.
  for (auto p = a.parent_of(slot); p; p = a.parent_of(*p)) ++d;
  return d;
}

bool resolve_relative_values(Arena& a, RelativeNodeResolver& resolver) {
  if (a.relative_dirty.empty()) return false;
  using Entry = std::pair<std::uint32_t, std::uint32_t>;  // depth, slot
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
  bool changed = false;
  for (;;) {
    std::uint32_t slot;
    if (!a.relative_dirty.empty()) {
      slot = a.relative_dirty.back();
      a.relative_dirty.pop_back();
      if (a.relative_dirty_members.contains(slot) && a.is_live(slot)) heap.emplace(node_depth(a, slot), slot);
      continue;
    }
    if (heap.empty()) break;
    slot = heap.top().second;
    heap.pop();
    if (!a.relative_dirty_members.contains(slot)) continue;
    // Processing may list further nodes; they join the heap first.
    changed |= resolver.resolve_node(a, slot);
    a.relative_dirty_members.erase(slot);
  }
  return changed;
}

std::optional<style::Vec2> resolve_translate_pair(const style::DeclaredValue& v, const style::LayoutContext& cx) {
  base::check(v.tag == style::DeclaredValue::Offset, kTranslateResolvesToVec2);
  float x = style::resolve_translate_length(v.offset[0], cx);
  float y = style::resolve_translate_length(v.offset[1], cx);
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return style::Vec2{x, y};
}

std::optional<float> resolve_translate_z(const style::DeclaredValue& v, const style::LayoutContext& cx) {
  base::check(v.tag == style::DeclaredValue::Offset, kTranslateResolvesToVec2);
  float z = style::resolve_translate_length(v.offset[0], cx);
  if (!std::isfinite(z)) return std::nullopt;
  return z;
}

namespace {

namespace prop = kernel::style::prop;

float font_size_of(const style::StyleRecord& r) {
  const auto* f = std::get_if<float>(&style::read_field(r.style, prop::font_size));
  return f ? *f : 16.0f;
}

bool resolvable(const style::DeclaredValue& v) {
  return v.tag == style::DeclaredValue::Relative || v.tag == style::DeclaredValue::Calc;
}

// A declaration in container units, or a calculation naming them.
bool needs_container(const style::DeclaredValue& v) {
  if (v.tag == style::DeclaredValue::Relative)
    return v.relative.kind == style::RelativeLength::Viewport && v.relative.payload >= 10 && v.relative.payload <= 15;
  return v.tag == style::DeclaredValue::Calc && style::calc_uses_container_units(v.calc);
}

bool any_needs_container(const style::DeclarationList& list) {
  for (const style::Declaration& d : list)
    if (needs_container(d.value)) return true;
  return false;
}

}  // namespace

bool SessionRelativeResolver::resolve_node(Arena& a, std::uint32_t slot) {
  const arena::StyleSession& session = a.session;
  style::ResolveEnv env = computed::session_env(a, session);
  // Container units read the size of the node's nearest container, whether
  // the node's own declarations or its scoped rule lists use them.
  const std::vector<style::StyleRecord>* rules = a.scoped_rules_of(slot);
  bool container = any_needs_container(a.style_of(slot).declarations);
  if (rules)
    for (const style::StyleRecord& rule : *rules) container = container || any_needs_container(rule.declarations);
  if (container) {
    auto [width, height] = arena::container_size_for(static_cast<const Arena&>(a), slot);
    env.has_container = true;
    env.container_width = width;
    env.container_height = height;
  }
  float root = computed::root_font_size(a);
  float em = computed::em_base_of(a, slot);
  style::StyleRecord copy = a.style_of(slot);
  style::PropertySet changed;
  for (const style::Declaration& d : copy.declarations)
    if (d.property == prop::font_size && resolvable(d.value) &&
        arena::override_property_number(
            copy, d.property, computed::resolve_session_length(d.value, d.property, env, session, root, em)))
      changed.set(prop::font_size);
  // Later em lengths read the node's own size (the inherited one when it
  // declares none), or its control text size.
  if (copy.declared.has(prop::font_size)) em = font_size_of(copy);
  arena::DefaultRecords control = arena::default_records_for(a, slot, arena::kDefaultControl);
  for (const style::StyleRecord* r : control.records)
    if (r && r->declared.has(prop::font_size)) em = font_size_of(*r);
  style::LayoutContext translate_cx = computed::layout_context(env, root);
  const style::DeclarationList declarations = copy.declarations;
  for (const style::Declaration& d : declarations) {
    if (d.property == prop::font_size) continue;
    if (d.property == prop::translate || d.property == prop::press_translate) {
      std::optional<style::Vec2> pair = resolve_translate_pair(d.value, translate_cx);
      if (!pair) continue;
      const auto* now = std::get_if<style::Vec2>(&style::read_field(copy.style, d.property));
      if (copy.declared.has(d.property) && now && *now == *pair) continue;
      style::write_field(copy.style, d.property) = *pair;
      copy.declared.set(d.property);
      changed.set(d.property);
    } else if (d.property == prop::translate_z) {
      std::optional<float> z = resolve_translate_z(d.value, translate_cx);
      if (!z) continue;
      const auto* now = std::get_if<float>(&style::read_field(copy.style, d.property));
      if (copy.declared.has(d.property) && now && *now == *z) continue;
      style::write_field(copy.style, d.property) = *z;
      copy.declared.set(d.property);
      changed.set(d.property);
    } else if (resolvable(d.value) &&
               arena::override_property_number(
                   copy, d.property, computed::resolve_session_length(d.value, d.property, env, session, root, em))) {
      changed.set(d.property);
    }
  }
  arena::NodeHandle handle = a.handle_at(slot);
  // The scoped rule lists are resolved the same way; new values are stored
  // back and the node is marked for layout and reported.
  bool rules_changed = false;
  if (rules) {
    std::vector<style::StyleRecord> fresh = *rules;
    for (style::StyleRecord& rule : fresh) {
      const style::DeclarationList list = rule.declarations;
      for (const style::Declaration& d : list)
        if (resolvable(d.value) &&
            arena::override_property_number(
                rule, d.property, computed::resolve_session_length(d.value, d.property, env, session, root, em)))
          rules_changed = true;
    }
    if (rules_changed) {
      a.scoped_rules[slot] = std::move(fresh);
      std::uint32_t flags = a.node_flags_of(slot);
      if (a.flow_link_stale(slot)) flags &= ~arena::kFlagFlowRootCurrent;
      a.set_node_flags(slot, flags | arena::kFlagRestyled);
      changed_.push_back(handle);
      if (report_) a.note_changed_node_id(handle);
    }
  }
  if (changed == style::PropertySet{}) return rules_changed;
  // The new style is committed here, so it no longer waits.
  a.pending_style.erase(slot);
  (void)a.set_style(handle, std::make_shared<const style::StyleRecord>(std::move(copy)));
  if (report_) {
    // Translations are reported as transform changes; other values as a
    // changed node.
    if (changed.has(prop::translate) || changed.has(prop::press_translate)) a.note_transform_change(slot);
    style::PropertySet others = changed;
    others.clear(prop::translate);
    others.clear(prop::press_translate);
    if (others != style::PropertySet{}) a.note_changed_node_id(handle);
  }
  std::size_t first = changed_.size();
  host_.restyle_node_properties(a, slot, changed, out_);
  changed_.push_back(handle);
  propagate_inherited_change(a, host_, slot, changed, changed_, out_);
  if (report_)
    for (std::size_t i = first + 1; i < changed_.size(); ++i) a.note_changed_node_id(changed_[i]);
  return true;
}

}  // namespace kernel::chrome
