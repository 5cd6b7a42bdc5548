#include "kernel/chrome/node/resolved.h"

#include "kernel/arena/controls.h"
#include "kernel/arena/sources.h"
#include "kernel/arena/style_copy.h"
#include "kernel/arena/text_runs.h"
#include "kernel/attributes/attributes.h"
#include "kernel/chrome/node/session_styles.h"
#include "kernel/style/text_style.h"

namespace kernel::chrome {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;
using arena::Arena;

namespace {

style::PropertySet minus(style::PropertySet a, const style::PropertySet& b) {
  for (int i = 0; i < 6; ++i) a.words[i] &= ~b.words[i];
  return a;
}
style::PropertySet both(style::PropertySet a, const style::PropertySet& b) {
  for (int i = 0; i < 6; ++i) a.words[i] &= b.words[i];
  return a;
}
bool any(const style::PropertySet& s) {
  for (auto w : s.words)
    if (w) return true;
  return false;
}

std::uint16_t weight_of(const style::StyleRecord& r) {
  const style::Field& f = style::read_field(r.style, prop::font_weight);
  if (const auto* u = std::get_if<std::uint32_t>(&f)) return static_cast<std::uint16_t>(*u);
  return 400;
}

}  // namespace

const style::PropertySet& inherited_set() {
  static const style::PropertySet set = [] {
    style::PropertySet s;
    for (unsigned p = 0; p < style::kPropertyCount; ++p)
      if (style::is_inherited_property(p)) s.set(static_cast<style::PropertyId>(p));
    return s;
  }();
  return set;
}

style::PropertySet own_property_set(const Arena& a, std::uint32_t slot, const style::PropertySet& requested) {
  style::PropertySet d = a.style_of(slot).declared;
  d.words[5] = 0;
  if (requested.has(prop::font_size) && d.has(prop::font_size) && arena::control_font_size_yields(a, slot))
    d.clear(prop::font_size);
  if (requested.has(prop::text_color) && d.has(prop::text_color) && arena::bar_text_colour_yields(a, slot))
    d.clear(prop::text_color);
  return d;
}

style::StyleRecord resolved_style(const Arena& a, std::uint32_t slot, const style::PropertySet& requested) {
  style::StyleRecord out = a.style_of(slot);
  style::PropertySet wanted = minus(both(requested, inherited_set()), own_property_set(a, slot, requested));
  if (!any(wanted)) return out;
  arena::for_each_property_source(a, slot, wanted,
                                  [&](const style::StyleRecord& r, const style::PropertySet& s,
                                      arena::SourceKind, std::uint32_t) { arena::copy_set_properties(out, r, s); });
  return out;
}

style::StyleRecord resolved_style_with_weight(const Arena& a, std::uint32_t slot, const style::PropertySet& requested) {
  style::StyleRecord out = resolved_style(a, slot, requested);
  if (!a.bold_text || !(requested.has(prop::font_weight) || out.declared.has(prop::font_weight))) return out;
  const style::StyleRecord& family_src = arena::style_source_for_property(a, slot, prop::font_family);
  const style::Field& ff = style::read_field(family_src.style, prop::font_family);
  std::uint16_t family = std::holds_alternative<std::uint32_t>(ff) ? static_cast<std::uint16_t>(std::get<std::uint32_t>(ff)) : 0;
  if (!arena::text_weight_from_default(a, family)) return out;
  std::uint16_t w = weight_of(out), mapped = arena::bold_text_weight(w);
  if (mapped != w) {
    style::write_field(out.style, prop::font_weight) = std::uint32_t{mapped};
    out.declared.set(prop::font_weight);
  }
  return out;
}

bool builtin_sources_declare(const Arena& a, std::uint32_t slot, style::PropertyId p) {
  if (a.style_of(slot).declared.has(p)) return false;
  arena::DefaultRecords d = arena::default_records_for(a, slot, arena::kDefaultAll);
  for (const style::StyleRecord* r : d.records)
    if (r && r->declared.has(p)) return true;
  return false;
}

InheritedValues resolve_inherited_values(const Arena& a, std::uint32_t slot) {
  // The weight as bold text shows it; every other value as resolved.
  style::StyleRecord full = resolved_style_with_weight(a, slot, inherited_set());
  InheritedValues out;
  for (unsigned p = 0; p < style::kPropertyCount; ++p) {
    auto id = static_cast<style::PropertyId>(p);
    if (inherited_set().has(id)) out.values.emplace_back(id, style::read_field(full.style, id));
  }
  return out;
}

style::PropertySet inherited_values_diff(const InheritedValues& before, const InheritedValues& after) {
  style::PropertySet d;
  for (std::size_t i = 0; i < before.values.size() && i < after.values.size(); ++i)
    if (!(before.values[i].second == after.values[i].second)) d.set(before.values[i].first);
  return d;
}

std::vector<ControlTextSnapshot> control_text_nodes(const Arena& a, std::uint32_t first, std::uint32_t end) {
  std::vector<ControlTextSnapshot> out;
  for (std::uint32_t s = first; s < end && s < a.slot_count(); ++s) {
    if (!a.is_live(s)) continue;
    bool carries = arena::is_native_text_input(a, s) ||
                   arena::node_control_kind_of(a, s) == arena::ControlKind::Button ||
                   arena::is_native_control(a, s);
    if (const arena::BarRecord* bar = arena::bar_record_of(a, s); bar && bar->text) carries = true;
    if (!carries) continue;
    ControlTextSnapshot snap;
    snap.values = resolve_inherited_values(a, s);
    snap.slot = s;
    if (auto row = control_font_row(a, s)) snap.font_name = row->name;
    out.push_back(std::move(snap));
  }
  return out;
}

}  // namespace kernel::chrome
