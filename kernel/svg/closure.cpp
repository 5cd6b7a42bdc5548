#include "kernel/svg/closure.h"

#include <string_view>
#include <vector>

#include "kernel/attributes/attributes.h"
#include "kernel/chrome/node/node_queries.h"
#include "kernel/style/parser.h"
#include "kernel/svg/style_text.h"

namespace kernel::svg {
namespace {

using arena::NodeKind;
namespace prop = kernel::style::prop;

const kernel::style::Field* field_of(const kernel::style::ComputedStyle& style, kernel::style::PropertyId p) {
  if (!style.core) return nullptr;  // the shared default: no references
  const auto v = kernel::style::computed_property_value(style, p);
  return v.tag == kernel::style::StyleValue::Tag::Ref ? v.ref : nullptr;
}

// The ids the node's computed style refers to, in the order they are followed.
std::vector<std::string> style_references(const kernel::style::ComputedStyle& style) {
  std::vector<std::string> out;
  for (auto p : {prop::fill, prop::stroke}) {
    if (const auto* f = field_of(style, p))
      if (const auto* paint = std::get_if<kernel::style::Paint>(f); paint && paint->tag == kernel::style::Paint::Reference)
        out.push_back(paint->id);
  }
  if (const auto* f = field_of(style, prop::svg_mask))
    if (const auto* m = std::get_if<kernel::style::MarkerRef>(f); m && !m->none) out.push_back(m->id);
  if (const auto* f = field_of(style, prop::clip_path))
    if (const auto* e = std::get_if<kernel::style::ExternalValue>(f))
      if (const auto* clip = dynamic_cast<const SvgClipPathValue*>(e->value.get()))
        if (const auto* id = std::get_if<std::string>(&clip->clip)) out.push_back(*id);
  if (const auto* f = field_of(style, prop::filter))
    if (const auto* e = std::get_if<kernel::style::ExternalValue>(f))
      if (const auto* list = dynamic_cast<const SvgFilterListValue*>(e->value.get()))
        for (const auto& item : list->items)
          if (item.kind == kernel::chrome::FilterFunction::Url) out.push_back(item.id);
  for (auto p : {prop::marker_start, prop::marker_mid, prop::marker_end}) {
    if (const auto* f = field_of(style, p))
      if (const auto* m = std::get_if<kernel::style::MarkerRef>(f); m && !m->none) out.push_back(m->id);
  }
  return out;
}

bool carries_href(NodeKind k) {
  return k == NodeKind::SvgLinearGradient || k == NodeKind::SvgRadialGradient || k == NodeKind::SvgUse ||
         k == NodeKind::SvgPattern;
}

bool is_svg_node(NodeKind k) {
  return k == NodeKind::Svg || arena::is_svg_inner_kind(k);
}

bool blends(const arena::Arena& a, std::uint32_t slot) {
  const auto v = kernel::style::computed_property_value(a.style_of(slot).style, prop::mix_blend_mode);
  return v.tag == kernel::style::StyleValue::Tag::Keyword && !v.keyword.empty() && v.keyword != "normal";
}

}  // namespace

ReferenceClosure svg_reference_closure(arena::Arena& a, std::uint32_t external_id) {
  ReferenceClosure set;
  std::vector<std::uint32_t> work = {external_id};
  while (!work.empty()) {
    const std::uint32_t id = work.back();
    work.pop_back();
    if (set.contains(id)) continue;
    const auto handle = a.handle_of_external_id(id);
    if (!handle) continue;
    set.insert(id);
    const std::uint32_t slot = handle->slot;
    std::vector<std::uint32_t> found;
    for (std::uint32_t child : a.children_of(slot)) found.push_back(a.external_id_of(child));
    auto follow = [&](std::string_view ref) {
      if (auto target = kernel::chrome::resolve_id_reference(a, id, ref)) found.push_back(*target);
    };
    if (carries_href(a.kind_of(slot))) {
      if (const auto* href = a.attributes_of(slot).find(kernel::attributes::key::href))
        if (auto text = href->as_text(); text && text->starts_with('#')) follow(text->substr(1));
    }
    for (const std::string& ref : style_references(a.style_of(slot).style)) follow(ref);
    work.insert(work.end(), found.begin(), found.end());
  }
  return set;
}

SvgBlendingIndex SvgBlendingIndex::build(arena::Arena& a) {
  SvgBlendingIndex index;
  for (std::uint32_t slot = 0; slot < a.slot_count(); ++slot) {
    if (!a.is_live(slot) || a.kind_of(slot) != NodeKind::Svg) continue;
    const ReferenceClosure closure = svg_reference_closure(a, a.external_id_of(slot));
    bool any = false;
    for (std::uint32_t id : closure) {
      const auto h = a.handle_of_external_id(id);
      if (h && blends(a, h->slot)) {
        any = true;
        break;
      }
    }
    if (any) index.blended_.insert(closure.begin(), closure.end());
  }
  return index;
}

bool SvgBlendingIndex::uses_blending(const arena::Arena& a, std::uint32_t slot) const {
  if (!a.is_live(slot) || !is_svg_node(a.kind_of(slot))) return false;
  return blended_.contains(a.external_id_of(slot));
}

bool svg_uses_blending(arena::Arena& a, std::uint32_t slot) {
  if (!a.is_live(slot) || !is_svg_node(a.kind_of(slot))) return false;
  return SvgBlendingIndex::build(a).uses_blending(a, slot);
}

}  // namespace kernel::svg
