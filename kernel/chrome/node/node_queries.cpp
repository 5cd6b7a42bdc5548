#include "kernel/chrome/node/node_queries.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/fault.h"
#include "kernel/arena/controls.h"
#include "kernel/arena/queries.h"
#include "kernel/arena/sources.h"
#include "kernel/attributes/attributes.h"

namespace kernel::chrome {

namespace key = kernel::attributes::key;

namespace prop = kernel::style::prop;
using arena::Arena;

bool flows_vertically(const Arena& a, std::uint32_t slot) {
  std::uint8_t pos = arena::node_used_position(a, slot);
  if (pos != 0 && pos != 2) return false;
  const style::StyleRecord& r = a.style_of(slot);
  std::uint8_t display = arena::computed_keyword(r, prop::display);
  if (display == 0) return true;
  std::uint8_t dir = arena::computed_keyword(r, prop::flex_direction);
  return display == 1 && (dir == 1 || dir == 3);
}

bool has_native_text_field(const Arena& a, std::uint32_t slot) {
  return arena::is_native_text_input(a, slot);
}

std::uint8_t presentation_kind(const arena::AttributeList& attributes) {
  auto t = arena::attribute_text(attributes, key::navigationPresentation);
  if (!t) return 255;
  if (*t == "modal") return 0;
  if (*t == "popover") return 1;
  if (*t == "fullscreen") return 2;
  return 255;
}

bool length_has_percentage(const style::StyleLength& l) {
  if (l.tag == style::LengthTag::Percent || l.tag == style::LengthTag::PercentPx) return true;
  if (l.tag == style::LengthTag::Calc && l.calc)
    if (const auto* node = std::get_if<style::CalcNode>(&l.calc->value)) return style::calc_has_percent(*node);
  return false;
}

std::uint8_t inherited_boolean_attribute(const Arena& a, std::uint32_t slot, arena::AttributeKey k) {
  for (std::optional<std::uint32_t> m = slot; m; m = a.parent_of(*m)) {
    auto t = arena::attribute_text(a.attributes_of(*m), k);
    if (!t) continue;
    if (t->empty() || base::ascii_iequals(*t, "true")) return 1;
    if (base::ascii_iequals(*t, "false")) return 0;
  }
  return 2;
}

style::Color text_color_value(const Arena& a, std::uint32_t slot) {
  const style::StyleRecord& src = arena::style_source_for_property(a, slot, prop::text_color);
  style::StyleValue v = style::computed_property_value(src.style, prop::text_color);
  if (v.tag != style::StyleValue::Tag::Color)
    base::internal_fault("entered unreachable code: text_color is a colour row");
  return v.color;
}

bool is_nested_text(const Arena& a, std::uint32_t slot) {
  auto p = a.parent_of(slot);
  return a.kind_of(slot) == arena::NodeKind::Text && p && a.kind_of(*p) == arena::NodeKind::Text;
}

std::uint8_t forced_dark(const Arena& a, std::uint32_t slot) {
  const style::StyleRecord& src = arena::style_source_for_property(a, slot, prop::color_scheme);
  switch (arena::computed_keyword(src, prop::color_scheme)) {
    case 1:
      return 0;
    case 2:
      return 1;
    default:
      return 2;
  }
}

std::optional<FixedContainer> fixed_container_of(const Arena& a, std::uint32_t slot) {
  if (arena::node_used_position(a, slot) != 4) return std::nullopt;
  if ((a.mark_of(slot) & 1) || a.bar_nodes.contains(slot)) return std::nullopt;
  for (auto p = a.parent_of(slot); p; p = a.parent_of(*p)) {
    auto [ox, oy] = arena::used_overflow(a, *p);
    if (ox != 0 || oy != 0) return FixedContainer{2, a.external_id_of(*p)};
    if (a.bar_nodes.contains(*p)) return FixedContainer{1, a.external_id_of(*p)};
  }
  return FixedContainer{0, 0};
}

std::vector<std::uint32_t> child_external_ids(const Arena& a, std::uint32_t slot) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t c : a.children_of(slot)) out.push_back(a.external_id_of(c));
  return out;
}

style::StyleValue computed_value_of(const Arena& a, std::uint32_t slot, style::PropertyId p) {
  return style::computed_property_value(arena::style_source_for_property(a, slot, p).style, p);
}

void update_id_index(Arena& a, std::uint32_t slot, std::optional<std::string_view> old_id,
                     std::optional<std::string_view> new_id) {
  if (old_id && new_id && *old_id == *new_id) return;
  a.id_reference_cache.clear();
  if (old_id) {
    auto it = a.id_index.find(*old_id);
    if (it != a.id_index.end()) {
      std::erase(it->second, slot);
      if (it->second.empty()) a.id_index.erase(it);
    }
  }
  if (new_id) {
    auto it = a.id_index.find(*new_id);
    if (it == a.id_index.end()) it = a.id_index.emplace(std::string(*new_id), std::vector<std::uint32_t>{}).first;
    it->second.push_back(slot);
  }
}

std::vector<std::uint32_t> id_index_lookup(const Arena& a, std::string_view id) {
  auto it = a.id_index.find(id);
  return it == a.id_index.end() ? std::vector<std::uint32_t>{} : it->second;
}

std::vector<arena::NodeHandle> node_ids_for_keys(const Arena& a, std::string_view id) {
  std::vector<arena::NodeHandle> out;
  for (std::uint32_t s : id_index_lookup(a, id)) {
    std::uint32_t generation = s < a.slot_count() ? a.generation_of(s) : 0;
    out.push_back({s, generation});
  }
  return out;
}

std::optional<std::uint32_t> resolve_id_reference(Arena& a, std::uint32_t referrer, std::string_view id) {
  std::optional<std::uint32_t> from;
  if (auto h = a.handle_of_external_id(referrer)) from = h->slot;
  auto cached = a.id_reference_cache.find(id);
  if (cached == a.id_reference_cache.end()) {
    std::vector<std::uint32_t> live;
    for (std::uint32_t s : id_index_lookup(a, id))
      if (a.is_live(s)) live.push_back(s);
    if (live.empty()) return std::nullopt;
    arena::IdReferenceEntry e;
    if (live.size() == 1) {
      e.default_slot = live[0];
    } else {
      struct Candidate {
        std::uint32_t slot;
        std::vector<std::uint64_t> position;
        std::vector<std::uint32_t> path;
      };
      std::vector<Candidate> cands;
      for (std::uint32_t s : live) {
        Candidate c{s, {}, {}};
        for (std::optional<std::uint32_t> m = s; m; m = a.parent_of(*m)) {
          c.path.push_back(*m);
          if (auto p = a.parent_of(*m)) {
            const auto& kids = a.raw_children_of(*p);
            auto it = std::find(kids.begin(), kids.end(), *m);
            c.position.push_back(it == kids.end() ? ~std::uint64_t{0}
                                                  : static_cast<std::uint64_t>(it - kids.begin()));
          }
        }
        std::reverse(c.position.begin(), c.position.end());
        cands.push_back(std::move(c));
      }
      std::stable_sort(cands.begin(), cands.end(), [](const Candidate& x, const Candidate& y) {
        if (x.position != y.position) return x.position < y.position;  // a prefix sorts first
        return x.slot < y.slot;
      });
      e.default_slot = cands[0].slot;
      for (const Candidate& c : cands)
        for (std::uint32_t n : c.path) e.nearest.try_emplace(n, c.slot);
      e.ambiguous = true;
    }
    cached = a.id_reference_cache.emplace(std::string(id), std::move(e)).first;
  }
  const arena::IdReferenceEntry& e = cached->second;
  std::uint32_t answer = e.default_slot;
  if (e.ambiguous) {
    if (!from) return std::nullopt;
    for (std::optional<std::uint32_t> m = from; m; m = a.parent_of(*m)) {
      auto it = e.nearest.find(*m);
      if (it != e.nearest.end()) {
        answer = it->second;
        break;
      }
    }
  }
  return a.external_id_of(answer);
}

}  // namespace kernel::chrome
