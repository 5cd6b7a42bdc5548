#include "kernel/arena/custom_props.h"

#include <algorithm>

#include "base/fault.h"
#include "kernel/arena/lower.h"
#include "kernel/style/resolve.h"

namespace kernel::arena {

namespace prop = kernel::style::prop;

namespace {

bool is_outside_reference(const style::CalcNode& n) {
  if (n.kind != style::CalcNodeKind::ObservationVar) return false;
  if (n.a >= 1 && n.a <= 4) return true;  // a native target's raw safe area
  return n.a == 0 && n.b > 8;              // the late observation families
}

bool holds_outside_reference(const style::CalcNode& tree) {
  return style::style_value_any(tree, is_outside_reference);
}

std::optional<style::CalcNode> declared_tree(const style::StyleLength& declared) {
  return style::style_length_to_calc(declared);
}

}  // namespace

std::optional<CustomPropertyDeclaration> find_custom_property_declaration(const Arena& arena,
                                                                          std::uint32_t slot,
                                                                          std::string_view name) {
  for (std::optional<std::uint32_t> m = slot; m; m = arena.parent_of(*m)) {
    const style::Field& f = style::read_field(arena.style_of(*m).style, prop::safe_area_properties);
    if (const auto* list = std::get_if<style::SafeAreaProperties>(&f); list && list->entries)
      for (const style::SafeAreaEntry& e : *list->entries)
        if (e.name && *e.name == name) return CustomPropertyDeclaration{*m, e.length};
  }
  return std::nullopt;
}

void collect_value_variable_refs(const style::CalcNode& tree,
                                 std::vector<std::shared_ptr<const std::string>>& names) {
  if (tree.kind == style::CalcNodeKind::Var && tree.name) {
    bool seen = std::any_of(names.begin(), names.end(),
                            [&](const auto& n) { return *n == *tree.name; });
    if (!seen) names.push_back(tree.name);
  }
  for (const style::CalcNode& c : tree.children) collect_value_variable_refs(c, names);
}

const CustomPropertyWalk::Entry* CustomPropertyWalk::find(const CustomPropertyKey& key) const {
  auto it = visited_.find(key);
  return it == visited_.end() ? nullptr : &it->second;
}

void CustomPropertyWalk::visit(const CustomPropertyKey& key, const style::StyleLength& declared) {
  std::uint64_t i = count_;
  if (count_ >= kCustomPropertyWalkLimit) overflow_ = true;
  std::optional<style::CalcNode> tree = declared_tree(declared);
  std::vector<std::shared_ptr<const std::string>> names;
  if (tree) collect_value_variable_refs(*tree, names);
  visited_[key] = Entry{i, i, std::move(tree), true, false};
  count_ = i + 1;
  stack_.push_back(key);
  std::uint64_t low = i;
  bool self_ref = false;
  for (const auto& name : names) {
    if (overflow_) break;
    auto owner = find_custom_property_declaration(arena_, key.slot, *name);
    if (!owner) continue;
    CustomPropertyKey next{owner->owner, name};
    if (next == key) self_ref = true;
    if (const Entry* e = find(next)) {
      if (e->on_stack) low = std::min(low, e->index);
    } else {
      visit(next, owner->value);
      const Entry* after = find(next);
      base::check(after != nullptr, "no entry found for key");
      low = std::min(low, after->lowlink);
    }
  }
  auto self = visited_.find(key);
  base::check(self != visited_.end(), "visited");
  self->second.lowlink = low;
  if (low != i) return;
  auto pos = std::find(stack_.begin(), stack_.end(), key);
  base::check(pos != stack_.end(), "on the stack");
  std::vector<CustomPropertyKey> component(pos, stack_.end());
  stack_.erase(pos, stack_.end());
  bool cyclic = component.size() >= 2 || self_ref;
  for (const CustomPropertyKey& k : component) {
    auto e = visited_.find(k);
    base::check(e != visited_.end(), "visited");
    e->second.on_stack = false;
    e->second.cyclic = cyclic;
  }
}

std::optional<CustomPropertyKey> CustomPropertyWalk::resolve_style_variable(std::uint32_t slot,
                                                                            std::string_view name) {
  auto owner = find_custom_property_declaration(arena_, slot, name);
  if (!owner) return std::nullopt;
  CustomPropertyKey key{owner->owner, std::make_shared<const std::string>(name)};
  if (!find(key)) visit(key, owner->value);
  return key;
}

namespace {

bool reads_outside(CustomPropertyWalk& walk, const CustomPropertyKey& key,
                   std::vector<CustomPropertyKey>& stack) {
  if (std::find(stack.begin(), stack.end(), key) != stack.end()) return false;
  const Arena& arena = walk.arena();
  if (auto hit = arena.custom_property_memo().find(key); hit && hit->outside) return true;
  const CustomPropertyWalk::Entry* e = walk.find(key);
  if (!e || !e->value) return false;
  if (holds_outside_reference(*e->value)) return true;
  std::vector<std::shared_ptr<const std::string>> names;
  collect_value_variable_refs(*e->value, names);
  stack.push_back(key);
  bool result = false;
  for (const auto& name : names) {
    auto next = walk.resolve_style_variable(key.slot, *name);
    if (next && reads_outside(walk, *next, stack)) {
      result = true;
      break;
    }
  }
  stack.pop_back();
  return result;
}

}  // namespace

CustomPropertyValue read_custom_property(CustomPropertyWalk& walk, const CustomPropertyKey& key) {
  if (walk.overflow()) return {};
  const Arena& arena = walk.arena();
  if (auto hit = arena.custom_property_memo().find(key)) return *hit;
  const CustomPropertyWalk::Entry* e = walk.find(key);
  if (!e) return {};
  std::optional<style::CalcNode> value;
  if (e->value && !e->cyclic) value = *e->value;
  std::vector<CustomPropertyKey> stack;
  CustomPropertyValue result;
  result.outside = reads_outside(walk, key, stack);
  if (value) {
    // The owner's environment: its observed insets, its direction, and the
    // values of the custom properties it refers to, read the same way.
    style::ResolveEnv env = arena.base_context.env;
    env.observed = arena.observations_of(key.slot);
    env.right_to_left = arena.is_right_to_left(key.slot);
    env.custom_properties.clear();
    std::vector<std::shared_ptr<const std::string>> names;
    collect_value_variable_refs(*value, names);
    for (const auto& name : names) {
      style::CustomProperty cp{name, std::nullopt};
      if (auto nested = walk.resolve_style_variable(key.slot, *name)) {
        CustomPropertyValue v = read_custom_property(walk, *nested);
        result.outside = result.outside || v.outside;
        if (v.value) cp.value = style::style_length_to_calc(*v.value);
      }
      env.custom_properties.push_back(std::move(cp));
    }
    std::optional<style::CalcNode> substituted = style::substitute_calc_refs(*value, env);
    if (substituted) {
      style::CalcNode simple = style::simplify_calc(std::move(*substituted));
      style::CalcExtent extent = style::calc_extent(simple);
      style::StyleLength length = style::make_style_length(std::move(simple));
      if (extent.values <= 32 && extent.depth <= 32 &&
          !value_outside_context(length, arena.base_context))
        result.value = length;
    }
  }
  arena.custom_property_memo().store(key, result);
  return result;
}

}  // namespace kernel::arena
