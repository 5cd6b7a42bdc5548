#include "kernel/arena/bar_layout.h"

#include <algorithm>
#include <cmath>

#include "kernel/arena/calc_handles.h"
#include "kernel/arena/context.h"
#include "kernel/arena/controls.h"
#include "kernel/arena/lower.h"
#include "kernel/arena/sources.h"
#include "kernel/attributes/attributes.h"

namespace kernel::arena {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;
using style::LengthTag;
using style::StyleLength;

namespace {

float zero_nan(float v) {
  return std::isnan(v) ? 0.0f : v;
}

bool rtl_of(const Arena& arena, std::uint32_t slot) {
  return computed_keyword(style_source_for_property(arena, slot, prop::direction), prop::direction) != 0;
}

StyleLength length_of(const style::StyleRecord& r, style::PropertyId p) {
  const style::Field& f = style::read_field(r.style, p);
  if (const auto* l = std::get_if<StyleLength>(&f)) return *l;
  return StyleLength();
}

struct SizeClass {
  int kind = 0;  // 0 auto, 1 definite, 2 needs the basis
  float value = 0;
};

SizeClass size_class(CompactLength size, const std::pair<bool, float>& pad,
                     const std::pair<bool, float>& border, bool content_box, CompactLength min,
                     CompactLength max, bool has_ratio) {
  SizeClass c;
  if (size.is_auto()) {
    c.kind = 0;
  } else if (size.is_percent() || (!size.is_length() && !size.is_calc())) {
    c.kind = 2;
  } else {
    c.kind = 1;
    if (size.is_length()) {
      c.value = size.value();
    } else {
      c.value = resolve_calc_handle(size.handle(), 0);
      if (calc_handle_uses_percentage(size.handle())) c.kind = 2;
    }
    if (c.kind == 1 && content_box) {
      if (pad.first && border.first)
        c.value += pad.second + border.second;
      else
        c.kind = 2;
    }
  }
  if (!(min.is_auto() && max.is_auto() && !has_ratio)) c.kind = 2;
  return c;
}

struct AxisInput {
  bool placed = false;
  std::uint32_t mode = 0;
  float extent = 0;
  SizeClass size;
  SideClass inset_start, inset_end, margin_start, margin_end;
  bool horizontal = false;
};

// Start and end offsets and their derived flags for one axis, or zeros.
std::array<float, 2> solve_axis(const AxisInput& in, bool out_of_flow, bool rtl,
                                std::array<std::uint8_t, 2>& flags) {
  flags = {0, 0};
  if (!in.placed) return {0, 0};
  const SizeClass& K = in.size;
  if (K.kind == 2 || in.inset_start.kind == 2 || in.inset_end.kind == 2 ||
      in.margin_start.kind == 2 || in.margin_end.kind == 2)
    return {0, 0};
  auto v = [](const SideClass& s) { return s.kind == 0 ? 0.0f : s.value.value_or(0); };
  bool g = in.mode == 2 ? K.kind != 0 : in.mode == 0;
  bool D = K.kind == 1 && g;
  float start = 0, end = 0;
  enum { StartFirst, EndFirst } rule = StartFirst;
  if (out_of_flow) {
    bool both_definite = in.inset_start.kind == 1 && in.inset_end.kind == 1;
    if (both_definite && D) {
      if (in.margin_start.kind == 0 || in.margin_end.kind == 0) return {0, 0};
      if (in.horizontal && rtl) {
        end = v(in.inset_end) + v(in.margin_end);
        g = true;
        rule = EndFirst;
      } else {
        start = v(in.inset_start) + v(in.margin_start);
        g = false;
        rule = StartFirst;
      }
    } else {
      start = v(in.inset_start) + v(in.margin_start);
      end = v(in.inset_end) + v(in.margin_end);
      if (in.inset_end.kind != 1) g = false;
      rule = in.inset_start.kind == 1 ? StartFirst : EndFirst;
    }
  } else if (in.horizontal) {
    if (K.kind == 0) {
      start = v(in.margin_start);
      end = v(in.margin_end);
      rule = StartFirst;
    } else {
      if (in.margin_start.kind == 0 || in.margin_end.kind == 0) return {0, 0};
      end = v(in.margin_end);
      if (rtl) {
        rule = EndFirst;
      } else {
        start = v(in.margin_start);
        g = false;
        rule = StartFirst;
      }
    }
  } else {
    start = v(in.margin_start);
    g = false;
    rule = StartFirst;
  }
  float C = in.extent, S = K.value;
  std::array<float, 2> raw{0, 0};
  std::array<std::uint8_t, 2> f{0, 0};
  if (rule == StartFirst) {
    if (D && !g) {
      raw = {start, C - start - S};
      f = {0, 1};
    } else {
      raw = {std::max(start, 0.0f), g ? std::max(end, 0.0f) : 0.0f};
    }
  } else {
    if (D && g) {
      raw = {C - end - S, end};
      f = {1, 0};
    } else if (g) {
      raw = {0, std::max(end, 0.0f)};
    } else {
      return {0, 0};
    }
  }
  std::array<float, 2> stored{};
  for (int i = 0; i < 2; ++i) {
    stored[i] = std::max(zero_nan(raw[i]), 0.0f);
    if (raw[i] < 0) f[i] = 0;
  }
  if (stored[0] + stored[1] > C) return {0, 0};
  flags = f;
  return stored;
}

}  // namespace

BarOffsets bar_offsets_in_pass(const Arena& arena, const BarRecord& bar) {
  BarOffsets out;
  std::uint32_t slot = bar.node;
  bool x_placed = static_cast<std::uint32_t>(bar.placement.width_mode) < 3;
  bool y_placed = static_cast<std::uint32_t>(bar.placement.height_mode) < 3;
  if (!x_placed && !y_placed) return out;
  if (arena.container_query_nodes.contains(slot) || arena.host_placed_bars.contains(slot)) return out;
  auto eff = effective_style_for(arena, slot);
  bool sized = false;
  for (style::PropertyId p : {prop::width, prop::height})
    if (eff->declared.has(p)) {
      LengthTag t = length_of(*eff, p).tag;
      sized = sized || (t != LengthTag::Auto && t != LengthTag::Percent);
    }
  for (style::PropertyId p : {prop::margin_top, prop::margin_right, prop::margin_bottom,
                              prop::margin_left, prop::top, prop::right, prop::bottom, prop::left})
    sized = sized || eff->declared.has(p);
  if (!sized) return out;

  LoweringScope scope;
  auto parent = arena.parent_of(slot);
  LengthContext context = style_needs_own_context(*eff)
                              ? build_length_context(arena, slot, parent.has_value(), parent.value_or(0))
                              : arena.base_context;
  AxisInput ax, ay;
  bool out_of_flow = false;
  bool rtl = rtl_of(arena, slot);
  {
    CurrentLengthContext install(context);
    LayoutStyle ls = build_layout_style(eff, arena.kind_of(slot), context);
    if (rtl) {
      const style::StyleRecord& own = arena.style_of(slot);
      if (mirrors_sides_in_rtl(own, SideBox::Padding)) std::swap(ls.padding[0], ls.padding[1]);
      if (mirrors_sides_in_rtl(own, SideBox::Margin)) std::swap(ls.margin[0], ls.margin[1]);
      if (mirrors_sides_in_rtl(own, SideBox::Inset)) std::swap(ls.inset[0], ls.inset[1]);
    }
    bool content_box = ls.box_sizing == 1;
    bool ratio = ls.aspect_ratio_present != 0;
    ax.size = size_class(ls.size[0], pair_is_basis_free(ls.padding[0], ls.padding[1]),
                         pair_is_basis_free(ls.border[0], ls.border[1]), content_box, ls.min_size[0],
                         ls.max_size[0], ratio);
    ay.size = size_class(ls.size[1], pair_is_basis_free(ls.padding[2], ls.padding[3]),
                         pair_is_basis_free(ls.border[2], ls.border[3]), content_box, ls.min_size[1],
                         ls.max_size[1], ratio);
    out_of_flow = ls.position == EnginePosition::Absolute || ls.position == EnginePosition::Fixed;
    auto insets = classify_rect_sides(ls.inset);    // top, right, bottom, left
    auto margins = classify_rect_sides(ls.margin);
    ax.inset_start = insets[3];
    ax.inset_end = insets[1];
    ax.margin_start = margins[3];
    ax.margin_end = margins[1];
    ay.inset_start = insets[0];
    ay.inset_end = insets[2];
    ay.margin_start = margins[0];
    ay.margin_end = margins[2];
    scope.close(ls);
  }
  ax.placed = x_placed;
  ax.mode = static_cast<std::uint32_t>(bar.placement.width_mode);
  ax.extent = bar.placement.width;
  ax.horizontal = true;
  ay.placed = y_placed;
  ay.mode = static_cast<std::uint32_t>(bar.placement.height_mode);
  ay.extent = bar.placement.height;
  std::array<std::uint8_t, 2> fx, fy;
  auto h = solve_axis(ax, out_of_flow, rtl, fx);
  auto v = solve_axis(ay, out_of_flow, rtl, fy);
  out.offsets = {v[0], h[1], v[1], h[0]};
  out.derived[0] = fy[0];
  out.derived[1] = fx[1];
  out.derived[2] = fy[1];
  out.derived[3] = fx[0];
  return out;
}

IgnoredEdges safe_area_ignored_edges(const Arena& arena, std::uint32_t slot, SafeAreaRegion region) {
  const style::Field& f = style::read_field(arena.style_of(slot).style, prop::safe_area_ignore);
  std::uint32_t e = 0;
  if (const auto* u = std::get_if<std::uint32_t>(&f)) e = *u;
  if (e == 0) return {};
  bool container = e & 1, keyboard = e & 2;
  if ((container || keyboard) && !(region == SafeAreaRegion::Container ? container : keyboard))
    return {};
  bool lead = false, trail = false;
  if (e & 0xC0) {
    bool rtl = rtl_of(arena, slot);
    bool leading = e & 0x40, trailing = e & 0x80;
    lead = rtl ? trailing : leading;   // the left edge
    trail = rtl ? leading : trailing;  // the right edge
  }
  IgnoredEdges out;
  out.left = (e & 0x20) || lead;
  out.right = (e & 0x08) || trail;
  out.top = (e & 0x04) != 0;
  out.bottom = (e & 0x10) != 0;
  if (!out.left && !out.right && !out.top && !out.bottom) out = {1, 1, 1, 1};
  return out;
}

bool has_transparent_navigation_bar(const Arena& arena, std::uint32_t slot) {
  auto t = attribute_text(arena.attributes_of(slot), key::navigationBar);
  return t && *t == "transparent";
}

EdgeInsets keyboard_insets_for(const Arena& arena, std::uint32_t slot) {
  if (arena.keyboard_off || arena.keyboard_exempt.contains(slot) || arena.keyboard_frames.empty())
    return {};
  if (safe_area_ignored_edges(arena, slot, SafeAreaRegion::Keyboard).bottom) return {};
  auto it = arena.keyboard_frames.find(slot);
  if (it == arena.keyboard_frames.end()) return {};
  const KeyboardFrame& k = it->second;
  bool counts = k.x < k.container_width && k.width > 0 && k.height > 0 && k.y + k.height > 0 &&
                k.y < k.container_height && k.x + k.width > 0 && (k.visible & 1);
  if (!counts) return {};
  return {0, 0, k.container_height - std::max(k.y, 0.0f), 0};
}

bool has_safe_area_properties(const style::StyleRecord& r) {
  for (style::PropertyId p :
       {prop::additional_safe_area_top, prop::additional_safe_area_right,
        prop::additional_safe_area_bottom, prop::additional_safe_area_left, prop::safe_area_padding_top,
        prop::safe_area_padding_right, prop::safe_area_padding_bottom, prop::safe_area_padding_left}) {
    StyleLength l = length_of(r, p);
    if (l.tag != LengthTag::Px || l.value != 0) return true;
  }
  return false;
}

SafeAreaValues resolve_safe_area_properties(const style::StyleRecord& r, const LengthContext& cx) {
  SafeAreaValues out;
  if (!has_safe_area_properties(r)) return out;
  EdgeInsets defaults = cx.default_safe_area_padding.value_or(EdgeInsets{});
  const style::PropertyId add[4] = {prop::additional_safe_area_top, prop::additional_safe_area_right,
                                    prop::additional_safe_area_bottom, prop::additional_safe_area_left};
  const style::PropertyId pad[4] = {prop::safe_area_padding_top, prop::safe_area_padding_right,
                                    prop::safe_area_padding_bottom, prop::safe_area_padding_left};
  float* add_out[4] = {&out.additional.top, &out.additional.right, &out.additional.bottom,
                       &out.additional.left};
  float* pad_out[4] = {&out.padding.top, &out.padding.right, &out.padding.bottom, &out.padding.left};
  const float pad_default[4] = {defaults.top, defaults.right, defaults.bottom, defaults.left};
  for (int i = 0; i < 4; ++i) {
    StyleLength a = length_of(r, add[i]);
    *add_out[i] = (a.tag == LengthTag::Calc && expression_needs_basis(cx, a.calc))
                      ? 0.0f
                      : resolve_calc_px(a, cx, 0);
    StyleLength p = length_of(r, pad[i]);
    if (p.tag == LengthTag::Auto)
      *pad_out[i] = pad_default[i];
    else if (p.tag == LengthTag::Calc && expression_needs_basis(cx, p.calc))
      *pad_out[i] = 0;
    else
      *pad_out[i] = std::max(zero_nan(resolve_calc_px(p, cx, 0)), 0.0f);
  }
  out.present = 1;
  return out;
}

SafeAreaValues safe_area_properties_for(const Arena& arena, std::uint32_t slot) {
  if (!arena.safe_area_property_nodes.contains(slot)) return {};
  const style::StyleRecord& own = arena.style_of(slot);
  if (!style_needs_own_context(own)) return resolve_safe_area_properties(own, arena.base_context);
  auto parent = arena.parent_of(slot);
  return resolve_safe_area_properties(
      own, build_length_context(arena, slot, parent.has_value(), parent.value_or(0)));
}

SafeAreaValues bar_safe_area_properties_for(const Arena& arena, std::uint32_t slot) {
  SafeAreaValues v = safe_area_properties_for(arena, slot);
  if (v.present && is_counted_bar(arena, slot))
    if (auto it = arena.bar_safe_area_overrides.find(slot); it != arena.bar_safe_area_overrides.end())
      v.additional = it->second;
  return v;
}

EdgeInsets safe_area_insets_for(const Arena& arena, const BarRecord& bar, const EdgeInsets& offsets,
                                bool apply_ignores, bool include_keyboard) {
  if (bar.content_placement.is_none() || arena.excluded_bars.contains(bar.node)) return {};
  EdgeInsets base;
  if (auto it = arena.safe_area_insets.find(bar.node); it != arena.safe_area_insets.end())
    base = it->second;
  if (apply_ignores) {
    IgnoredEdges e = safe_area_ignored_edges(arena, bar.node, SafeAreaRegion::Container);
    if (e.top || has_transparent_navigation_bar(arena, bar.node)) base.top = 0;
    if (e.right) base.right = 0;
    if (e.bottom) base.bottom = 0;
    if (e.left) base.left = 0;
  }
  float keyboard = include_keyboard ? keyboard_insets_for(arena, bar.node).bottom : 0.0f;
  SafeAreaValues p = bar_safe_area_properties_for(arena, bar.node);
  float combined[4] = {std::max(base.top + p.additional.top, 0.0f),
                       std::max(base.right + p.additional.right, 0.0f),
                       std::max(std::max(base.bottom + p.additional.bottom, 0.0f), keyboard),
                       std::max(base.left + p.additional.left, 0.0f)};
  const float padding[4] = {p.padding.top, p.padding.right, p.padding.bottom, p.padding.left};
  const float off[4] = {offsets.top, offsets.right, offsets.bottom, offsets.left};
  float result[4];
  for (int i = 0; i < 4; ++i) {
    float x = combined[i] + padding[i];
    x = x - padding[i];
    x = x - off[i];
    x = std::max(zero_nan(x), 0.0f);
    result[i] = padding[i] + x;
  }
  return {result[0], result[1], result[2], result[3]};
}

}  // namespace kernel::arena
