#include "kernel/arena/sources.h"

#include <vector>

#include "kernel/arena/controls.h"
#include "kernel/chrome/builtin_styles.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/text_style.h"

namespace kernel::arena {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;

namespace {

PropertySet set_of(std::initializer_list<PropertyId> ids) {
  PropertySet s;
  for (PropertyId id : ids) s.set(id);
  return s;
}
PropertySet operator&(const PropertySet& a, const PropertySet& b) {
  PropertySet r;
  for (int i = 0; i < 6; ++i) r.words[i] = a.words[i] & b.words[i];
  return r;
}
PropertySet minus(const PropertySet& a, const PropertySet& b) {
  PropertySet r;
  for (int i = 0; i < 6; ++i) r.words[i] = a.words[i] & ~b.words[i];
  return r;
}
bool any(const PropertySet& s) {
  for (std::uint64_t w : s.words)
    if (w) return true;
  return false;
}
bool meets(const PropertySet& a, const PropertySet& b) {
  return any(a & b);
}
PropertySet inherited_only(const PropertySet& s) {
  PropertySet r = s;
  for (unsigned id = 0; id < 6 * 64; ++id)
    if (r.has(static_cast<PropertyId>(id)) && !style::is_inherited_property(id))
      r.clear(static_cast<PropertyId>(id));
  return r;
}

bool popovers_present(const Arena& arena) {
  return arena.attribute_count(key::popover) != 0;
}

bool is_menu_popover(const Arena& arena, std::uint32_t slot) {
  const AttributeList& attrs = arena.attributes_of(slot);
  auto role = attribute_text(attrs, key::accessibilityRole);
  return attribute_text(attrs, key::popover).has_value() && role && *role == "menu";
}

style::FontSizeSource own_size(const Arena& arena, std::uint32_t slot) {
  std::uint8_t shorthand = attribute_is_true(arena.attributes_of(slot), key::fontShorthand) ? 1 : 0;
  return style::own_font_size_declaration(arena.style_of(slot), shorthand);
}

// The text-style record a node's font shorthand names (form 1).
const style::StyleRecord* shorthand_text_style(const Arena& arena, std::uint32_t slot) {
  style::FontSizeSource s = own_size(arena, slot);
  return s.kind == 1 ? style::text_style_record(s.style) : nullptr;
}

// A node whose font_size is a text style on its own (form 0).
const style::StyleRecord* own_text_style(const Arena& arena, std::uint32_t slot) {
  style::FontSizeSource s = own_size(arena, slot);
  return s.kind == 0 ? style::text_style_record(s.style) : nullptr;
}

std::uint32_t flags_for(const Arena& arena, PropertyId p, bool inherited) {
  const DefaultSourceSets& sets = default_source_sets();
  std::uint32_t flags = 0;
  if (sets.text_style.has(p)) flags |= kDefaultTextStyle;
  if (sets.control.has(p)) flags |= kDefaultControl;
  if (sets.bar.has(p) && arena.bar_text_record) flags |= kDefaultBar;
  bool menus = is_desktop_platform() && popovers_present(arena);
  if (menus && (!inherited || sets.menu.has(p))) flags |= kDefaultMenu;
  return flags;
}

const style::StyleRecord* first_default_supplying(const Arena& arena, std::uint32_t slot,
                                                  std::uint32_t flags, PropertyId p) {
  DefaultRecords d = default_records_for(arena, slot, flags);
  for (const style::StyleRecord* r : d.records)
    if (r && r->declared.has(p)) return r;
  return nullptr;
}

// The nearest node from `slot` upwards whose own text style supplies the
// property (font_weight and line_height only) without the node holding it.
std::optional<std::pair<std::uint32_t, const style::StyleRecord*>> text_style_fallback(
    const Arena& arena, std::uint32_t slot, PropertyId p) {
  if (p != prop::font_weight && p != prop::line_height) return std::nullopt;
  for (std::optional<std::uint32_t> m = slot; m; m = arena.parent_of(*m)) {
    const style::StyleRecord* t = own_text_style(arena, *m);
    if (t && t->declared.has(p) && !arena.style_of(*m).second.has(p)) return std::pair(*m, t);
  }
  return std::nullopt;
}

}  // namespace

const DefaultSourceSets& default_source_sets() {
  static const DefaultSourceSets sets = [] {
    using namespace style::prop;
    DefaultSourceSets s;
    s.menu = set_of({text_align, text_color});
    s.text_style = set_of({font_weight, line_height});
    s.control = set_of({font_size, font_weight, font_style, font_family, text_align, line_height,
                        letter_spacing, font_variant_numeric, text_color, white_space,
                        text_transform, text_shadow, text_indent, font_stretch,
                        font_variation_settings, font_optical_sizing, font_variant_ligatures});
    s.bar = set_of({font_size, font_weight, font_style, font_family, line_height, letter_spacing,
                    text_color, text_transform, color_scheme, font_stretch,
                    font_variation_settings, font_optical_sizing});
    return s;
  }();
  return sets;
}

bool is_desktop_platform() {
  return style::design_variant() == style::DesignVariant::Mac;
}

const style::StyleRecord& menu_inset_record() {
  return chrome::builtin_style(chrome::BuiltinStyle::MenuInset);
}

DefaultRecords default_records_for(const Arena& arena, std::uint32_t slot, std::uint32_t flags) {
  DefaultRecords d;
  if ((flags & 0xff) && is_desktop_platform() && popovers_present(arena) &&
      is_menu_popover(arena, slot))
    d.records[0] = &menu_inset_record();
  if (flags & 0xff00) d.records[1] = shorthand_text_style(arena, slot);
  if (flags & 0xff0000) d.records[2] = node_control_kind(arena, slot);
  if ((flags & 0xff000000) && arena.bar_text_record) {
    const BarRecord* bar = bar_record_of(arena, slot);
    if (bar && bar->text) d.records[3] = arena.bar_text_record.get();
  }
  return d;
}

bool bar_text_colour_yields(const Arena& arena, std::uint32_t slot) {
  if (!arena.bar_text_record) return false;
  const style::StyleRecord& own = arena.style_of(slot);
  if (!own.declared.has(prop::text_color) || own.second.has(prop::text_color)) return false;
  bool scheme = own.declared.has(prop::color_scheme) || own.second.has(prop::color_scheme) ||
                own.declared.has(prop::mode) || own.second.has(prop::mode);
  if (!scheme) return false;
  for (std::optional<std::uint32_t> m = slot; m; m = arena.parent_of(*m)) {
    if (arena.style_of(*m).second.has(prop::text_color)) return false;
    const BarRecord* bar = bar_record_of(arena, *m);
    if (bar && bar->text) return true;
  }
  return false;
}

bool control_font_size_yields(const Arena& arena, std::uint32_t slot) {
  const style::StyleRecord& own = arena.style_of(slot);
  if (own.second.has(prop::font_size)) return false;
  if (!own.second.has(prop::control_size) || !own.declared.has(prop::control_size)) return false;
  const style::StyleRecord* control = node_control_kind(arena, slot);
  return control && control->declared.has(prop::font_size);
}

PropertySet effective_declared_set(const Arena& arena, std::uint32_t slot) {
  PropertySet d = arena.style_of(slot).declared;
  if (d.has(prop::font_size) && control_font_size_yields(arena, slot)) d.clear(prop::font_size);
  if (d.has(prop::text_color) && bar_text_colour_yields(arena, slot)) d.clear(prop::text_color);
  return d;
}

const style::StyleRecord& style_source_for_property(const Arena& arena, std::uint32_t slot,
                                                    PropertyId p) {
  const style::StyleRecord& own = arena.style_of(slot);
  bool inherited = style::is_inherited_property(p);
  if (own.declared.has(p)) {
    if (!(p == prop::font_size && control_font_size_yields(arena, slot))) return own;
    inherited = true;
  } else if (p == prop::line_height) {
    return *line_height_source(arena, slot).record;
  }
  std::uint32_t flags = flags_for(arena, p, inherited);
  if (!inherited) {
    if (flags == 0 || own.second.has(p)) return own;
    const style::StyleRecord* d = first_default_supplying(arena, slot, flags, p);
    return d ? *d : own;
  }
  for (std::optional<std::uint32_t> m = slot; m; m = arena.parent_of(*m)) {
    const style::StyleRecord& r = arena.style_of(*m);
    if (r.declared.has(p)) {
      if (r.second.has(p)) return r;
      bool yields = (p == prop::text_color && bar_text_colour_yields(arena, *m)) ||
                    (p == prop::font_size && control_font_size_yields(arena, *m));
      if (!yields) return r;
    }
    if (flags != 0 && !r.second.has(p))
      if (const style::StyleRecord* d = first_default_supplying(arena, *m, flags, p)) return *d;
  }
  if (auto fallback = text_style_fallback(arena, slot, p)) return *fallback->second;
  if (arena.root_defaults && arena.root_defaults->declared.has(p)) return *arena.root_defaults;
  return own;
}

InheritanceSource inheritance_source_node(const Arena& arena, std::uint32_t slot, PropertyId p) {
  if (p == prop::line_height) {
    if (arena.style_of(slot).declared.has(p)) return {false, slot};
    PropertySource s = line_height_source(arena, slot);
    switch (s.kind) {
      case SourceKind::TextStyle:
      case SourceKind::Body:
        return {true, s.slot};
      case SourceKind::Default:
        return {s.record == shorthand_text_style(arena, s.slot), s.slot};
      default:
        return {false, s.slot};
    }
  }
  bool inherited = style::is_inherited_property(p);
  for (std::optional<std::uint32_t> m = slot; m; m = arena.parent_of(*m)) {
    const style::StyleRecord& r = arena.style_of(*m);
    if (r.declared.has(p)) {
      if (r.second.has(p)) return {false, *m};
      bool yields = (p == prop::text_color && bar_text_colour_yields(arena, *m)) ||
                    (p == prop::font_size && control_font_size_yields(arena, *m));
      if (!yields) return {false, *m};
    }
    if (!r.second.has(p)) {
      const style::StyleRecord* t = shorthand_text_style(arena, *m);
      if (t && t->declared.has(p)) return {true, *m};
      if (first_default_supplying(arena, *m, kDefaultAll, p)) return {false, *m};
    }
    if (!inherited) return {false, *m};
  }
  if (auto fallback = text_style_fallback(arena, slot, p)) return {true, fallback->first};
  return {false, 0};
}

void for_each_property_source(const Arena& arena, std::uint32_t slot, PropertySet wanted,
                              const SourceVisitor& visit) {
  const DefaultSourceSets& sets = default_source_sets();
  PropertySet w = minus(inherited_only(wanted), effective_declared_set(arena, slot));
  struct Candidate {
    const style::StyleRecord* record;
    std::uint32_t slot;
    PropertySet supplies;
  };
  std::vector<Candidate> candidates;
  PropertySet kept;
  for (std::optional<std::uint32_t> m = slot; m && any(w); m = arena.parent_of(*m)) {
    const style::StyleRecord& r = arena.style_of(*m);
    if (meets(w, sets.text_style) && !r.declarations.empty() && candidates.size() < 2) {
      if (const style::StyleRecord* t = own_text_style(arena, *m)) {
        PropertySet s = minus(minus(t->declared, r.second), kept);
        if (any(s)) {
          candidates.push_back({t, *m, s});
          for (int i = 0; i < 6; ++i) kept.words[i] |= s.words[i];
        }
      }
    }
    PropertySet e = effective_declared_set(arena, *m) & w;
    if (any(e)) {
      visit(r, e, SourceKind::Own, *m);
      w = minus(w, e);
      if (!any(w)) return;
    }
    std::uint32_t flags = 0;
    if (is_desktop_platform() && popovers_present(arena) && meets(w, sets.menu))
      flags |= kDefaultMenu;
    if (!r.declarations.empty() && meets(w, sets.text_style)) flags |= kDefaultTextStyle;
    if (meets(w, sets.control)) flags |= kDefaultControl;
    if (arena.bar_text_record && meets(w, sets.bar)) flags |= kDefaultBar;
    if (flags) {
      DefaultRecords d = default_records_for(arena, *m, flags);
      for (const style::StyleRecord* rec : d.records) {
        if (!rec) continue;
        PropertySet s = minus(rec->declared & w, r.second);
        if (any(s)) {
          visit(*rec, s, SourceKind::Default, *m);
          w = minus(w, s);
        }
      }
    }
  }
  for (const Candidate& c : candidates) {
    PropertySet s = c.supplies & w;
    if (any(s)) {
      visit(*c.record, s, SourceKind::TextStyle, c.slot);
      w = minus(w, s);
    }
  }
  if (arena.root_defaults) {
    PropertySet s = arena.root_defaults->declared & w;
    if (any(s)) visit(*arena.root_defaults, s, SourceKind::Root, 0);
  }
}

PropertySource line_height_source(const Arena& arena, std::uint32_t slot) {
  PropertySource result{&arena.style_of(slot), SourceKind::Root, slot};
  PropertySet wanted;
  wanted.set(prop::line_height);
  for_each_property_source(arena, slot, wanted,
                           [&](const style::StyleRecord& r, const PropertySet&, SourceKind kind,
                               std::uint32_t from) { result = {&r, kind, from}; });
  return result;
}

}  // namespace kernel::arena
