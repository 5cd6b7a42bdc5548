#include "kernel/arena/text_runs.h"

#include <algorithm>
#include <cmath>

#include "kernel/arena/context.h"
#include "kernel/arena/controls.h"
#include "kernel/arena/lower.h"
#include "kernel/arena/sources.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/text_style.h"

namespace kernel::arena {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;

namespace {

template <typename T>
T field_or(const style::StyleRecord& r, style::PropertyId p, T fallback) {
  const style::Field& f = style::read_field(r.style, p);
  if (const auto* v = std::get_if<T>(&f)) return *v;
  return fallback;
}
std::uint32_t number_of(const style::StyleRecord& r, style::PropertyId p) {
  const style::Field& f = style::read_field(r.style, p);
  if (const auto* u = std::get_if<std::uint32_t>(&f)) return *u;
  if (const auto* k = std::get_if<style::Keyword>(&f)) return k->value;
  if (const auto* i = std::get_if<std::int32_t>(&f)) return static_cast<std::uint32_t>(*i);
  return 0;
}

void apply_one(TextStyle& s, const style::StyleRecord& r, style::PropertyId p) {
  if (p == prop::font_size) s.font_size = field_or(r, p, 16.0f);
  else if (p == prop::font_weight) s.font_weight = static_cast<std::uint16_t>(number_of(r, p));
  else if (p == prop::font_style) s.font_style = static_cast<std::uint8_t>(number_of(r, p));
  else if (p == prop::font_family) s.font_family = static_cast<std::uint16_t>(number_of(r, p));
  else if (p == prop::line_height) s.line_height = field_or(r, p, style::LineHeight{});
  else if (p == prop::letter_spacing) s.letter_spacing = field_or(r, p, 0.0f);
  else if (p == prop::font_variant_numeric) s.font_variant_numeric = number_of(r, p);
  else if (p == prop::font_stretch) s.font_stretch = field_or(r, p, 100.0f);
  else if (p == prop::font_variation_settings) s.font_variation_settings = field_or(r, p, style::FontVariations{});
  else if (p == prop::font_optical_sizing) s.font_optical_sizing = static_cast<std::uint8_t>(number_of(r, p));
  else if (p == prop::font_variant_ligatures) s.font_variant_ligatures = number_of(r, p);
  else if (p == prop::font_feature_settings) s.font_feature_settings = field_or(r, p, style::FontFeatures{});
  else if (p == prop::hyphens) s.hyphens = static_cast<std::uint8_t>(number_of(r, p));
  else if (p == prop::text_transform) s.text_transform = static_cast<std::uint8_t>(number_of(r, p));
}

constexpr style::PropertyId kTextProperties[] = {
    prop::font_size,    prop::font_weight,          prop::font_style,
    prop::font_family,  prop::line_height,          prop::letter_spacing,
    prop::font_variant_numeric, prop::text_transform, prop::hyphens,
    prop::font_stretch, prop::font_variation_settings, prop::font_optical_sizing,
    prop::font_variant_ligatures, prop::font_feature_settings};

bool display_none(const Arena& a, std::uint32_t s) {
  return computed_keyword(a.style_of(s), prop::display) == 3;
}

TextRun run_from(const TextStyle& s) {
  TextRun r;
  r.line_height = s.line_height;
  r.font_size = s.font_size;
  r.font_stretch = s.font_stretch;
  r.font_variation_settings = s.font_variation_settings;
  r.letter_spacing = s.letter_spacing;
  r.font_feature_settings = s.font_feature_settings;
  r.font_weight = s.font_weight;
  r.font_family = s.font_family;
  r.font_style = s.font_style;
  r.font_optical_sizing = s.font_optical_sizing;
  r.font_variant_numeric = s.font_variant_numeric;
  r.font_variant_ligatures = s.font_variant_ligatures;
  return r;
}

void apply_bold(const Arena& a, TextRun& r) {
  if (text_weight_from_default(a, r.font_family)) {
    r.font_weight = bold_text_weight(r.font_weight);
    r.bold_text = 1;
  }
}

std::optional<char32_t> last_code_point(std::string_view t) {
  if (t.empty()) return std::nullopt;
  std::size_t i = t.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) --i;
  auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(t[k])); };
  char32_t c = b(i);
  std::size_t n = t.size() - i;
  if (n == 2) return ((c & 0x1F) << 6) | (b(i + 1) & 0x3F);
  if (n == 3) return ((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
  if (n == 4)
    return ((c & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
  return c;
}

TextStyle child_text_style(const Arena& a, std::uint32_t c, const TextStyle& parent) {
  TextStyle s = parent;
  const style::StyleRecord& r = a.style_of(c);
  style::PropertySet set = r.declared;
  for (style::PropertyId p : kTextProperties)
    if (style::is_inherited_property(p) && !parent.resolved.has(p)) set.set(p);
  apply_text_properties(s, r, set);
  for (int i = 0; i < 6; ++i) s.resolved.words[i] |= r.declared.words[i];
  // A named text style given with the font shorthand sets what the span
  // does not declare or hold itself.
  std::uint8_t shorthand = attribute_is_true(a.attributes_of(c), key::fontShorthand) ? 1 : 0;
  style::FontSizeSource named = style::own_font_size_declaration(r, shorthand);
  if (named.kind == 1 || named.kind == 0) {
    if (const style::StyleRecord* preset = style::text_style_record(named.style)) {
      style::PropertySet give;
      for (int i = 0; i < 6; ++i) {
        give.words[i] = preset->declared.words[i] & ~r.declared.words[i] & ~r.second.words[i];
        if (named.kind == 0) give.words[i] &= ~parent.resolved.words[i];
      }
      apply_text_properties(s, *preset, give);
      for (int i = 0; i < 6; ++i) s.resolved.words[i] |= give.words[i];
    }
  }
  return s;
}

MaybeOwned replace_soft_hyphens(MaybeOwned text) {
  std::string_view v = text.view();
  if (v.find("\xC2\xAD") == std::string_view::npos) return text;
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i + 1 < v.size() && v[i] == '\xC2' && v[i + 1] == '\xAD') {
      out += "\xCD\x8F";  // U+034F
      ++i;
    } else {
      out += v[i];
    }
  }
  return MaybeOwned(std::move(out));
}

void build_text_runs(const Arena& a, std::uint32_t node, TextStyle style, std::vector<TextRun>& runs,
                     std::optional<char32_t>& previous) {
  if (is_strong_without_weight(a, node)) {
    style.font_weight = bolder_weight(style.font_weight);
    style.resolved.set(prop::font_weight);
  }
  const AttributeList& attrs = a.attributes_of(node);
  if (a.kind_of(node) == NodeKind::TextInput) {
    TextRun run = run_from(style);
    apply_bold(a, run);
    bool textarea = attribute_text(attrs, key::semanticTag) == std::optional<std::string_view>("textarea");
    if (computed_keyword(a.style_of(node), prop::field_sizing) == 1) {  // content
      MaybeOwned value = control_value_text(attrs);
      std::string_view v = value.view();
      if (v.empty()) {
        auto placeholder = attribute_text(attrs, key::placeholder);
        run.text = MaybeOwned(placeholder && !placeholder->empty() ? *placeholder : std::string_view(" "));
      } else {
        run.text = std::move(value);
      }
      bool trailing_lf = textarea && !run.text.view().empty() && run.text.view().back() == '\n';
      TextRun extra = run;
      runs.push_back(std::move(run));
      if (trailing_lf) {
        extra.text = MaybeOwned(kZeroWidthSpace);
        runs.push_back(std::move(extra));
      }
    } else {
      run.text = MaybeOwned(textarea ? kAreaSizingText : kFieldSizingText);
      runs.push_back(std::move(run));
    }
    return;
  }
  if (auto own = attribute_text(attrs, key::text)) {
    TextRun run = run_from(style);
    if (has_markdown_markup(a, node) || has_atoms(a, node)) {
      run.text = MaybeOwned(*own);
    } else {
      MaybeOwned t = style.text_transform != 0
                         ? apply_text_transform(static_cast<TextTransform>(style.text_transform), *own, previous)
                         : MaybeOwned(*own);
      if (style.hyphens == 0) t = replace_soft_hyphens(std::move(t));
      run.text = std::move(t);
    }
    if (!own->empty()) previous = last_code_point(*own);
    apply_bold(a, run);
    runs.push_back(std::move(run));
    return;
  }
  for (std::uint32_t c : a.children_of(node)) {
    NodeKind k = a.kind_of(c);
    if (k == NodeKind::Text && !display_none(a, c)) {
      TextStyle cs = child_text_style(a, c, style);
      std::size_t first = runs.size();
      build_text_runs(a, c, cs, runs, previous);
      if (runs.size() == first) continue;
      std::size_t last = runs.size() - 1;
      auto [start, end] = inline_edge_insets(a, c);
      runs[first].inline_start += start;
      runs[last].inline_end += end;
      if (computed_keyword(a.style_of(c), prop::box_decoration_break) == 1) {
        for (std::size_t i = first; i <= last; ++i) {
          runs[i].clone_start += start;
          runs[i].clone_end += end;
          if (i > first) runs[i].break_start += start;
          if (i < last) runs[i].break_end += end;
        }
      }
    } else if (k == NodeKind::Image && is_displayed_inline_image(a, c)) {
      previous = U'\uFFFC';
      TextRun run = run_from(style);
      run.text = MaybeOwned(kObjectReplacement);
      InlineImageBox box = inline_image_box(a, c);
      run.image_width = box.outer_width;
      run.image_height = box.outer_height;
      run.image_baseline_shift = box.baseline_shift;
      run.image_vertical_align = box.vertical_align;
      runs.push_back(std::move(run));
    }
  }
}

float px_or_zero(CompactLength w, bool clamp) {
  if (!w.is_length() || !std::isfinite(w.value())) return 0;
  return clamp ? std::max(w.value(), 0.0f) : w.value();
}

}  // namespace

TextStyle text_style_from_core(const style::StyleRecord& r) {
  TextStyle s;
  for (style::PropertyId p : kTextProperties)
    if (p != prop::hyphens && p != prop::text_transform) apply_one(s, r, p);
  return s;
}

void apply_text_properties(TextStyle& s, const style::StyleRecord& r, const style::PropertySet& set) {
  for (style::PropertyId p : kTextProperties)
    if (set.has(p)) apply_one(s, r, p);
}

std::uint16_t bolder_weight(std::uint16_t w) {
  if (w < 350) return 400;
  if (w < 550) return 700;
  if (w <= 900) return 900;
  return w;
}

std::uint16_t bold_text_weight(std::uint16_t w) {
  static constexpr int T[11] = {100, 200, 300, 400, 600, 700, 800, 900, 900, 900, 1000};
  if (w >= 1000) return 1000;
  int v = w == 0 ? 1 : w;
  int i = v / 100, r = v % 100;
  return static_cast<std::uint16_t>(T[i] + (r * (T[i + 1] - T[i])) / 100);
}

bool is_text_style_family(const Arena& a, std::uint16_t family) {
  if (family < a.family_flags.size()) {
    if (a.family_flags[family] & 1) return true;
  } else if (family < 8) {
    return true;
  }
  if (a.control_text_records)
    for (const StyleRef& r : *a.control_text_records)
      if (r && r->declared.has(prop::font_family) && number_of(*r, prop::font_family) == family) return true;
  return false;
}

bool text_weight_from_default(const Arena& a, std::uint16_t family) {
  return a.bold_text && is_text_style_family(a, family);
}

bool is_strong_without_weight(const Arena& a, std::uint32_t slot) {
  auto tag = attribute_text(a.attributes_of(slot), key::semanticTag);
  if (!tag || *tag != "strong") return false;
  const style::StyleRecord& r = a.style_of(slot);
  if (r.declared.has(prop::font_weight) || r.second.has(prop::font_weight)) return false;
  std::uint8_t shorthand = attribute_is_true(a.attributes_of(slot), key::fontShorthand) ? 1 : 0;
  return style::own_font_size_declaration(r, shorthand).kind != 1;
}

bool is_inline_image(const Arena& a, std::uint32_t slot) {
  if (a.kind_of(slot) != NodeKind::Image) return false;
  auto p = a.parent_of(slot);
  if (!p || a.kind_of(*p) != NodeKind::Text) return false;
  auto g = a.parent_of(*p);
  return !g || a.kind_of(*g) != NodeKind::Text;
}
bool is_displayed_inline_image(const Arena& a, std::uint32_t slot) {
  return is_inline_image(a, slot) && !display_none(a, slot);
}
bool has_markdown_markup(const Arena& a, std::uint32_t slot) {
  return attribute_text(a.attributes_of(slot), key::markup) == std::optional<std::string_view>("markdown");
}
bool has_atoms(const Arena& a, std::uint32_t slot) {
  auto t = attribute_text(a.attributes_of(slot), key::atoms);
  return t && !t->empty() && *t != "[]";
}

std::pair<float, float> inline_edge_insets(const Arena& a, std::uint32_t slot) {
  const style::PropertySet& d = a.style_of(slot).declared;
  bool any = false;
  for (style::PropertyId p : {prop::padding_left, prop::padding_right, prop::margin_left, prop::margin_right,
                              prop::border_width_left, prop::border_width_right, prop::border_style_left,
                              prop::border_style_right})
    any = any || d.has(p);
  if (!any) return {0, 0};
  auto eff = effective_style_for(a, slot);
  LayoutStyle ls = build_layout_style(eff, a.kind_of(slot), length_context_for_style(a, slot, *eff).get());
  float left = px_or_zero(ls.padding[0], true) + px_or_zero(ls.border[0], true);
  float right = px_or_zero(ls.padding[1], true) + px_or_zero(ls.border[1], true);
  float ml = px_or_zero(ls.margin[0], false), mr = px_or_zero(ls.margin[1], false);
  std::uint32_t root = slot;
  while (auto p = a.parent_of(root)) {
    if (a.kind_of(*p) != NodeKind::Text) break;
    root = *p;
  }
  bool rtl = computed_keyword(style_source_for_property(a, root, prop::direction), prop::direction) != 0;
  float lsum = left + ml, rsum = right + mr;
  return rtl ? std::pair(rsum, lsum) : std::pair(lsum, rsum);
}

InlineImageBox inline_image_box(const Arena& a, std::uint32_t slot) {
  InlineImageBox box;
  auto eff = effective_style_for(a, slot);
  ContextRef cx = length_context_for_style(a, slot, *eff);
  LayoutStyle ls = build_layout_style(eff, a.kind_of(slot), cx.get());
  // Engine order left, right, top, bottom; the box keeps left, top, right, bottom.
  const int order[4] = {0, 2, 1, 3};
  for (int i = 0; i < 4; ++i) {
    box.padding[i] = px_or_zero(ls.padding[order[i]], true);
    box.border[i] = px_or_zero(ls.border[order[i]], true);
  }
  box.margin_left = px_or_zero(ls.margin[0], false);
  box.margin_top = px_or_zero(ls.margin[2], false);
  float margin_right = px_or_zero(ls.margin[1], false), margin_bottom = px_or_zero(ls.margin[3], false);
  float eh = box.padding[0] + box.padding[2] + box.border[0] + box.border[2];
  float ev = box.padding[1] + box.padding[3] + box.border[1] + box.border[3];
  bool border_box = ls.box_sizing == 0;
  auto given = [&](CompactLength w, float edges) -> std::optional<float> {
    if (!w.is_length() || !std::isfinite(w.value())) return std::nullopt;
    return std::max(border_box ? w.value() - edges : w.value(), 0.0f);
  };
  std::optional<float> cw = given(ls.size[0], eh), ch = given(ls.size[1], ev);
  std::optional<std::pair<float, float>> natural;
  if (auto it = a.natural_sizes.find(slot); it != a.natural_sizes.end()) natural = it->second;
  std::optional<float> ratio;
  if (ls.aspect_ratio_present && std::isfinite(ls.aspect_ratio) && ls.aspect_ratio > 0)
    ratio = ls.aspect_ratio;
  else if (natural && natural->second > 0 && std::isfinite(natural->first / natural->second) &&
           natural->first / natural->second > 0)
    ratio = natural->first / natural->second;
  bool edges_in_ratio = border_box && ls.aspect_ratio_present && !ls.content_aspect;
  float eh2 = edges_in_ratio ? eh : 0, ev2 = edges_in_ratio ? ev : 0;
  float w = 0, h = 0;
  if (cw && !ch) {
    w = *cw;
    h = ratio ? std::max((w + eh2) / *ratio - ev2, 0.0f) : (natural ? natural->second : 0);
  } else if (ch && !cw) {
    h = *ch;
    w = ratio ? std::max((h + ev2) * *ratio - eh2, 0.0f) : (natural ? natural->first : 0);
  } else if (cw && ch) {
    w = *cw;
    h = *ch;
  } else {
    w = natural ? natural->first : 0;
    h = natural && ratio ? std::max((w + eh2) / *ratio - ev2, 0.0f) : 0;
  }
  box.border_box_width = w + eh;
  box.border_box_height = h + ev;
  box.outer_width = std::max(box.border_box_width + box.margin_left + margin_right, 0.0f);
  box.outer_height = std::max(box.border_box_height + box.margin_top + margin_bottom, 0.0f);
  const style::Field& shift = style::read_field(eff->style, prop::baseline_shift);
  if (const auto* l = std::get_if<style::StyleLength>(&shift)) box.baseline_shift = resolve_calc_px(*l, cx.get(), 0);
  box.vertical_align = static_cast<std::uint8_t>(number_of(*eff, prop::vertical_align));
  return box;
}

float paragraph_root_factor(const Arena& a, std::uint32_t slot) {
  if (a.fit_scales.empty()) return 1.0f;
  std::uint32_t root = slot;
  while (auto p = a.parent_of(root)) {
    if (a.kind_of(*p) != NodeKind::Text) break;
    root = *p;
  }
  auto it = a.fit_scales.find(root);
  return it == a.fit_scales.end() ? 1.0f : it->second;
}

void append_text_run(const Arena& a, std::uint32_t slot, std::vector<TextRun>& runs, float factor) {
  const style::StyleRecord& own = a.style_of(slot);
  TextStyle s = text_style_from_core(own);
  s.hyphens = static_cast<std::uint8_t>(number_of(own, prop::hyphens));
  s.text_transform = static_cast<std::uint8_t>(number_of(own, prop::text_transform));
  s.resolved = own.declared;
  style::PropertySet wanted;
  for (style::PropertyId p : kTextProperties) wanted.set(p);
  for_each_property_source(a, slot, wanted,
                           [&](const style::StyleRecord& r, const style::PropertySet& set, SourceKind,
                               std::uint32_t) {
                             apply_text_properties(s, r, set);
                             for (int i = 0; i < 6; ++i) s.resolved.words[i] |= set.words[i];
                           });
  std::optional<char32_t> previous;
  std::size_t first = runs.size();
  build_text_runs(a, slot, s, runs, previous);
  if (factor == 1.0f) return;
  for (std::size_t i = first; i < runs.size(); ++i) {
    TextRun& r = runs[i];
    for (float* f : {&r.font_size, &r.letter_spacing, &r.inline_start, &r.inline_end, &r.clone_start,
                     &r.clone_end, &r.break_start, &r.break_end})
      *f *= factor;
    if (r.line_height.tag == style::LineHeight::Px) r.line_height.value *= factor;
  }
}

void append_paragraph_runs(const Arena& a, std::uint32_t slot, std::vector<TextRun>& runs) {
  append_text_run(a, slot, runs, paragraph_root_factor(a, slot));
}

void collect_run_nodes(const Arena& a, std::uint32_t slot, std::vector<std::uint32_t>& slots) {
  if (attribute_text(a.attributes_of(slot), key::text)) {
    slots.push_back(slot);
    return;
  }
  for (std::uint32_t c : a.children_of(slot)) {
    if (a.kind_of(c) == NodeKind::Text && !display_none(a, c))
      collect_run_nodes(a, c, slots);
    else if (a.kind_of(c) == NodeKind::Image && is_displayed_inline_image(a, c))
      slots.push_back(c);
  }
}

}  // namespace kernel::arena
