#include "kernel/arena/queries.h"

#include <algorithm>
#include <cmath>

#include "kernel/arena/context.h"
#include "kernel/arena/controls.h"
#include "kernel/arena/sources.h"
#include "kernel/attributes/attributes.h"
#include "kernel/chrome/schema.h"

namespace kernel::arena {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;

namespace {

constexpr std::uint8_t kVisible = 0, kHidden = 1, kScroll = 2, kAuto = 3, kClip = 4;
constexpr std::uint8_t kAbsolute = 1, kSticky = 3, kFixed = 4;

bool text_is(const Arena& a, std::uint32_t slot, AttributeKey k, std::string_view want) {
  auto t = attribute_text(a.attributes_of(slot), k);
  return t && *t == want;
}
bool has_text(const Arena& a, std::uint32_t slot, AttributeKey k) {
  return attribute_text(a.attributes_of(slot), k).has_value();
}
template <typename... T>
bool tag_in(const Arena& a, std::uint32_t slot, T... want) {
  auto t = attribute_text(a.attributes_of(slot), key::semanticTag);
  return t && ((*t == want) || ...);
}
bool scrolls(std::uint8_t v) {
  return v == kHidden || v == kScroll || v == kAuto;
}
std::uint8_t raw_overflow_y(const Arena& a, std::uint32_t slot) {
  const style::StyleRecord& r = a.style_of(slot);
  if (!r.declared.has(prop::overflow_y) && is_scrolling_kind(a.kind_of(slot))) return kAuto;
  return computed_keyword(r, prop::overflow_y);
}
bool list_is(const style::Field& f) {
  if (const auto* t = std::get_if<style::TransformList>(&f)) return !t->items.empty();
  if (const auto* e = std::get_if<style::ExternalValue>(&f)) return e->value != nullptr;
  return false;
}

}  // namespace

std::pair<std::uint8_t, std::uint8_t> used_overflow(const Arena& arena, std::uint32_t slot) {
  std::uint8_t y = raw_overflow_y(arena, slot);
  std::uint8_t x = computed_keyword(arena.style_of(slot), prop::overflow_x);
  auto used = [](std::uint8_t v, std::uint8_t other) -> std::uint8_t {
    if (v == kVisible) return scrolls(other) ? kAuto : kVisible;
    if (v == kClip) return scrolls(other) ? kHidden : kClip;
    return v;
  };
  return {used(x, y), used(y, x)};
}

std::uint8_t used_position(const style::StyleRecord& supplier, const AttributeList& attributes) {
  std::uint8_t p = computed_keyword(supplier, prop::position_type);
  const AttributeValue* popover = find_attribute(attributes, key::popover);
  if (popover && popover->is_text()) {
    if (supplier.second.has(prop::position_type) && p == kSticky) return kSticky;
    return kAbsolute;
  }
  return p;
}

std::uint8_t node_used_position(const Arena& arena, std::uint32_t slot) {
  return used_position(style_source_for_property(arena, slot, prop::position_type),
                       arena.attributes_of(slot));
}

bool is_top_layer_candidate(const Arena& arena, std::uint32_t slot) {
  return arena.bar_nodes.contains(slot) || (arena.node_flags_of(slot) & kFlagTopLayerCandidate) ||
         static_cast<std::uint8_t>(arena.kind_of(slot)) >= 13 || tag_in(arena, slot, "dialog") ||
         has_text(arena, slot, key::popover);
}

bool establishes_fixed_containing_block(const Arena& arena, std::uint32_t slot) {
  auto eff = effective_style_for(arena, slot);
  const style::StyleRecord& r = *eff;
  if (r.declared.has(prop::translate) || r.declared.has(prop::scale) || r.declared.has(prop::rotate))
    return true;
  if (r.declared.has(prop::transform) && list_is(style::read_field(r.style, prop::transform)))
    return true;
  if (r.declared.has(prop::perspective)) {
    const style::Field& f = style::read_field(r.style, prop::perspective);
    if (const auto* v = std::get_if<float>(&f); v && *v > 0) return true;
  }
  if (r.declared.has(prop::filter) && list_is(style::read_field(r.style, prop::filter))) return true;
  if (r.declared.has(prop::backdrop_filter) && list_is(style::read_field(r.style, prop::backdrop_filter)))
    return true;
  return has_text(arena, slot, key::backgroundMaterial);
}

std::optional<Rect> scrolled_content_rect(const Arena& arena, std::uint32_t slot) {
  if (!arena.scroll_containers.contains(slot)) return std::nullopt;
  ScrollFacts facts;
  if (auto it = arena.scroll_facts.find(slot); it != arena.scroll_facts.end()) {
    if (it->second.state == 2) return std::nullopt;
    facts = it->second;
  }
  Rect r = arena.rect_of(slot);
  float gutter = 0;
  if (facts.scrollbar[0] > 0 &&
      computed_keyword(style_source_for_property(arena, slot, prop::direction), prop::direction) != 0)
    gutter = facts.scrollbar[0];
  auto floor0 = [](float v) { return std::isnan(v) ? 0.0f : std::max(v, 0.0f); };
  return Rect{r.x + facts.start_insets[0] + gutter, r.y + facts.start_insets[1],
              floor0(r.width - facts.start_insets[0] - facts.end_insets[0] - facts.scrollbar[0]),
              floor0(r.height - facts.start_insets[1] - facts.end_insets[1] - facts.scrollbar[1])};
}

bool is_header_or_footer_tag(const Arena& arena, std::uint32_t slot) {
  return tag_in(arena, slot, "header", "footer");
}
bool is_list_tag(const Arena& arena, std::uint32_t slot) {
  return tag_in(arena, slot, "ul", "ol");
}
bool is_dialog_tag(const Arena& arena, std::uint32_t slot) {
  return !arena.scroll_containers.contains(slot) && !arena.bar_nodes.contains(slot) &&
         tag_in(arena, slot, "dialog");
}
bool has_default_block_margins(NodeKind kind, std::string_view tag) {
  if (kind == NodeKind::Text) return tag == "p";
  if (kind == NodeKind::View)
    return tag == "blockquote" || tag == "ul" || tag == "ol" || tag == "dl" || tag == "dd";
  return false;
}
bool is_plain_pressable(const Arena& arena, std::uint32_t slot) {
  return arena.kind_of(slot) == NodeKind::Pressable && !has_text(arena, slot, key::href) &&
         !has_text(arena, slot, key::panelHref);
}
bool is_column_header_cell(const Arena& arena, std::uint32_t slot) {
  if (!tag_in(arena, slot, "th") || text_is(arena, slot, key::scope, "row")) return false;
  auto parent = arena.parent_of(slot);
  auto grand = parent ? arena.parent_of(*parent) : std::nullopt;
  return grand && tag_in(arena, *grand, "thead");
}
bool is_menu_popover(const Arena& arena, std::uint32_t slot) {
  return has_text(arena, slot, key::popover) && text_is(arena, slot, key::accessibilityRole, "menu");
}
bool is_plain_menu_node(const Arena& arena, std::uint32_t slot) {
  return !has_text(arena, slot, key::popover) &&
         !attribute_is_true(arena.attributes_of(slot), key::contextPreview);
}
bool is_menu_group(const Arena& arena, std::uint32_t slot) {
  return text_is(arena, slot, key::accessibilityRole, "group") && is_plain_menu_node(arena, slot) &&
         arena.kind_of(slot) != NodeKind::Pressable &&
         node_control_kind_of(arena, slot) != ControlKind::Button;
}
float web_view_zoom(const Arena& arena, std::uint32_t slot) {
  if (arena.kind_of(slot) != NodeKind::WebView) return 1;
  const style::Field& f = style::read_field(arena.style_of(slot).style, prop::zoom);
  const auto* z = std::get_if<float>(&f);
  return z && std::isfinite(*z) && *z > 0 ? *z : 1.0f;
}
bool overflow_scrolls(const Arena& arena, std::uint32_t slot) {
  std::uint8_t y = raw_overflow_y(arena, slot);
  if (y != kVisible) return y == kScroll || y == kAuto;
  return scrolls(computed_keyword(arena.style_of(slot), prop::overflow_x));
}
bool has_default_swipe_margin(const Arena& arena, std::uint32_t slot) {
  const style::StyleRecord& r = arena.style_of(slot);
  if (!has_text(arena, slot, key::swipeContent) || r.declared.has(prop::padding_left) ||
      r.second.has(prop::margin_left))
    return false;
  const style::Field& f = style::read_field(r.style, prop::margin_left);
  const auto* m = std::get_if<style::StyleLength>(&f);
  return m && m->tag == style::LengthTag::Px &&
         m->value == chrome_length_for_variable("-loram-grouped-swipe-margin");
}
bool in_header_or_toolbar(const Arena& arena, std::uint32_t slot) {
  for (auto a = arena.parent_of(slot); a; a = arena.parent_of(*a)) {
    if (tag_in(arena, *a, "header")) return true;
    auto placement = attribute_text(arena.attributes_of(*a), key::toolbarPlacement);
    if (placement && (*placement == "navigation" || *placement == "bottom" || *placement == "window"))
      return true;
    if (tag_in(arena, *a, "dialog", "popover")) return false;
    if (find_attribute(arena.attributes_of(*a), key::popover)) return false;
    if (text_is(arena, *a, key::accessibilityRole, "menu")) return false;
  }
  return false;
}

std::uint8_t table_part_kind(const Arena& arena, std::uint32_t slot) {
  if (arena.kind_of(slot) != NodeKind::View) return 255;
  auto t = attribute_text(arena.attributes_of(slot), key::semanticTag);
  if (!t) return 255;
  if (*t == "table") return 0;
  if (*t == "caption") return 1;
  if (*t == "thead" || *t == "tbody" || *t == "tfoot") return 2;
  if (*t == "tr") return 3;
  if (*t == "th" || *t == "td") return 4;
  return 255;
}
std::uint8_t table_display_kind(const Arena& arena, std::uint32_t slot) {
  std::uint8_t d = computed_keyword(arena.style_of(slot), prop::display);
  return (d == 1 || d == 2) ? 2 : 1;
}
std::uint8_t table_layout_kind(const Arena& arena, std::uint32_t slot) {
  std::uint8_t k = table_part_kind(arena, slot);
  const style::StyleRecord& r = arena.style_of(slot);
  if (k == 0) return r.declared.has(prop::display) ? table_display_kind(arena, slot) : 0;
  if (k != 2 && k != 3) return 255;
  auto parent = arena.parent_of(slot);
  if (!parent) return 255;
  std::uint8_t pk = table_layout_kind(arena, *parent);
  if (pk == 1)
    return r.declared.has(prop::display) && computed_keyword(r, prop::display) != 3
               ? table_display_kind(arena, slot)
               : 255;
  if (pk == 2) return table_display_kind(arena, slot);
  return 255;
}
std::pair<bool, std::uint32_t> table_part_in_context(const Arena& arena, std::uint32_t slot) {
  auto parent = arena.parent_of(slot);
  if (table_layout_kind(arena, slot) != 255 || !parent) return {false, 0};
  std::uint32_t p = *parent;
  std::uint8_t b = table_part_kind(arena, slot), c = table_part_kind(arena, p);
  if (b == 255) return {false, p};
  switch (c) {
    case 3:
      if (b != 4) return {false, p};
      return table_layout_kind(arena, p) == 1 ? std::pair(true, p) : table_part_in_context(arena, p);
    case 2: {
      if (b != 3) return {false, p};
      std::uint8_t pl = table_layout_kind(arena, p);
      if (pl == 1) return {true, p};
      auto g = arena.parent_of(p);
      if (pl != 2 && g) return {table_part_kind(arena, *g) == 0, *g};
      return {false, p};
    }
    case 0:
      if (b == 1 || b == 2 || b == 3) return {table_layout_kind(arena, p) != 2, p};
      return {false, p};
    default:
      return {false, p};
  }
}

std::uint8_t menu_item_kind(const Arena& arena, std::uint32_t slot) {
  if (!is_plain_menu_node(arena, slot)) return 255;
  if (node_control_kind_of(arena, slot) == ControlKind::Button && !has_text(arena, slot, key::buttonStyle))
    return 0;
  return tag_in(arena, slot, "hr") ? 1 : 255;
}
std::uint8_t menu_entry_kind(const Arena& arena, std::uint32_t slot) {
  if (!is_desktop_platform() || arena.attribute_count(key::popover) == 0) return 255;
  auto p = arena.parent_of(slot);
  if (!p) return 255;
  if (is_menu_popover(arena, *p)) {
    std::uint8_t m = menu_item_kind(arena, slot);
    if (m != 255) return m;
    return is_menu_group(arena, slot) ? 2 : 255;
  }
  auto g = arena.parent_of(*p);
  if (is_menu_group(arena, *p) && g && is_menu_popover(arena, *g)) return menu_item_kind(arena, slot);
  return 255;
}

std::pair<bool, std::uint32_t> list_rows_parent(const Arena& arena, std::uint32_t slot) {
  auto p = arena.parent_of(slot);
  if (!p) return {false, 0};
  if (arena.kind_of(*p) == NodeKind::List && attribute_is_true(arena.attributes_of(*p), key::listRows))
    return {true, *p};
  auto g = arena.parent_of(*p);
  if (has_text(arena, *p, key::listItemKey) && g && arena.kind_of(*g) == NodeKind::List)
    return {attribute_is_true(arena.attributes_of(*g), key::listRows), *g};
  return {false, 0};
}
std::pair<bool, std::uint32_t> is_list_row(const Arena& arena, std::uint32_t slot) {
  NodeKind k = arena.kind_of(slot);
  if (k == NodeKind::TextInput) return {false, 0};
  if (k == NodeKind::Control && node_control_kind_of(arena, slot) != ControlKind::Button)
    return {false, 0};
  if (!has_text(arena, slot, key::listItemKey) && !has_text(arena, slot, key::swipeContent)) {
    auto r = list_rows_parent(arena, slot);
    if (r.first) return r;
  }
  auto p = arena.parent_of(slot);
  if (p && has_text(arena, *p, key::swipeContent) && !has_text(arena, *p, key::swipeLeading)) {
    auto first = arena.children_of(*p).begin();
    if (first != arena.children_of(*p).end() && *first == slot) return list_rows_parent(arena, *p);
  }
  return {false, 0};
}

float chrome_length_for_variable(std::string_view name) {
  auto row = chrome::find_schema_row(name);
  if (!row) return 0;
  chrome::SchemaValue v = chrome::schema_cell(*row, chrome::current_schema_column());
  return v.kind == chrome::SchemaValue::Number ? static_cast<float>(v.number) : 0.0f;
}

}  // namespace kernel::arena
