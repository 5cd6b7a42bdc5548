#include "kernel/arena/lower.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/ascii.h"
#include "kernel/arena/lengths.h"
#include "kernel/style/tokenizer.h"

namespace kernel::arena {

namespace prop = kernel::style::prop;
using style::LengthTag;
using style::StyleLength;

namespace {

constexpr double kPixelLimit = 33554432.0;

float finish_px(double d) {
  if (std::isnan(d)) return 0;
  return static_cast<float>(std::clamp(d, -kPixelLimit, kPixelLimit)) + 0.0f;
}

StyleLength length_field(const style::StyleRecord& r, style::PropertyId p) {
  const style::Field& f = style::read_field(r.style, p);
  if (const auto* l = std::get_if<StyleLength>(&f)) return *l;
  if (const auto* n = std::get_if<float>(&f)) return StyleLength::px(*n);
  return StyleLength();
}
float number_field(const style::StyleRecord& r, style::PropertyId p) {
  const style::Field& f = style::read_field(r.style, p);
  if (const auto* n = std::get_if<float>(&f)) return *n;
  if (const auto* l = std::get_if<StyleLength>(&f); l && l->tag == LengthTag::Px) return l->value;
  return 0;
}
std::uint8_t keyword_field(const style::StyleRecord& r, style::PropertyId p) {
  const style::Field& f = style::read_field(r.style, p);
  if (const auto* k = std::get_if<style::Keyword>(&f)) return k->value;
  return 0;
}

bool segment_outside(std::uint8_t x, std::uint8_t y, const LengthContext& cx) {
  const style::ResolveEnv& e = cx.env;
  return x >= e.segment_columns || y >= e.segment_rows ||
         std::size_t{y} * e.segment_columns + x >= e.segments.size();
}

template <std::size_t N>
std::uint8_t table(const std::uint8_t (&t)[N], std::uint8_t v) {
  return v < N ? t[v] : 0;
}

}  // namespace

float resolve_calc_px(const StyleLength& value, const LengthContext& context, float basis) {
  StyleLength v = value;
  if (v.tag != LengthTag::Px && v.tag != LengthTag::Percent && v.tag != LengthTag::PercentPx) {
    StyleLength r = style::resolve_length_px(value, context.env);
    if (r.tag != LengthTag::Auto || value.tag == LengthTag::Auto) v = r;
  }
  double d;
  switch (v.tag) {
    case LengthTag::Px:
      return v.value;
    case LengthTag::Percent:
      d = static_cast<double>(basis) * v.value / 100.0;
      break;
    case LengthTag::PercentPx:
      d = static_cast<double>(basis) * v.value / 100.0 + v.value2;
      break;
    case LengthTag::Calc: {
      if (!v.calc) return 0;
      std::optional<double> r;
      if (const auto* node = std::get_if<style::CalcNode>(&v.calc->value)) {
        r = style::eval_calc_px(*node, context.env, basis);
        if (!r)
          if (auto s = style::substitute_calc_refs(*node, context.env))
            r = style::eval_calc_px(*s, context.env, basis);
      } else if (auto s = style::substitute_style_vars(v.calc, context.env)) {
        r = style::resolve_length_with_base(*s, context.env, basis);
      }
      if (!r) return 0;
      d = *r;
      break;
    }
    default:
      return 0;
  }
  return finish_px(d);
}

void visit_var_references(std::string_view text,
                          const std::function<void(std::string_view)>& visit) {
  style::TokenList list(text);
  const auto& tokens = list.tokens();
  // The token list is flat: nested blocks and fallbacks come in text order.
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const style::Token& t = tokens[i];
    if (t.type != style::TokenType::Function || !base::ascii_iequals(t.text, "var")) continue;
    std::size_t j = i + 1;
    while (j < tokens.size() && tokens[j].type == style::TokenType::Whitespace) ++j;
    if (j < tokens.size() && j < t.block_end && tokens[j].type == style::TokenType::Ident)
      visit(tokens[j].text);
  }
}

bool expression_needs_basis(const LengthContext& context, const style::CalcHandle& expression) {
  if (!expression) return false;
  auto leaf_needs_basis = [&](const style::CalcNode& n) {
    switch (n.kind) {
      case style::CalcNodeKind::Leaf:
        return n.unit == style::CalcUnit::Percent || style::is_container_unit_leaf(n);
      case style::CalcNodeKind::Var:
        return n.name && context.is_flagged_variable(*n.name);
      case style::CalcNodeKind::ObservationVar:
        return n.b >= 9;  // the bar and guide families wait for layout
      default:
        return false;
    }
  };
  if (const auto* node = std::get_if<style::CalcNode>(&expression->value))
    return style::style_value_any(*node, leaf_needs_basis);
  const auto& text = std::get<style::DeferredDeclaration>(expression->value).text;
  bool flagged = false;
  visit_var_references(text, [&](std::string_view name) {
    flagged = flagged || context.is_flagged_variable(name);
  });
  if (flagged) return true;
  auto substituted = style::substitute_style_vars(expression, context.env);
  if (substituted && substituted->tag == LengthTag::Calc && substituted->calc &&
      substituted->calc != expression)
    return expression_needs_basis(context, substituted->calc);
  return substituted && (substituted->tag == LengthTag::Percent ||
                         substituted->tag == LengthTag::PercentPx);
}

bool value_outside_context(const StyleLength& value, const LengthContext& context) {
  if (value.tag == LengthTag::Segment) return segment_outside(value.b0, value.b1, context);
  if (value.tag != LengthTag::Calc || !value.calc) return false;
  const auto* node = std::get_if<style::CalcNode>(&value.calc->value);
  return node && style::style_value_any(*node, [&](const style::CalcNode& n) {
           return n.kind == style::CalcNodeKind::SegmentVar && segment_outside(n.b, n.c, context);
         });
}

std::shared_ptr<const style::StyleRecord> style_within_context(
    const std::shared_ptr<const style::StyleRecord>& record, const LengthContext& context) {
  // Only segment references can fall outside a context: a context that has
  // no segment grid is only asked about the few lengths that name one.
  std::vector<style::PropertyId> outside;
  for (unsigned w = 0; w < 6; ++w) {
    for (std::uint64_t bits = record->declared.words[w]; bits != 0; bits &= bits - 1) {
      auto id = static_cast<style::PropertyId>(w * 64 + static_cast<unsigned>(std::countr_zero(bits)));
      if (id >= style::kPropertyCount || style::property_value_kind(id) != style::ValueKind::Length)
        continue;
      const style::Field& f = style::read_field(record->style, id);
      if (const auto* l = std::get_if<StyleLength>(&f); l && value_outside_context(*l, context))
        outside.push_back(id);
    }
  }
  if (outside.empty()) return record;
  auto copy = std::make_shared<style::StyleRecord>(*record);
  const style::StyleRecord defaults;
  for (style::PropertyId id : outside) {
    StyleLength d = length_field(defaults, id);
    if (d.tag != LengthTag::Auto && d.tag != LengthTag::Px && d.tag != LengthTag::Percent)
      d = StyleLength::px(0);
    style::write_field(copy->style, id) = d;
  }
  return copy;
}

std::array<float, 4> used_border_widths(const style::StyleRecord& r) {
  constexpr style::PropertyId widths[4] = {prop::border_width_top, prop::border_width_right,
                                           prop::border_width_bottom, prop::border_width_left};
  constexpr style::PropertyId styles[4] = {prop::border_style_top, prop::border_style_right,
                                           prop::border_style_bottom, prop::border_style_left};
  std::array<float, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    std::uint8_t s = keyword_field(r, styles[i]);
    float w = number_field(r, widths[i]);
    out[i] = (s == 0 || s == 1 || std::isnan(w)) ? 0.0f : std::max(w, 0.0f);  // none, hidden
  }
  return out;
}

std::array<float, 4> snap_border_widths(const style::StyleRecord& r, const LengthContext& cx) {
  std::array<float, 4> w = used_border_widths(r);
  if (cx.cell_mode_borders) {
    for (std::size_t i = 0; i < 4; ++i)
      if (w[i] > 0) w[i] = (i % 2 == 0) ? 16.0f : 8.0f;
  } else if (cx.device_pixel_snap && cx.device_scale > 0) {
    float d = cx.device_scale;
    for (float& x : w)
      if (x > 0) x = std::max(std::floor(d * x + 0.001f), 1.0f) / d;
  }
  return w;
}

StyleLength snap_length_to_cell(const StyleLength& value, const LengthContext& cx, float step) {
  if (!cx.cell_mode_lengths) return value;
  auto round_to = [step](double p) {
    double units = std::max(std::ceil(std::fabs(p / step) - 0.5), 0.0);
    double r = std::copysign(units * step, p);
    return StyleLength::px(static_cast<float>(r) + 0.0f);
  };
  StyleLength r = style::resolve_length_px(value, cx.env);
  if (r.tag == LengthTag::Px) return round_to(r.value);
  if (r.tag == LengthTag::PercentPx && r.value == 0) return round_to(r.value2);
  if (r.tag == LengthTag::Calc && r.calc) {
    const auto* node = std::get_if<style::CalcNode>(&r.calc->value);
    if (!node) return value;
    auto a = style::eval_calc_px(*node, cx.env, 0.0);
    auto b = style::eval_calc_px(*node, cx.env, 10000.0);
    if (a && b && *a == *b) return round_to(std::clamp(*a, -kPixelLimit, kPixelLimit));
  }
  return value;
}

bool mirrors_sides_in_rtl(const style::StyleRecord& r, SideBox box) {
  static constexpr style::PropertyId flags[3] = {prop::padding_inline_sides,
                                                 prop::margin_inline_sides,
                                                 prop::inset_inline_sides};
  static constexpr style::PropertyId lefts[3] = {prop::padding_left, prop::margin_left, prop::left};
  static constexpr style::PropertyId rights[3] = {prop::padding_right, prop::margin_right,
                                                  prop::right};
  auto b = static_cast<std::size_t>(box);
  if (keyword_field(r, flags[b]) != 0) return true;
  if (r.second.has(lefts[b]) || r.second.has(rights[b])) return false;
  for (style::PropertyId p : {lefts[b], rights[b]}) {
    LengthTag t = length_field(r, p).tag;
    if (t == LengthTag::SafeArea || t == LengthTag::Segment || t == LengthTag::Calc) return false;
  }
  return true;
}

LayoutStyle build_layout_style(const std::shared_ptr<const style::StyleRecord>& record,
                               NodeKind kind, const LengthContext& context) {
  LoweringScope scope;
  LayoutStyle out;
  std::shared_ptr<const style::StyleRecord> within = style_within_context(record, context);
  const style::StyleRecord& r = *within;

  static constexpr std::uint8_t kDisplay[] = {0, 2, 3, 4};
  out.display = kind == NodeKind::Head
                    ? EngineDisplay::None
                    : static_cast<EngineDisplay>(table(kDisplay, keyword_field(r, prop::display)));
  out.direction = keyword_field(r, prop::direction);
  out.box_sizing = static_cast<std::uint8_t>(1 - std::min<std::uint8_t>(keyword_field(r, prop::box_sizing), 1));

  // Overflow: visible 0, hidden 1, scroll 2, auto 3, clip 4.
  std::uint8_t ox = keyword_field(r, prop::overflow_x), oy = keyword_field(r, prop::overflow_y);
  if (is_scrolling_kind(kind) && !r.declared.has(prop::overflow_y)) oy = 3;
  auto pair = [](std::uint8_t v, std::uint8_t other) {
    bool other_scrolls = other == 1 || other == 2 || other == 3;
    switch (v) {
      case 0:
        return other_scrolls ? EngineOverflow::Scroll : EngineOverflow::Visible;
      case 1:
        return EngineOverflow::Hidden;
      case 2:
      case 3:
        return EngineOverflow::Scroll;
      default:
        return other_scrolls ? EngineOverflow::Hidden : EngineOverflow::Clip;
    }
  };
  out.overflow_x = pair(ox, oy);
  out.overflow_y = pair(oy, ox);

  auto sizing = [&](style::PropertyId p) { return size_compact_length(length_field(r, p), context); };
  out.size[0] = sizing(prop::width);
  out.size[1] = sizing(prop::height);
  out.min_size[0] = sizing(prop::min_width);
  out.min_size[1] = sizing(prop::min_height);
  out.max_size[0] = sizing(prop::max_width);
  out.max_size[1] = sizing(prop::max_height);
  out.flex_basis = sizing(prop::flex_basis);

  const style::Field& ar = style::read_field(r.style, prop::aspect_ratio);
  if (const auto* a = std::get_if<style::AspectRatio>(&ar); a && a->given) {
    float q = a->width / a->height;
    if (a->width > 0 && a->height > 0 && std::isfinite(q) && q > 0) {
      out.aspect_ratio_present = 1;
      out.aspect_ratio = q;
      out.content_aspect = a->automatic ? 1 : 0;
    }
  }

  // Engine side order: left, right, top, bottom.
  constexpr style::PropertyId insets[4] = {prop::left, prop::right, prop::top, prop::bottom};
  constexpr style::PropertyId margins[4] = {prop::margin_left, prop::margin_right,
                                            prop::margin_top, prop::margin_bottom};
  constexpr style::PropertyId paddings[4] = {prop::padding_left, prop::padding_right,
                                             prop::padding_top, prop::padding_bottom};
  constexpr float steps[4] = {8, 8, 16, 16};
  bool sticky = keyword_field(r, prop::position_type) == 3;
  for (std::size_t i = 0; i < 4; ++i) {
    out.inset[i] = sticky ? CompactLength::automatic() : compact_length(length_field(r, insets[i]), context);
    out.margin[i] = compact_length(snap_length_to_cell(length_field(r, margins[i]), context, steps[i]), context);
    out.padding[i] =
        compact_padding_length(snap_length_to_cell(length_field(r, paddings[i]), context, steps[i]), context, 0);
  }
  std::array<float, 4> borders = snap_border_widths(r, context);  // top, right, bottom, left
  out.border[0] = CompactLength::length(borders[3]);
  out.border[1] = CompactLength::length(borders[1]);
  out.border[2] = CompactLength::length(borders[0]);
  out.border[3] = CompactLength::length(borders[2]);

  static constexpr std::uint8_t kJustifyContent[] = {3, 4, 5, 7, 9, 8, 0, 1, 2};
  static constexpr std::uint8_t kAlignItems[] = {3, 4, 9, 10, 11, 0, 1, 2, 5, 6};
  static constexpr std::uint8_t kAlignSelf[] = {0, 3, 4, 9, 10, 11, 1, 2, 5, 6};
  static constexpr std::uint8_t kAlignContent[] = {3, 4, 5, 6, 7, 9, 8, 0, 1, 2};
  static constexpr std::uint8_t kJustifyItems[] = {0, 11, 9, 1, 2, 5, 6, 3, 4, 7, 8, 10, 1, 2, 5,
                                                   6, 3, 4, 9, 7, 8, 1, 2, 5, 6, 3, 4, 9, 7, 8};
  static constexpr std::uint8_t kGridFlow[] = {0, 0, 1, 2, 3};
  static constexpr std::uint8_t kPosition[] = {1, 2, 0, 1, 3};
  out.justify_content[1] = table(kJustifyContent, keyword_field(r, prop::justify_content));
  out.align_items[1] = table(kAlignItems, keyword_field(r, prop::align_items));
  std::uint8_t self = keyword_field(r, prop::align_self);
  out.align_self[0] = self == 0 ? 255 : 0;
  out.align_self[1] = table(kAlignSelf, self);
  out.align_content[1] = table(kAlignContent, keyword_field(r, prop::align_content));
  std::uint8_t ji = keyword_field(r, prop::justify_items);
  out.justify_items[0] = (ji >= 12 && ji <= 20) ? 2 : 0;
  out.justify_items[1] = table(kJustifyItems, ji);
  out.flex_grow = number_field(r, prop::flex_grow);
  out.flex_shrink = number_field(r, prop::flex_shrink);
  out.flex_wrap = keyword_field(r, prop::flex_wrap);
  out.flex_direction = keyword_field(r, prop::flex_direction);
  out.grid_auto_flow = table(kGridFlow, keyword_field(r, prop::grid_auto_flow));
  out.position = static_cast<EnginePosition>(table(kPosition, keyword_field(r, prop::position_type)));
  bool form = kind == NodeKind::TextInput || kind == NodeKind::Control;
  out.form_control[0] = out.form_control[1] = form ? 1 : 0;
  out.replaced = (kind == NodeKind::Image || kind == NodeKind::Svg || kind == NodeKind::Canvas ||
                  kind == NodeKind::WebView || kind == NodeKind::Video)
                     ? 1
                     : 0;

  // Gaps are px numbers in the computed style; cell mode rounds them.
  float gaps[2] = {number_field(r, prop::column_gap), number_field(r, prop::row_gap)};
  for (int i = 0; i < 2; ++i) {
    StyleLength g = snap_length_to_cell(StyleLength::px(gaps[i]), context, i == 0 ? 8.0f : 16.0f);
    out.gap[i] = CompactLength::length(g.value);
  }
  // Grid templates, line names and placements have no grammar in this build
  // yet: the extras stay at their defaults and are not allocated.
  scope.close(out);
  return out;
}

}  // namespace kernel::arena
