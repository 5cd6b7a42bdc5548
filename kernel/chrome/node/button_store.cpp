#include "kernel/chrome/node/button_store.h"

#include <algorithm>

#include "base/fault.h"
#include "kernel/arena/controls.h"
#include "kernel/arena/queries.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/schema.gen.h"

namespace kernel::chrome {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;
using arena::Arena;

namespace {

std::uint8_t pick(std::optional<std::string_view> t, std::initializer_list<std::string_view> names) {
  if (!t) return 0;
  std::uint8_t i = 1;
  for (std::string_view n : names) {
    if (*t == n) return i;
    ++i;
  }
  return 0;
}

bool is_button(const Arena& a, std::uint32_t slot) {
  return a.kind_of(slot) == arena::NodeKind::Control &&
         arena::input_control_kind(arena::NodeKind::Control, a.attributes_of(slot)) == arena::ControlKind::Button;
}

// Shrinks a container whose capacity is above twice the larger of its size
// and 16.
template <class C>
void shrink_when_sparse(C& c) {
  if (c.bucket_count() > 2 * std::max<std::size_t>(c.size(), 16)) c.rehash(0);
}

}  // namespace

ButtonScope button_scope_of(const Arena& a, std::uint32_t slot) {
  const arena::AttributeList& at = a.attributes_of(slot);
  ButtonScope s;
  s.element_kind = pick(arena::attribute_text(at, key::semanticTag), {"header", "popover", "dialog", "nav"});
  s.role = pick(arena::attribute_text(at, key::accessibilityRole), {"menu", "tablist", "radiogroup", "alertdialog"});
  s.part = pick(arena::attribute_text(at, key::alertPart), {"message", "actions"});
  s.bar_placement = pick(arena::attribute_text(at, key::toolbarPlacement), {"navigation", "bottom", "window"}) != 0;
  s.has_popover = arena::find_attribute(at, key::popover) != nullptr;
  s.list_rows = arena::attribute_is_true(at, key::listRows);
  s.has_navigation_key = arena::find_attribute(at, key::navigationKey) != nullptr;
  s.in_bar_set = a.bar_nodes.contains(slot);
  const style::StyleRecord& r = a.style_of(slot);
  s.declared_appearance = r.declared.has(prop::appearance);
  if (const arena::RegionRegistration* reg = a.registration_of(slot)) {
    s.owner_entry = true;
    s.owner_value = reg->kind;
  }
  s.appearance = arena::computed_keyword(r, prop::appearance);
  s.display = arena::computed_keyword(r, prop::display);
  s.flex_direction = arena::computed_keyword(r, prop::flex_direction);
  return s;
}

bool is_button_scope(const Arena& a, std::uint32_t slot) {
  ButtonScope s = button_scope_of(a, slot);
  return s.role == 2 || s.role == 4 || s.role == 3 || s.element_kind == 3;
}

void join_button_scope(ButtonStore& store, const Arena& a, std::uint32_t slot, EngineKey k) {
  for (auto p = a.parent_of(slot); p; p = a.parent_of(*p)) {
    if (!is_button_scope(a, *p)) continue;
    auto [it, fresh] = store.scopes.try_emplace(*p);
    if (fresh) it->second.scope = button_scope_of(a, *p);
    it->second.members.insert(k);
    return;
  }
}

void mark_button_for_layout(ButtonStore& store, EngineKey k, std::uint32_t level) { store.layout.raise(k, level); }

void mark_enclosing_buttons(ButtonStore& store, const Arena& a, std::uint32_t slot) {
  for (std::optional<std::uint32_t> c = slot; c; c = a.parent_of(*c)) {
    if (const auto& key = a.engine_key_of(*c); key && is_button(a, *c)) {
      EngineKey k = engine_key_word(*key);
      if (store.layout.record_index.contains(k)) mark_button_for_layout(store, k, 1);
    }
    if (auto it = store.scopes.find(*c); it != store.scopes.end() && is_button_scope(a, *c))
      for (EngineKey m : it->second.members) mark_button_for_layout(store, m, 1);
  }
}

void refresh_button_scope(ButtonStore& store, const Arena& a, std::uint32_t slot) {
  if (auto it = store.scopes.find(slot); it != store.scopes.end()) {
    ButtonScope now = button_scope_of(a, slot);
    if (!(now == it->second.scope)) {
      it->second.scope = now;
      std::optional<EngineKey> own;
      if (const auto& key = a.engine_key_of(slot)) own = engine_key_word(*key);
      for (EngineKey m : it->second.members)
        if (m != own) mark_button_for_layout(store, m, 1);
    }
  }
  mark_enclosing_buttons(store, a, slot);
  if (auto p = a.parent_of(slot)) {
    ButtonScope ps = button_scope_of(a, *p);
    if (ps.role == 4 || ps.element_kind == 3)
      if (auto it = store.scopes.find(*p); it != store.scopes.end())
        for (EngineKey m : it->second.members) mark_button_for_layout(store, m, 1);
  }
}

bool remove_button(ButtonTree& tree, EngineKey k) {
  if (!tree.store) return false;
  ButtonStore& s = *tree.store;
  arena::ButtonLayoutState& l = s.layout;
  if (std::optional<std::uint32_t> slot = tree.slot_of_button_key(k)) {
    (void)slot;
    s.pending_measure.erase(k);
    std::optional<std::uint32_t> index;
    if (auto it = l.record_index.find(k); it != l.record_index.end()) {
      if (it->second != arena::ButtonLayoutState::kNoRecord) index = it->second;
      l.record_index.erase(it);
    }
    // Leave every scope entry that lists the button.
    for (auto& [scope_slot, entry] : s.scopes) entry.members.erase(k);
    std::erase_if(s.scopes, [](const auto& e) { return e.second.members.empty(); });
    if (l.parked_members.contains(k)) (void)arena::unpark_member(l, k);
    if (tree.tracks_placements()) tree.forget_placement(k);
    l.dirty_levels.erase(k);
    s.pending_report.erase(k);
    if (index) {
      std::uint32_t i = *index;
      base::check(i < l.button_records.size(), "button record index past the records");
      if (i + 1 != l.button_records.size()) {
        l.button_records[i] = std::move(l.button_records.back());
        auto moved = l.record_index.find(l.button_records[i].key);
        base::check(moved != l.record_index.end(), kButtonRecordIndex);
        moved->second = i;
      }
      l.button_records.pop_back();
      shrink_when_sparse(l.record_index);
      if (l.button_records.capacity() > 2 * std::max<std::size_t>(l.button_records.size(), 16))
        l.button_records.shrink_to_fit();
      if (l.record_index.empty()) {
        // No button left: drop the records and reset the tables.
        bool hidden = s.tracks_hidden;
        std::vector<std::uint32_t> removed = std::move(s.removed_nodes);
        s = ButtonStore{};
        s.tracks_hidden = hidden;
        s.removed_nodes = std::move(removed);
      }
    }
  }
  s.waiting.erase(k);
  if (s.tracks_hidden) tree.forget_hidden_button(k);
  if (!s.has_buttons() && s.removed_nodes.empty()) {
    tree.store.reset();
    return false;
  }
  return true;
}

void update_button_store(ButtonTree& tree, const Arena& a, std::uint32_t slot, EngineKey k,
                         const std::function<void(ButtonStore&, std::uint32_t, EngineKey)>& refresh) {
  if (is_button(a, slot)) {
    refresh(tree.button_store(), slot, k);
    return;
  }
  if (tree.store && tree.store->layout.record_index.contains(k)) {
    tree.store->removed_nodes.push_back(slot);
    (void)remove_button(tree, k);
    tree.mark_dirty(k);
  }
}

}  // namespace kernel::chrome
