#include "kernel/chrome/node/session_nodes.h"

#include <algorithm>

#include "kernel/computed/session_dependence.h"
#include "kernel/style/schema.gen.h"

namespace kernel::chrome {

namespace prop = kernel::style::prop;
using arena::Arena;

namespace {

bool automatic_inset_area(const style::StyleRecord& r) {
  for (style::PropertyId p : {prop::safe_area_padding_top, prop::safe_area_padding_right,
                              prop::safe_area_padding_bottom, prop::safe_area_padding_left}) {
    const auto* l = std::get_if<style::StyleLength>(&style::read_field(r.style, p));
    if (l && l->tag == style::LengthTag::Auto) return true;
  }
  return false;
}

std::uint32_t clamp_end(const Arena& a, std::uint32_t end) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(end, a.slot_count()));
}

bool differs(const Arena& a, std::uint32_t slot, const style::DeclarationList& list,
             const computed::SessionPair& sessions) {
  for (const style::Declaration& d : list)
    if (computed::value_differs_between_sessions(a, slot, d, sessions)) return true;
  return false;
}

// A node's resolved custom properties that read the session.
bool custom_properties_use_session(const Arena& a, std::uint32_t slot) {
  if (!a.resolved_custom_nodes.contains(slot)) return false;
  auto it = a.resolved_custom_properties.find(slot);
  if (it == a.resolved_custom_properties.end()) return false;
  for (const arena::ResolvedCustomProperty& p : it->second)
    if (p.value && computed::value_uses_session(*p.value)) return true;
  return false;
}

}  // namespace

std::vector<std::uint32_t> nodes_resolving_differently(const Arena& a, const arena::SlotSet& nodes,
                                                       const arena::StyleSession& before,
                                                       const arena::StyleSession& after) {
  std::vector<std::uint32_t> out;
  const computed::SessionPair sessions(a, before, after);
  for (std::uint32_t slot = 0; slot < a.slot_count() && out.size() < nodes.count(); ++slot) {
    if (!nodes.contains(slot) || !a.is_live(slot)) continue;
    if (differs(a, slot, a.style_of(slot).declarations, sessions)) {
      out.push_back(slot);
      continue;
    }
    if (const auto* rules = a.scoped_rules_of(slot))
      for (const style::StyleRecord& rule : *rules)
        if (differs(a, slot, rule.declarations, sessions)) {
          out.push_back(slot);
          break;
        }
  }
  return out;
}

std::vector<std::uint32_t> session_dependent_nodes(const Arena& a, std::uint32_t first, std::uint32_t end,
                                                   bool forced, bool check_inset_areas) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t slot = first; slot < clamp_end(a, end); ++slot) {
    if (!a.is_live(slot)) continue;
    const style::StyleRecord& r = a.style_of(slot);
    if (forced || computed::style_depends_on_session(r) || (check_inset_areas && automatic_inset_area(r)) ||
        a.anchored_nodes.contains(slot))
      out.push_back(slot);
  }
  return out;
}

std::vector<std::uint32_t> session_reference_nodes(const Arena& a, std::uint32_t first, std::uint32_t end) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t slot = first; slot < clamp_end(a, end); ++slot) {
    if (a.is_live(slot) &&
        (computed::style_uses_session(a.style_of(slot)) || custom_properties_use_session(a, slot)))
      out.push_back(slot);
  }
  return out;
}

}  // namespace kernel::chrome
