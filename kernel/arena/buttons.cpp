#include "kernel/arena/buttons.h"

#include <algorithm>
#include <cmath>

#include "base/fault.h"
#include "kernel/arena/calc_handles.h"
#include "kernel/attributes/attributes.h"

namespace kernel::arena {

namespace key = kernel::attributes::key;

namespace {

std::string text_or_empty(const AttributeList& a, AttributeKey k) {
  return std::string(attribute_text(a, k).value_or(std::string_view{}));
}

constexpr std::size_t kRequestLimit = 16;

}  // namespace

GroupDescriptor group_descriptor_of(const Arena& arena, std::uint32_t slot) {
  const AttributeList& a = arena.attributes_of(slot);
  GroupDescriptor d;
  d.semantic_tag = text_or_empty(a, key::semanticTag);
  d.role = text_or_empty(a, key::accessibilityRole);
  d.alert_part = text_or_empty(a, key::alertPart);
  d.navigation_key = text_or_empty(a, key::navigationKey);
  d.toolbar_placement = text_or_empty(a, key::toolbarPlacement);
  d.popover = find_attribute(a, key::popover) != nullptr;
  d.list_rows = attribute_is_true(a, key::listRows);
  return d;
}

bool is_button_group_container(const Arena& arena, std::uint32_t slot) {
  const AttributeList& a = arena.attributes_of(slot);
  auto role = attribute_text(a, key::accessibilityRole);
  auto tag = attribute_text(a, key::semanticTag);
  return (role && (*role == "tablist" || *role == "alertdialog" || *role == "radiogroup")) ||
         (tag && *tag == "dialog");
}

void ButtonLayoutState::raise(EngineKey k, std::uint32_t level) {
  auto [it, fresh] = dirty_levels.try_emplace(k, level);
  if (!fresh) it->second = std::max(it->second, level);
}

std::uint32_t ButtonLayoutState::unpark_level(EngineKey k) {
  if (parked_members.empty()) return 1;
  auto [found, level] = unpark_member(*this, k);
  return found && level > 1 ? level : 1;
}

void add_keys_up_chain(ButtonLayoutState& s, std::optional<std::uint32_t> start,
                       const std::set<EngineKey>& keys, const Arena& arena) {
  if (keys.empty()) return;
  for (std::optional<std::uint32_t> c = start; c;) {
    auto it = s.group_index.find(*c);
    if (it != s.group_index.end()) {
      it->second.keys.insert(keys.begin(), keys.end());
      c = it->second.recorded_parent;
    } else {
      GroupIndexEntry e;
      e.slot = *c;
      e.recorded_parent = arena.parent_of(*c);
      e.descriptor = group_descriptor_of(arena, *c);
      e.keys = keys;
      s.group_index.emplace(*c, std::move(e));
      c = arena.parent_of(*c);
    }
  }
}

void remove_keys_up_chain(ButtonLayoutState& s, std::optional<std::uint32_t> start,
                          const std::set<EngineKey>& keys) {
  if (keys.empty()) return;
  for (std::optional<std::uint32_t> c = start; c;) {
    auto it = s.group_index.find(*c);
    if (it == s.group_index.end()) break;
    std::optional<std::uint32_t> next = it->second.recorded_parent;
    for (EngineKey k : keys) it->second.keys.erase(k);
    if (it->second.keys.empty()) s.group_index.erase(it);
    c = next;
  }
}

namespace {

void rehome_moved_nodes(ButtonLayoutState& s, const Arena& arena, std::uint32_t slot,
                        std::vector<EngineKey>& list) {
  std::vector<std::uint32_t> moved;  // bottom-up
  for (std::optional<std::uint32_t> m = slot; m; m = arena.parent_of(*m)) {
    auto it = s.group_index.find(*m);
    if (it != s.group_index.end() && it->second.recorded_parent != arena.parent_of(*m)) moved.push_back(*m);
  }
  for (std::uint32_t n : moved) {
    GroupIndexEntry& e = s.group_index.at(n);
    std::optional<std::uint32_t> old = e.recorded_parent;
    e.recorded_parent.reset();
    std::set<EngineKey> keys = e.keys;
    remove_keys_up_chain(s, old, keys);
  }
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
    auto entry = s.group_index.find(*it);
    if (entry == s.group_index.end()) continue;
    entry->second.recorded_parent = arena.parent_of(*it);
    std::set<EngineKey> keys = entry->second.keys;
    list.insert(list.end(), keys.begin(), keys.end());
    add_keys_up_chain(s, arena.parent_of(*it), keys, arena);
  }
}

}  // namespace

std::vector<EngineKey> collect_moved_keys(ButtonLayoutState& s, const Arena& arena, std::uint32_t slot) {
  std::vector<EngineKey> list;
  if (s.group_index.contains(slot)) rehome_moved_nodes(s, arena, slot, list);
  return list;
}

void register_button_key(ButtonLayoutState& s, const Arena& arena, std::uint32_t slot, EngineKey k) {
  if (s.record_index.contains(k)) return;
  s.record_index[k] = ButtonLayoutState::kNoRecord;
  std::vector<EngineKey> list;
  rehome_moved_nodes(s, arena, slot, list);
  add_keys_up_chain(s, slot, {k}, arena);
  for (EngineKey moved : list) s.raise(moved, s.unpark_level(moved));
  s.raise(k, 2);
}

void park_member(ButtonLayoutState& s, EngineKey scope, EngineKey k, std::uint32_t level) {
  auto it = s.scope_index.find(scope);
  if (it == s.scope_index.end()) {
    s.parked_scopes.push_back({scope, {}});
    it = s.scope_index.emplace(scope, static_cast<std::uint32_t>(s.parked_scopes.size() - 1)).first;
  }
  s.parked_scopes[it->second].members[k] = level;
  s.parked_members[k] = scope;
}

void remove_parked_scope(ButtonLayoutState& s, EngineKey scope) {
  auto it = s.scope_index.find(scope);
  if (it == s.scope_index.end()) return;
  std::uint32_t pos = it->second;
  s.scope_index.erase(it);
  ButtonLayoutState::ParkedScope removed = std::move(s.parked_scopes[pos]);
  if (pos + 1 != s.parked_scopes.size()) {
    s.parked_scopes[pos] = std::move(s.parked_scopes.back());
    auto moved = s.scope_index.find(s.parked_scopes[pos].scope_key);
    base::check(moved != s.scope_index.end(), "parked scope has an index");
    moved->second = pos;
  }
  s.parked_scopes.pop_back();
  for (const auto& [member, level] : removed.members) {
    s.parked_members.erase(member);
    s.raise(member, level);
  }
}

std::pair<bool, std::uint32_t> unpark_member(ButtonLayoutState& s, EngineKey k) {
  auto pm = s.parked_members.find(k);
  if (pm == s.parked_members.end()) return {false, static_cast<std::uint32_t>(k)};
  EngineKey scope = pm->second;
  s.parked_members.erase(pm);
  auto si = s.scope_index.find(scope);
  base::check(si != s.scope_index.end(), "no entry found for key");
  auto& members = s.parked_scopes[si->second].members;
  auto m = members.find(k);
  if (m == members.end()) {
    if (members.empty()) remove_parked_scope(s, scope);
    return {false, static_cast<std::uint32_t>(k)};
  }
  std::uint32_t level = m->second;
  members.erase(m);
  if (members.empty()) remove_parked_scope(s, scope);
  return {true, level};
}

void note_children_changed(ButtonLayoutState& s, const Arena& arena, std::uint32_t slot) {
  if (is_button_group_container(arena, slot))
    if (auto it = s.group_index.find(slot); it != s.group_index.end())
      for (EngineKey k : std::set<EngineKey>(it->second.keys)) s.raise(k, 1);
  for (std::uint32_t child : arena.children_of(slot)) {
    auto it = s.group_index.find(child);
    if (it == s.group_index.end() || it->second.recorded_parent == slot) continue;
    for (EngineKey k : collect_moved_keys(s, arena, child)) s.raise(k, s.unpark_level(k));
  }
}

std::expected<void, BadMeasurement> refresh_button_record(ButtonLayoutState& s, const Arena& arena,
                                                          ButtonMeasureHook& hook, EngineKey k,
                                                          std::uint32_t slot, std::size_t position,
                                                          std::shared_ptr<const void> inputs,
                                                          const std::function<void(EngineKey)>& mark_dirty) {
  BusyGuard busy(arena);
  bool create = position >= s.button_records.size();
  ButtonRequest first;
  bool was_overflowed = false, was_measured = false;
  std::vector<ButtonRequest> again;
  if (create) {
    base::check(inputs != nullptr, "new button has measure inputs");
    if (auto hint = s.measure_hints.find(slot); hint != s.measure_hints.end()) first = hint->second;
    if (first.kind == 2) first.kind = 0;
    ButtonRecord r;
    r.key = k;
    r.inputs = std::move(inputs);
    r.requests.reserve(kRequestLimit);
    r.request_kind = first.kind;
    r.request_value = first.value;
    r.mounted = 1;
    s.button_records.push_back(std::move(r));
    position = s.button_records.size() - 1;
    auto idx = s.record_index.find(k);
    base::check(idx != s.record_index.end(), "button record has an index");
    idx->second = static_cast<std::uint32_t>(position);
    s.new_record_keys.insert(k);
  } else {
    ButtonRecord& r = s.button_records[position];
    first = {r.request_kind, r.request_value};
    if (first.kind == 2) first.kind = 0;
    was_overflowed = r.overflowed;
    was_measured = r.measured;
    if (!was_overflowed && !was_measured)
      for (std::size_t i = 0; i < r.requests.size() && i < kRequestLimit; ++i) again.push_back(r.requests[i].first);
    r.requests.clear();
    r.overflowed = r.relayout = r.measured = 0;
    if (inputs) r.inputs = std::move(inputs);
  }
  ButtonRecord& r = s.button_records[position];
  std::vector<ButtonRequest> order;
  if (first.kind != -1) order.push_back(first);
  for (const ButtonRequest& q : again) {
    if (q.kind == -1) break;
    if (q.kind == 2) continue;
    order.push_back(q);
  }
  for (const ButtonRequest& q : order) {
    std::optional<ButtonAnswer> a = hook.measure(r, q);
    if (!a) continue;
    r.relayout |= a->flags;
    if (!std::isfinite(a->width) || !std::isfinite(a->height) || a->width < 0 || a->height < 0)
      return std::unexpected(BadMeasurement{arena.external_id_of(slot)});
    r.measured = 1;
    if (r.requests.size() == kRequestLimit) {
      r.overflowed = 1;
      r.requests.erase(r.requests.begin());
    }
    r.requests.emplace_back(q, *a);
  }
  s.relayout |= r.relayout;
  if (create || was_overflowed || was_measured) {
    if (r.relayout) s.raise(k, 0);
    mark_dirty(k);
  } else {
    if (r.relayout) s.raise(k, 0);
    if (r.measured) mark_dirty(k);
  }
  return {};
}

const std::shared_ptr<const LayoutStyle>& default_item_style() {
  static const std::shared_ptr<const LayoutStyle> style = std::make_shared<const LayoutStyle>();
  return style;
}

namespace {
float resolve_inset(CompactLength c, float basis) {
  if (c.is_length()) return c.value();
  if (c.is_percent()) return c.value() * basis;
  if (c.is_calc()) return resolve_calc_handle(c.handle(), basis);
  base::internal_fault(kUnexpectedInsetForm);
}
}  // namespace

ScratchPlacement measure_leaf_in_scratch_tree(const std::shared_ptr<const LayoutStyle>& style, morle::SpaceLimit width,
                                              morle::SpaceLimit height, ScratchEngineTree& tree) {
  EngineKey child = tree.insert(default_item_style());
  EngineKey root = tree.insert(style);
  tree.set_children(root, {child});
  tree.compute(root, width, height);
  float basis = width.kind == morle::SpaceLimit::Bounded ? width.value : 0;
  // Engine rectangle order: left, right, top, bottom.
  float pad_left = resolve_inset(style->padding[0], basis), pad_top = resolve_inset(style->padding[2], basis);
  float border_left = resolve_inset(style->border[0], basis), border_top = resolve_inset(style->border[2], basis);
  std::optional<ScratchLayout> placed = tree.layout_of(child);
  base::check(placed.has_value(), kScratchStaleKey);
  ScratchPlacement out;
  out.x = placed->x - pad_left - border_left;
  out.y = placed->y - pad_top - border_top;
  out.further[0] = placed->further[0];
  out.further[1] = placed->further[1];
  out.root = new_engine_node(style);
  return out;
}

}  // namespace kernel::arena
