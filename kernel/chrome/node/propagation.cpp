#include "kernel/chrome/node/propagation.h"

#include <algorithm>
#include <utility>

#include "kernel/arena/sources.h"
#include "kernel/attributes/attributes.h"
#include "kernel/chrome/node/change_marking.h"
#include "kernel/chrome/node/resolved.h"
#include "kernel/chrome/node/session_styles.h"
#include "kernel/style/schema.gen.h"

namespace kernel::chrome {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;
using arena::Arena;
using style::PropertySet;

namespace {

PropertySet intersect(const PropertySet& a, const PropertySet& b) {
  PropertySet r;
  for (std::size_t i = 0; i < std::size(r.words); ++i) r.words[i] = a.words[i] & b.words[i];
  return r;
}
bool empty(const PropertySet& s) {
  return std::all_of(std::begin(s.words), std::end(s.words), [](std::uint64_t w) { return w == 0; });
}

bool declares_em_font_size(const style::StyleRecord& r) {
  for (const style::Declaration& d : r.declarations)
    if (d.property == prop::font_size)
      return d.value.tag == style::DeclaredValue::Relative && d.value.relative.kind == style::RelativeLength::Em;
  return false;
}

}  // namespace

void measure_again(Arena& a, std::uint32_t slot, float key) {
  if (!a.host_callbacks || !a.host_measure_entries.contains(slot)) return;
  // A copy: the callbacks may replace the arena's while they run.
  std::shared_ptr<arena::HostCallbacks> callbacks = a.host_callbacks;
  arena::BusyGuard busy(a);
  callbacks->update(key, callbacks->measure(a, slot, key));
}

void propagate_inherited_change(Arena& a, RestyleHost& host, std::uint32_t slot, const PropertySet& change,
                                ChangedNodes& changed, RestyleOutput& out) {
  PropertySet inherited = intersect(change, inherited_set());
  if (empty(inherited)) return;
  std::vector<std::pair<std::uint32_t, PropertySet>> stack;
  for (std::uint32_t c : a.children_of(slot)) stack.emplace_back(c, inherited);
  while (!stack.empty()) {
    auto [child, set] = std::move(stack.back());
    stack.pop_back();
    PropertySet supplied;
    arena::DefaultRecords sources = arena::default_records_for(a, child, arena::kDefaultAll);
    for (const style::StyleRecord* r : sources.records)
      if (r)
        for (std::size_t i = 0; i < std::size(supplied.words); ++i) supplied.words[i] |= r->declared.words[i];
    const style::StyleRecord& own = a.style_of(child);
    if (set.has(prop::font_size) && declares_em_font_size(own) && a.relative_value_nodes.contains(child) &&
        a.relative_dirty_members.insert(child).second)
      a.relative_dirty.push_back(child);
    PropertySet pass;
    bool any = false;
    for (std::size_t i = 0; i < std::size(pass.words); ++i) {
      std::uint64_t blocked = supplied.words[i] & ~own.second.words[i];
      pass.words[i] = set.words[i] & ~own.declared.words[i] & ~blocked;
      any |= pass.words[i] != 0;
    }
    if (!any) continue;
    host.restyle_node_properties(a, child, pass, out);
    changed.push_back(a.handle_at(child));
    for (std::uint32_t g : a.children_of(child)) stack.emplace_back(g, pass);
  }
}

void restyle_control_text(Arena& a, RestyleHost& host, std::uint32_t slot, ChangedNodes& changed,
                          RestyleOutput& out) {
  if (a.layout_report_nodes.contains(slot) && !a.layout_report_pending.contains(slot))
    a.layout_report_pending.insert(slot);
  a.set_change_flags(slot, note_changed_slot(a, slot) | arena::kChangeRestyled);
  std::uint32_t flags = a.node_flags_of(slot);
  if (a.flow_link_stale(slot)) flags &= ~arena::kFlagFlowRootCurrent;
  a.set_node_flags(slot, flags | arena::kFlagRestyled);
  float marked = host.mark_engine_node_dirty(a, slot);
  measure_again(a, slot, marked);
  changed.push_back(a.handle_at(slot));
  propagate_inherited_change(a, host, slot, control_text_properties(), changed, out);
}

void refresh_control_font(Arena& a, RestyleHost& host, std::uint32_t slot, ChangedNodes& changed) {
  {
    RestyleOutput fresh;
    restyle_control_text(a, host, slot, changed, fresh);
    if (symbol_image_name(a, slot)) mark_symbol_image(a, slot, fresh);
  }
  std::uint32_t id = a.external_id_of(slot);
  if (std::find(a.changed_external_ids.begin(), a.changed_external_ids.end(), id) == a.changed_external_ids.end())
    a.changed_external_ids.push_back(id);
}

std::optional<std::string_view> symbol_image_name(const Arena& a, std::uint32_t slot) {
  if (a.kind_of(slot) != arena::NodeKind::Image) return std::nullopt;
  auto src = arena::attribute_text(a.attributes_of(slot), key::imageSource);
  if (!src || !src->starts_with("symbol:")) return std::nullopt;
  return src->substr(7);
}

void mark_symbol_image(Arena& a, std::uint32_t slot, RestyleOutput& out) {
  a.symbol_images_rendered.erase(slot);
  a.symbol_images_to_render.insert(slot);
  out.symbol_images = true;
}

}  // namespace kernel::chrome
