#include "kernel/chrome/node/text_styles.h"

#include "kernel/arena/controls.h"
#include "kernel/arena/sources.h"
#include "kernel/attributes/attributes.h"
#include "kernel/chrome/node/resolved.h"

namespace kernel::chrome {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;
using arena::Arena;

namespace {

style::PropertySet text_set() {
  style::PropertySet s;
  for (auto p : {prop::font_size, prop::font_weight, prop::font_style, prop::font_family, prop::line_height,
                 prop::letter_spacing, prop::font_variant_numeric, prop::font_stretch, prop::font_variation_settings,
                 prop::font_optical_sizing, prop::font_variant_ligatures, prop::font_feature_settings})
    s.set(p);
  return s;
}

std::uint32_t num(const style::StyleRecord& r, style::PropertyId p) {
  const style::Field& f = style::read_field(r.style, p);
  if (const auto* u = std::get_if<std::uint32_t>(&f)) return *u;
  if (const auto* k = std::get_if<style::Keyword>(&f)) return k->value;
  if (const auto* x = std::get_if<float>(&f)) return static_cast<std::uint32_t>(*x);
  return 0;
}

bool map_bold(const Arena& a, arena::TextStyle& t) {
  if (!arena::text_weight_from_default(a, t.font_family)) return false;
  t.font_weight = arena::bold_text_weight(t.font_weight);
  return true;
}

}  // namespace

NodeTextStyle resolved_text_style(const Arena& a, std::uint32_t slot) {
  style::StyleRecord r = resolved_style(a, slot, text_set());
  NodeTextStyle out;
  out.text = arena::text_style_from_core(r);
  if (arena::is_strong_without_weight(a, slot)) out.text.font_weight = arena::bolder_weight(out.text.font_weight);
  out.bold_mapped = map_bold(a, out.text);
  return out;
}

ParagraphStyle paragraph_style(const Arena& a, std::uint32_t slot, float scale) {
  style::PropertySet set = text_set();
  for (auto p : {prop::direction, prop::text_align, prop::line_clamp, prop::text_overflow, prop::overflow_wrap,
                 prop::white_space, prop::text_wrap_style, prop::text_indent, prop::hyphens, prop::text_box_trim,
                 prop::text_box_edge})
    set.set(p);
  style::StyleRecord r = resolved_style(a, slot, set);
  ParagraphStyle out;
  out.text = arena::text_style_from_core(r);
  out.direction = static_cast<std::uint8_t>(num(r, prop::direction));
  // text_align keywords: left, center, right, justify, start, end.
  std::uint8_t align = static_cast<std::uint8_t>(num(r, prop::text_align));
  if (align == 4) align = out.direction == 1 ? 2 : 0;
  else if (align == 5) align = out.direction == 1 ? 0 : 2;
  out.text_align = align;
  out.line_clamp = num(r, prop::line_clamp);
  out.text_overflow = static_cast<std::uint8_t>(num(r, prop::text_overflow));
  out.overflow_wrap = static_cast<std::uint8_t>(num(r, prop::overflow_wrap));
  out.white_space = static_cast<std::uint8_t>(num(r, prop::white_space));
  if (a.kind_of(slot) == arena::NodeKind::TextInput && out.white_space != 4) out.white_space = 1;
  out.text_wrap_style = static_cast<std::uint8_t>(num(r, prop::text_wrap_style));
  const style::Field& indent = style::read_field(r.style, prop::text_indent);
  if (const auto* f = std::get_if<float>(&indent)) out.text_indent = *f;
  out.hyphens = static_cast<std::uint8_t>(num(r, prop::hyphens));
  out.text_box_trim = static_cast<std::uint8_t>(num(r, prop::text_box_trim));
  out.text_box_edge = static_cast<std::uint8_t>(num(r, prop::text_box_edge));
  out.markdown = arena::has_markdown_markup(a, slot);
  arena::NodeKind k = a.kind_of(slot);
  if (a.content_direction && (k == arena::NodeKind::Text || k == arena::NodeKind::TextInput) &&
      !a.style_of(slot).declared.has(prop::direction) && !out.markdown)
    out.content_direction = !arena::has_atoms(a, slot);
  out.bold_mapped = map_bold(a, out.text);
  if (scale != 1.0f) {
    out.text.font_size *= scale;
    out.text.letter_spacing *= scale;
    if (out.text.line_height.tag == style::LineHeight::Px) out.text.line_height.value *= scale;
  }
  return out;
}

std::optional<arena::MaybeOwned> display_text(const Arena& a, std::uint32_t slot) {
  auto text = arena::attribute_text(a.attributes_of(slot), key::text);
  if (!text) return std::nullopt;
  if (a.kind_of(slot) != arena::NodeKind::Text || arena::has_markdown_markup(a, slot) || arena::has_atoms(a, slot))
    return arena::MaybeOwned(*text);
  auto transform = static_cast<arena::TextTransform>(
      arena::computed_keyword(arena::style_source_for_property(a, slot, prop::text_transform), prop::text_transform));
  if (transform == arena::TextTransform::Capitalize) {
    std::uint32_t root = slot;
    while (auto p = a.parent_of(root)) {
      if (a.kind_of(*p) != arena::NodeKind::Text) break;
      root = *p;
    }
    std::vector<arena::TextRun> runs;
    arena::append_text_run(a, root, runs, 1.0f);
    std::vector<std::uint32_t> owners;
    arena::collect_run_nodes(a, root, owners);
    for (std::size_t i = 0; i < owners.size() && i < runs.size(); ++i)
      if (owners[i] == slot) return arena::MaybeOwned(std::string(runs[i].text.view()));
    return std::nullopt;
  }
  arena::MaybeOwned t = arena::apply_text_transform(transform, *text, std::nullopt);
  std::uint8_t hyphens =
      arena::computed_keyword(arena::style_source_for_property(a, slot, prop::hyphens), prop::hyphens);
  if (hyphens == 0 && t.view().find("\xC2\xAD") != std::string_view::npos) {
    std::string out;
    std::string_view v = t.view();
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i + 1 < v.size() && v[i] == '\xC2' && v[i + 1] == '\xAD') {
        out += "\xCD\x8F";
        ++i;
      } else {
        out += v[i];
      }
    }
    return arena::MaybeOwned(std::move(out));
  }
  return t;
}

bool symbol_color_written(const Arena& a, std::uint32_t slot) {
  if (a.kind_of(slot) != arena::NodeKind::Image) return false;
  auto src = arena::attribute_text(a.attributes_of(slot), key::imageSource);
  if (!src || !src->starts_with("symbol:")) return false;
  auto p = a.parent_of(slot);
  if (p && a.kind_of(*p) == arena::NodeKind::Control) return false;
  const style::StyleRecord& source = arena::style_source_for_property(a, slot, prop::text_color);
  if (a.bar_text_record && &source == a.bar_text_record.get()) return true;
  for (std::optional<std::uint32_t> m = slot; m; m = a.parent_of(*m))
    if (a.style_of(*m).declared.has(prop::text_color)) return true;
  return false;
}

}  // namespace kernel::chrome
