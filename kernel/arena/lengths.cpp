#include "kernel/arena/lengths.h"

#include <algorithm>
#include <cmath>

#include "base/fault.h"
#include "kernel/arena/calc_handles.h"
#include "kernel/arena/context.h"
#include "kernel/arena/controls.h"
#include "kernel/arena/lower.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/calc_parse.h"
#include "kernel/style/calc_write.h"
#include "kernel/style/resolve.h"
#include "num/decimal.h"
#include "num/float_text.h"

namespace kernel::arena {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;
using style::LengthTag;
using style::StyleLength;

namespace {

CompactLength registered(const CalcKey& k, style::CalcHandle e = nullptr) {
  return CompactLength::calc(register_calc_handle(k, std::move(e)));
}

CalcKey linear(float percentage, float offset) {
  CalcKey k;
  k.percentage = percentage;
  k.offset = offset;
  return k;
}

bool needs_basis(CompactLength w) {
  return w.is_percent() || (w.is_calc() && calc_handle_uses_percentage(w.handle()));
}

StyleLength field_length(const style::StyleRecord& r, style::PropertyId p) {
  const style::Field& f = style::read_field(r.style, p);
  if (const auto* l = std::get_if<StyleLength>(&f)) return *l;
  return StyleLength();
}

float round_to(float v, float step) {
  return step * std::max(std::ceil(v / step - 0.5f), 0.0f);
}

}  // namespace

CompactLength length_plus_px(CompactLength w, float x) {
  if (w.is_length()) return CompactLength::length(w.value() + x);
  if (w.is_percent()) return registered(linear(w.value() * 100, x));
  if (w.is_calc()) {
    auto reg = calc_registration_of(w.handle());
    if (!reg) return w;
    CalcKey k = reg->key();
    k.offset += x;
    return registered(k, reg->expression());
  }
  return w;
}

CompactLength length_minus_px_floor(CompactLength w, float x) {
  if (w.is_length()) return CompactLength::length(std::max(w.value() - x, 0.0f));
  if (w.is_percent()) w = registered(linear(w.value() * 100, 0));
  if (!w.is_calc()) return w;
  auto reg = calc_registration_of(w.handle());
  if (!reg) return w;
  CalcKey k = reg->key();
  k.offset -= x;
  k.clamp_result = 1;
  return registered(k, reg->expression());
}

CompactLength length_auto_plus_px(CompactLength w, float x) {
  if (x == 0) return w;
  if (w.is_length() || w.is_percent()) return length_plus_px(w, x);
  if (w.is_auto()) return CompactLength::length(x);
  if (w.is_calc()) {
    base::check(w.handle() != 0, "calculation handle of 0");
    return length_plus_px(w, x);
  }
  base::internal_fault("LengthPercentageAuto contains a value with an invalid tag");
}

CompactLength size_compact_length(const StyleLength& v, const LengthContext& context) {
  if (v.tag == LengthTag::Sizing) {
    switch (v.b0) {
      case 0:
        return CompactLength::tagged(CompactLength::MinContent);
      case 1:
        return CompactLength::tagged(CompactLength::MaxContent);
      case 2:
        return CompactLength::tagged(CompactLength::SecondKeyword);
      default:
        return CompactLength::tagged(CompactLength::OtherKeyword);
    }
  }
  return compact_length_non_negative(v, context);
}

void resolve_auto_lengths(CompactLength& a, CompactLength& b, CompactLength& c) {
  if (needs_basis(a)) a = CompactLength::automatic();
  if (needs_basis(b)) {
    float v = b.is_percent() ? 0.0f : resolve_calc_handle(b.handle(), 0);
    b = CompactLength::length(std::isnan(v) ? 0.0f : std::max(v, 0.0f));
  }
  if (needs_basis(c)) c = CompactLength::automatic();
}

StyleLength core_length_property(const style::StyleRecord& r, style::PropertyId p) {
  StyleLength l = field_length(r, p);
  if (l.tag == LengthTag::Sizing) return StyleLength();
  return l;
}

std::optional<std::string> length_to_css_text(const StyleLength& r) {
  std::string out;
  switch (r.tag) {
    case LengthTag::Px:
      num::fmt_f32_shortest(out, r.value);
      return out + "px";
    case LengthTag::Percent:
      num::fmt_f32_shortest(out, r.value);
      return out + "%";
    case LengthTag::PercentPx:
      out = "calc(";
      num::fmt_f32_shortest(out, r.value);
      out += "% + ";
      num::fmt_f32_shortest(out, r.value2);
      return out + "px)";
    case LengthTag::Calc:
      if (!r.calc) return std::nullopt;
      if (const auto* d = std::get_if<style::DeferredDeclaration>(&r.calc->value)) return d->text;
      style::write_calc_css(std::get<style::CalcNode>(r.calc->value), out);
      return out;
    default:
      return std::nullopt;
  }
}

std::optional<CompactLength> max_length_of_properties(const style::StyleRecord& r,
                                                      const LengthContext& cx, style::PropertyId p,
                                                      style::PropertyId q) {
  StyleLength a = style::resolve_length_px(core_length_property(r, p), cx.env);
  StyleLength b = style::resolve_length_px(core_length_property(r, q), cx.env);
  if (a.tag == LengthTag::Auto) return std::nullopt;
  if (a.tag == LengthTag::Px && b.tag == LengthTag::Px)
    return compact_length_non_negative(StyleLength::px(std::max(a.value, b.value)), cx);
  if (b.tag == LengthTag::Auto) return compact_length_non_negative(a, cx);
  StyleLength used = a;
  auto ta = length_to_css_text(a), tb = length_to_css_text(b);
  if (ta && tb) {
    style::CalcParsed parsed = style::parse_calc_length("max(" + *ta + ", " + *tb + ")", false);
    if (parsed.ok) used = style::make_style_length(std::move(parsed.node));
  }
  return compact_length_non_negative(used, cx);
}

void min_size_from_sizes(const style::StyleRecord& r, const LengthContext& cx, LayoutStyle& style) {
  const style::PropertyId sizes[2] = {prop::width, prop::height};
  const style::PropertyId mins[2] = {prop::min_width, prop::min_height};
  for (int i = 0; i < 2; ++i) {
    if (auto m = max_length_of_properties(r, cx, sizes[i], mins[i])) {
      style.min_size[i] = *m;
      style.size[i] = CompactLength::automatic();
    } else if (field_length(r, mins[i]).tag == LengthTag::Sizing) {
      style.min_size[i] = CompactLength::automatic();
    }
  }
  style.align_self[0] = 255;
  style.reserved[0] = 255;
}

void mark_unset_insets(const style::StyleRecord& r, style::PropertyId left, style::PropertyId right,
                       bool cell_mode, LayoutStyle& style) {
  if (left == kNoSide) return;
  CompactLength unset = CompactLength::length(cell_mode ? 0.0f : 1.0f);
  const style::PropertyId ids[4] = {left, right, prop::padding_top, prop::padding_bottom};
  for (int i = 0; i < 4; ++i)
    if (!r.declared.has(ids[i])) style.padding[i] = unset;
}

std::pair<float, float> border_spacing_pair(const style::StyleRecord& r, bool cell_mode) {
  float v = 2;
  if (r.declared.has(prop::border_spacing)) {
    const style::Field& f = style::read_field(r.style, prop::border_spacing);
    const auto* n = std::get_if<float>(&f);
    v = n && !std::isnan(*n) ? std::max(*n, 0.0f) : 0.0f;
  }
  if (!cell_mode) return {v, v};
  return {round_to(v, 8), round_to(v, 16)};
}

float add_resolved_length(bool include, float base, const StyleLength& value, const LengthContext& cx) {
  StyleLength r = style::resolve_length_px(snap_length_to_cell(value, cx, 8), cx.env);
  if (include && r.tag == LengthTag::Px) return base + (std::isnan(r.value) ? 0.0f : std::max(r.value, 0.0f));
  return base;
}

bool is_multicol_container(const style::StyleRecord& r) {
  if (computed_keyword(r, prop::display) != 0) return false;
  const style::Field& count = style::read_field(r.style, prop::column_count);
  bool has_count = false;
  if (const auto* u = std::get_if<std::uint32_t>(&count)) has_count = *u != 0;
  if (const auto* n = std::get_if<float>(&count)) has_count = *n != 0;
  return has_count || field_length(r, prop::column_width).tag != LengthTag::Auto;
}

std::optional<ColumnMetrics> column_layout_for(const Arena& arena, std::uint32_t slot) {
  const style::StyleRecord& own = arena.style_of(slot);
  NodeKind k = arena.kind_of(slot);
  if (!is_multicol_container(own) || (k != NodeKind::View && k != NodeKind::Text)) return std::nullopt;
  ColumnMetrics m;
  const style::Field& count = style::read_field(own.style, prop::column_count);
  if (const auto* u = std::get_if<std::uint32_t>(&count)) m.count = static_cast<std::uint16_t>(*u);
  if (const auto* n = std::get_if<float>(&count)) m.count = static_cast<std::uint16_t>(*n);
  m.count_present = m.count != 0;
  auto eff = effective_style_for(arena, slot);
  ContextRef cx = length_context_for_style(arena, slot, *eff);
  StyleLength w = style::resolve_length_px(field_length(*eff, prop::column_width), cx.get().env);
  m.width_is_length = w.tag == LengthTag::Px;
  m.width = std::isnan(w.value) ? 1.0f : std::max(w.value, 1.0f);
  if (own.declared.has(prop::column_gap)) {
    const style::Field& g = style::read_field(own.style, prop::column_gap);
    const auto* n = std::get_if<float>(&g);
    m.gap = n && !std::isnan(*n) ? std::max(*n, 0.0f) : 0.0f;
  } else {
    const style::Field& fs = style::read_field(own.style, prop::font_size);
    m.gap = std::get_if<float>(&fs) ? *std::get_if<float>(&fs) : 16.0f;
  }
  if (arena.base_context.cell_mode_lengths) m.gap = round_to(m.gap, 8);
  if (auto it = arena.column_entries.find(slot); it != arena.column_entries.end()) {
    m.carried_a = it->second.a;
    m.carried_b = it->second.b;
    m.carried_c = it->second.c;
    std::copy(std::begin(it->second.d), std::end(it->second.d), m.carried_d);
  }
  return m;
}

std::optional<ViewBox> parse_view_box_attribute(const AttributeList& attributes) {
  auto text = attribute_text(attributes, key::viewBox);
  if (!text) return std::nullopt;
  float v[4];
  int n = 0;
  std::size_t i = 0;
  auto sep = [](char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == ',';
  };
  while (i < text->size()) {
    while (i < text->size() && sep((*text)[i])) ++i;
    std::size_t j = i;
    while (j < text->size() && !sep((*text)[j])) ++j;
    if (j == i) break;
    auto d = num::parse_f64(text->substr(i, j - i));
    if (!d || n == 4) return std::nullopt;
    float f = static_cast<float>(*d);
    if (!std::isfinite(f)) return std::nullopt;
    v[n++] = f;
    i = j;
  }
  if (n != 4 || v[2] < 0 || v[3] < 0) return std::nullopt;
  return ViewBox{v[0], v[1], v[2], v[3]};
}

}  // namespace kernel::arena
