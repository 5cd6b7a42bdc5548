#include "kernel/arena/assembly.h"

#include <algorithm>
#include <cmath>

#include "kernel/arena/bar_layout.h"
#include "kernel/arena/calc_handles.h"
#include "kernel/arena/context.h"
#include "kernel/arena/controls.h"
#include "kernel/arena/lengths.h"
#include "kernel/arena/lower.h"
#include "kernel/arena/queries.h"
#include "kernel/arena/regions.h"
#include "kernel/arena/sources.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/text_style.h"

namespace kernel::arena {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;
using style::LengthTag;
using style::StyleLength;

namespace {

// Engine rectangle order.
constexpr int L = 0, R = 1, T = 2, B = 3;

CompactLength len(float v) {
  return CompactLength::length(v);
}
const CompactLength kZero = CompactLength::length(0);

StyleLength length_field(const style::StyleRecord& r, style::PropertyId p) {
  const style::Field& f = style::read_field(r.style, p);
  if (const auto* l = std::get_if<StyleLength>(&f)) return *l;
  return StyleLength();
}
float font_size_of(const Arena& a, std::uint32_t slot) {
  const style::Field& f = style::read_field(style_source_for_property(a, slot, prop::font_size).style, prop::font_size);
  const auto* n = std::get_if<float>(&f);
  return n ? *n : 16.0f;
}
bool holds(const style::StyleRecord& r, style::PropertyId p) {
  return r.second.has(p);
}
bool unset(const style::StyleRecord& r, style::PropertyId p) {
  return !r.declared.has(p) && !r.second.has(p);
}
// Adds to a length; other forms pass through.
CompactLength plus_if_length(CompactLength w, float d, bool floor0) {
  if (!w.is_length()) return w;
  float v = w.value() + d;
  return len(floor0 ? std::max(v, 0.0f) : v);
}

struct Lowered {
  std::shared_ptr<const style::StyleRecord> style;
  ContextRef context;
};
Lowered fresh(const Arena& a, std::uint32_t slot) {
  auto eff = effective_style_for(a, slot);
  ContextRef cx = length_context_for_style(a, slot, *eff);
  return {std::move(eff), std::move(cx)};
}

bool is_rtl(const Arena& a, std::uint32_t slot) {
  return computed_keyword(style_source_for_property(a, slot, prop::direction), prop::direction) != 0;
}

// A table's padding on one side as a caption offsets it: its pixels clamped
// at 0 plus the base when the table does not declare display and the
// padding is in pixels; the base alone otherwise.
float add_resolved_length(const style::StyleRecord& table, const style::StyleRecord& eff, style::PropertyId p,
                          const LengthContext& cx, float base) {
  StyleLength r = style::resolve_length_px(length_field(eff, p), cx.env);
  if (!table.declared.has(prop::display) && r.tag == style::LengthTag::Px) return std::max(r.value, 0.0f) + base;
  return base;
}

// A caption's margins reach over its table's paddings: each margin it does
// not declare, or declares as a length, a percentage or both, becomes
// (m%, m px + (p1 + p2) m / 100 - k); without a declared width it spans the
// table's padded width.
void caption_margins(const Arena& a, std::uint32_t slot, std::uint32_t table, const style::StyleRecord& own,
                     const LengthContext& cx, LayoutStyle& out) {
  Lowered t = fresh(a, table);
  const LengthContext& tcx = t.context.get();
  const style::StyleRecord& town = a.style_of(table);
  auto [sx, sy] = border_spacing_pair(town, tcx.cell_mode_lengths);
  (void)sy;
  bool table_swap = is_rtl(a, table) && mirrors_sides_in_rtl(*t.style, SideBox::Padding);
  style::PropertyId start = table_swap ? prop::padding_right : prop::padding_left;
  style::PropertyId end = table_swap ? prop::padding_left : prop::padding_right;
  float p1 = add_resolved_length(town, *t.style, start, tcx, sx);
  float p2 = add_resolved_length(town, *t.style, end, tcx, sx);
  float pt = add_resolved_length(town, *t.style, prop::padding_top, tcx, sx);

  Lowered c = fresh(a, slot);
  bool swap = is_rtl(a, slot) && mirrors_sides_in_rtl(*c.style, SideBox::Margin);
  struct Side {
    int index;
    style::PropertyId property;
    float k;
  };
  const Side sides[4] = {{L, swap ? prop::margin_right : prop::margin_left, p1},
                         {R, swap ? prop::margin_left : prop::margin_right, p2},
                         {T, prop::margin_top, pt},
                         {B, prop::margin_bottom, 0}};
  float percent[4] = {0, 0, 0, 0}, pixels[4] = {0, 0, 0, 0};
  for (const Side& side : sides) {
    float m_percent = 0, m_px = 0;
    if (own.declared.has(side.property)) {
      StyleLength r = style::resolve_length_px(length_field(*c.style, side.property), cx.env);
      if (r.tag == style::LengthTag::Px)
        m_px = r.value;
      else if (r.tag == style::LengthTag::Percent)
        m_percent = r.value;
      else if (r.tag == style::LengthTag::PercentPx) {
        m_percent = r.value;
        m_px = r.value2;
      } else {
        continue;  // auto, a calculation: the margin stays
      }
    }
    percent[side.index] = m_percent;
    pixels[side.index] = m_px;
    StyleLength v;
    v.tag = style::LengthTag::PercentPx;
    v.value = m_percent;
    v.value2 = m_px + (p1 + p2) * m_percent / 100 - side.k;
    out.margin[side.index] = compact_length(v, cx);
  }
  if (!own.declared.has(prop::width) && !own.declared.has(prop::min_width) && !own.declared.has(prop::max_width)) {
    float P = 100 - percent[L] - percent[R];
    StyleLength w;
    w.tag = style::LengthTag::PercentPx;
    w.value = P;
    w.value2 = (p1 + p2) * P / 100 - pixels[L] - pixels[R];
    out.size[0] = kZero;
    out.min_size[0] = compact_length_non_negative(w, cx);
  }
}

const Arena::GroupedRowGeometry* geometry_of(const Arena& a, std::optional<std::uint32_t> slot) {
  if (!slot) return nullptr;
  for (const auto& g : a.grouped_rows)
    if (g.slot == *slot) return g.kind == 2 ? nullptr : &g;
  return nullptr;
}

void row_rule(const Arena& a, std::uint32_t slot, const style::StyleRecord& own, LayoutStyle& out,
              float leading, float trailing, bool inset_step) {
  bool control = input_control_kind(a.kind_of(slot), a.attributes_of(slot)) != ControlKind::NotAControl;
  float d = leading - chrome_length_for_variable("-loram-grouped-row-inset");
  if (inset_step) {
    if (!control) {
      if (!holds(own, prop::padding_left)) out.padding[L] = plus_if_length(out.padding[L], d, true);
    } else {
      if (!holds(own, prop::margin_left)) out.margin[L] = plus_if_length(out.margin[L], d, false);
      StyleLength mw = length_field(own, prop::max_width);
      if (mw.tag == LengthTag::PercentPx && !holds(own, prop::max_width)) {
        mw.value2 -= d;
        out.max_size[0] = size_compact_length(mw, length_context_for(a, slot).get());
      }
      return;
    }
  }
  if (control) return;
  if (!holds(own, prop::padding_right) && !holds(own, prop::margin_right))
    out.padding[R] = plus_if_length(
        out.padding[R], trailing - chrome_length_for_variable("-loram-grouped-row-padding-end"), true);
}

void grouped_rows(const Arena& a, std::uint32_t slot, const style::StyleRecord& own, LayoutStyle& out) {
  auto p = a.parent_of(slot);
  auto g = p ? a.parent_of(*p) : std::nullopt;
  auto gg = g ? a.parent_of(*g) : std::nullopt;
  auto ggg = gg ? a.parent_of(*gg) : std::nullopt;
  bool h_node = is_header_or_footer_tag(a, slot);
  if (geometry_of(a, g) && !h_node) return;  // the grouped margins below
  if (h_node) {
    const auto* gp = geometry_of(a, p);
    if (!gp) return;
    if (gp->kind % 2 == 1) {
      out.size[0] = len(gp->width);
      out.margin[L] = kZero;
      out.margin[R] = kZero;
      if (!holds(own, prop::padding_left)) out.padding[L] = len(gp->leading);
      if (!holds(own, prop::padding_right)) out.padding[R] = len(gp->trailing);
    } else {
      if (!holds(own, prop::padding_left))
        out.padding[L] = len(std::max(gp->margin_left + gp->leading, 0.0f));
      else if (!holds(own, prop::margin_left) && out.margin[L] != kZero)
        out.margin[L] = len(gp->margin_left);
      if (!holds(own, prop::padding_right))
        out.padding[R] = len(std::max(gp->margin_right + gp->trailing, 0.0f));
      else if (!holds(own, prop::margin_right) && out.margin[R] != kZero)
        out.margin[R] = len(gp->margin_right);
    }
    return;
  }
  if (const auto* g3 = geometry_of(a, gg); g3 && !(p && is_header_or_footer_tag(a, *p))) {
    if (!has_default_swipe_margin(a, slot)) row_rule(a, slot, own, out, g3->leading, g3->trailing, true);
    return;
  }
  if (p && has_default_swipe_margin(a, *p)) {
    const auto* g4 = geometry_of(a, ggg);
    if (!g4 || (g && is_header_or_footer_tag(a, *g))) return;
    if (attribute_text(a.attributes_of(*p), key::swipeContent) != attribute_text(a.attributes_of(slot), key::id))
      return;
    if (!holds(own, prop::padding_left))
      out.padding[L] = plus_if_length(
          out.padding[L], g4->leading - chrome_length_for_variable("-loram-grouped-swipe-padding"), true);
    row_rule(a, slot, own, out, g4->leading, g4->trailing, false);
  }
}

bool has_ancestor_list(const Arena& a, std::uint32_t slot) {
  for (auto p = a.parent_of(slot); p; p = a.parent_of(*p))
    if (is_list_tag(a, *p)) return true;
  return false;
}

}  // namespace

PlacementContext placement_context_of(const Arena& arena, std::uint32_t slot) {
  PlacementContext pc;
  if (const BarRecord* bar = bar_record_of(arena, slot); bar && !bar->placement.is_none()) {
    const BarPlacement& p = bar->placement;
    pc.width_mode = p.width_mode;
    pc.width = p.width;
    pc.second_width = p.second_width;
    pc.height_mode = p.height_mode;
    pc.height = p.height;
    pc.second_height = p.second_height;
    for (int i = 0; i < 4; ++i) pc.side_map[i] = static_cast<std::uint8_t>((p.side_map >> (8 * i)) & 0xFF);
  }
  return pc;
}

namespace {

float px_against(CompactLength w, float basis) {
  if (w.is_length()) return w.value();
  if (w.is_percent()) return w.value() * basis;
  if (w.is_calc()) return resolve_calc_handle(w.handle(), basis);
  return 0;
}
float nan0(float v) {
  return std::isnan(v) ? 0.0f : v;
}
bool in_band(std::int32_t mode) {
  return mode >= 3 && mode <= 7;
}

// Safe areas, safe-area bars and their containers, the caller's placement,
// and the remaining flags.
void late_stages(const Arena& a, std::uint32_t slot, const style::StyleRecord& own,
                 const std::shared_ptr<const style::StyleRecord>& eff, const LengthContext& cx,
                 const PlacementContext& pc, LayoutStyle& out) {
  bool counted = is_counted_bar(a, slot);
  SafeAreaValues sa;
  // 1. Safe-area properties.
  if (a.safe_area_property_nodes.contains(slot) && !counted) {
    sa = resolve_safe_area_properties(*eff, cx);
    auto [ox, oy] = used_overflow(a, slot);
    bool scrolls = ox == 2 || ox == 3 || oy == 2 || oy == 3;
    std::array<std::uint8_t, 4> claimed = scrolls ? safe_area_bar_children(a, slot) : std::array<std::uint8_t, 4>{};
    const float add[4] = {sa.additional.top, sa.additional.right, sa.additional.bottom, sa.additional.left};
    const float pad[4] = {sa.padding.top, sa.padding.right, sa.padding.bottom, sa.padding.left};
    const int field[4] = {T, R, B, L};
    for (int e = 0; e < 4; ++e) {
      float v = std::max(std::max(add[e], 0.0f) + pad[e], 0.0f);
      if (!claimed[static_cast<std::size_t>(e)] && v > 0) out.padding[field[e]] = length_plus_px(out.padding[field[e]], v);
    }
  }
  // 2. Safe-area bar.
  if (auto [is_bar, edge] = safe_area_bar_edge(a, slot); is_bar) {
    out.position = EnginePosition::Absolute;
    LayoutExtras& x = out.extras_make_mut();
    x.safe_area_bar_edge = static_cast<std::uint8_t>(edge);
    x.flags[3] = safe_area_bar_has_region(a, slot) ? 1 : 0;
    x.flags[4] = node_used_position(a, slot) == 0 ? 1 : 0;
    auto basis_bound = [&](style::PropertyId p) {
      const style::Field& f = style::read_field(eff->style, p);
      const auto* l = std::get_if<StyleLength>(&f);
      return l && l->tag == LengthTag::Calc && expression_needs_basis(cx, l->calc);
    };
    if (edge % 2 == 1) {
      if (basis_bound(prop::width)) out.size[0] = kZero;
      if (basis_bound(prop::min_width)) out.min_size[0] = kZero;
      if (basis_bound(prop::max_width)) out.max_size[0] = CompactLength::automatic();
      if (basis_bound(prop::padding_left)) out.padding[L] = kZero;
      if (basis_bound(prop::padding_right)) out.padding[R] = kZero;
      if (basis_bound(prop::margin_left)) out.margin[L] = kZero;
      if (basis_bound(prop::margin_right)) out.margin[R] = kZero;
    } else {
      if (basis_bound(prop::height)) out.size[1] = kZero;
      if (basis_bound(prop::min_height)) out.min_size[1] = kZero;
      if (basis_bound(prop::max_height)) out.max_size[1] = CompactLength::automatic();
      if (basis_bound(prop::padding_top)) out.padding[T] = kZero;
      if (basis_bound(prop::padding_bottom)) out.padding[B] = kZero;
      if (basis_bound(prop::margin_top)) out.margin[T] = kZero;
      if (basis_bound(prop::margin_bottom)) out.margin[B] = kZero;
    }
  }
  // 3. Container of bars.
  bool has_bar_child = false;
  if (!a.safe_area_bar_nodes.empty())
    for (std::uint32_t c : a.children_of(slot))
      if (a.safe_area_bar_nodes.contains(c) && safe_area_bar_edge(a, c).first) {
        has_bar_child = true;
        break;
      }
  if (has_bar_child) {
    float c[4];  // top, right, bottom, left
    if (counted) {
      const BarRecord& bar = *bar_record_of(a, slot);
      const int bfield[4] = {T, R, B, L};
      for (int e = 0; e < 4; ++e)
        c[e] = std::max(bar.child_insets[e] - (out.border[bfield[e]].is_length() ? out.border[bfield[e]].value() : 0.0f), 0.0f);
    } else {
      EdgeInsets s;
      if (auto it = a.safe_area_insets.find(slot); it != a.safe_area_insets.end()) s = it->second;
      c[0] = sa.padding.top + std::max(s.top + sa.additional.top, 0.0f);
      c[1] = sa.padding.right + std::max(s.right + sa.additional.right, 0.0f);
      c[2] = sa.padding.bottom + std::max(s.bottom + sa.additional.bottom, 0.0f);
      c[3] = sa.padding.left + std::max(s.left + sa.additional.left, 0.0f);
    }
    LayoutExtras& x = out.extras_make_mut();
    x.flags[1] = 1;
    auto [ox, oy] = used_overflow(a, slot);
    x.flags[2] = (ox == 2 || ox == 3 || oy == 2 || oy == 3) ? 1 : 0;
    if (const BarRecord* bar = bar_record_of(a, slot)) {
      for (int i = 0; i < 4; ++i) {
        const auto& g = bar->bar_geometry[i];
        x.bar_geometry[i] = g ? OptionalTriple{1, {static_cast<float>(g->kind), g->a, g->b}} : OptionalTriple{};
      }
    }
    x.child_bar_insets[0] = c[3];
    x.child_bar_insets[1] = c[1];
    x.child_bar_insets[2] = c[0];
    x.child_bar_insets[3] = c[2];
  }
  // 4. Safe-area ignoring.
  if (a.safe_area_ignoring.contains(slot) && !counted) {
    if (out.display == EngineDisplay::Block) out.display = EngineDisplay::IsolatedBlock;
    LayoutExtras& x = out.extras_make_mut();
    x.flags[0] = 1;
    auto it = a.safe_area_facts.find(slot);
    if (it != a.safe_area_facts.end() && it->second.kind != 2) {
      const Arena::SafeAreaFacts& f = it->second;
      if (f.kind % 2 == 1) {
        x.safe_area_reach[0] = f.reach[0];
        x.safe_area_reach[1] = f.reach[1];
      } else {
        x.safe_area_edges[0] = f.values[3];
        x.safe_area_edges[1] = f.values[1];
        x.safe_area_edges[2] = f.values[0];
        x.safe_area_edges[3] = f.values[2];
        for (int i = 0; i < 4; ++i) x.pre_safe_area_padding[i] = out.padding[i];
        const int field[4] = {T, R, B, L};
        for (int e = 0; e < 4; ++e)
          if (f.values[e] > 0 && !f.flags[e]) out.padding[field[e]] = length_minus_px_floor(out.padding[field[e]], f.values[e]);
      }
    }
  }
  // 5. Placement.
  if (pc.width_mode != -1) {
    if (meets_owner_boundary(a, slot, true, false)) {
      out.display = EngineDisplay::None;
    } else {
      EdgeInsets i1, i2;
      if (counted) {
        const BarRecord& bar = *bar_record_of(a, slot);
        BarOffsets o = bar_offsets_in_pass(a, bar);
        i1 = safe_area_insets_for(a, bar, o.offsets, true, true);
        i2 = safe_area_insets_for(a, bar, o.offsets, true, false);
      }
      float h = pc.height;
      if (pc.height_mode == 3 && !a.keyboard_off && !a.keyboard_exempt.contains(slot) &&
          !a.keyboard_frames.empty() && !safe_area_ignored_edges(a, slot, SafeAreaRegion::Keyboard).bottom)
        if (auto it = a.keyboard_frames.find(slot); it != a.keyboard_frames.end()) {
          const KeyboardFrame& k = it->second;
          if (k.y + k.height > 0 && k.x + k.width > 0 && k.x < k.container_width && (k.visible & 1))
            h = std::fmin(h, k.container_height);
        }
      float W = std::max(nan0(pc.width - i1.right - i1.left), 0.0f);
      float H = std::max(nan0(h - i1.top - i1.bottom), 0.0f);
      float H2 = std::max(nan0(pc.second_height - i1.top - i1.bottom), 0.0f);
      // A side map that is not a permutation of the four sides is refused:
      // the margins stay where they are.
      bool valid_map = true;
      for (std::uint8_t b : pc.side_map) valid_map = valid_map && b < 4;
      if (valid_map) {
        const CompactLength old[4] = {out.margin[T], out.margin[R], out.margin[B], out.margin[L]};
        out.margin[T] = old[pc.side_map[0]];
        out.margin[R] = old[pc.side_map[1]];
        out.margin[B] = old[pc.side_map[2]];
        out.margin[L] = old[pc.side_map[3]];
        if (pc.side_map[0] % 2 == 1) {
          std::swap(out.size[0], out.size[1]);
          std::swap(out.min_size[0], out.min_size[1]);
          std::swap(out.max_size[0], out.max_size[1]);
        }
      }
      CurrentLengthContext base(a.base_context);
      if (pc.width_mode == 6) resolve_auto_lengths(out.size[0], out.min_size[0], out.max_size[0]);
      if (pc.height_mode == 6) resolve_auto_lengths(out.size[1], out.min_size[1], out.max_size[1]);
      if (out.position == EnginePosition::Static) out.position = EnginePosition::Relative;
      float HPB = px_against(out.padding[L], W) + px_against(out.border[L], W) + px_against(out.padding[R], W) +
                  px_against(out.border[R], W);
      float VPB = px_against(out.padding[T], W) + px_against(out.border[T], W) + px_against(out.padding[B], W) +
                  px_against(out.border[B], W);
      bool cb = out.box_sizing == 1;
      float hp = cb ? HPB : 0, vp = cb ? VPB : 0;
      if (pc.width_mode == 1) out.size[0] = out.min_size[0] = out.max_size[0] = len(std::max(nan0(W - hp), 0.0f));
      if (pc.height_mode == 1) out.size[1] = out.min_size[1] = out.max_size[1] = len(std::max(nan0(H - vp), 0.0f));
      auto capped_max = [&](CompactLength& max, float avail, float basis) {
        if (max.is_auto() || (!max.is_length() && !max.is_percent() && !max.is_calc()))
          max = len(avail);
        else
          max = len(std::min(px_against(max, basis), avail));
      };
      if (pc.width_mode >= 3 && pc.width_mode <= 6) {
        bool take = true;
        if (pc.width_mode == 4 &&
            (out.position == EnginePosition::Absolute || out.position == EnginePosition::Fixed) &&
            a.excluded_bars.contains(slot)) {
          bool area = computed_keyword(*eff, prop::position_area) != 0;
          bool anchors = eff->declared.has(prop::anchor_top) || eff->declared.has(prop::anchor_bottom);
          bool stretched = out.size[0].is_auto() && !out.inset[L].is_auto() && !out.inset[R].is_auto();
          take = area || (!anchors && !stretched);
        }
        if (take) {
          out.inset[L] = out.inset[R] = CompactLength::automatic();
          if (out.margin[L].is_auto()) out.margin[L] = kZero;
          if (out.margin[R].is_auto()) out.margin[R] = kZero;
          if (out.position == EnginePosition::Static || out.position == EnginePosition::Relative) {
            out.position = EnginePosition::Absolute;
            out.inset[T] = out.inset[B] = CompactLength::automatic();
          }
          if ((pc.width_mode == 3 || pc.width_mode == 4) && (pc.width_mode == 3 || out.size[0].is_auto()))
            capped_max(out.max_size[0], std::max(nan0(W - hp), 0.0f), W);
        }
      }
      if (pc.height_mode >= 3 && pc.height_mode <= 6) {
        out.inset[T] = out.inset[B] = CompactLength::automatic();
        if (out.margin[T].is_auto()) out.margin[T] = kZero;
        if (out.margin[B].is_auto()) out.margin[B] = kZero;
        if ((pc.height_mode == 3 || pc.height_mode == 4) && (pc.height_mode == 3 || out.size[1].is_auto())) {
          float basis = pc.height_mode == 4 ? H : std::max(nan0(pc.height - i2.top - i2.bottom), 0.0f);
          capped_max(out.max_size[1], std::max(nan0(H - vp), 0.0f), basis);
        }
      } else if (pc.height_mode == 7) {
        std::uint8_t self = computed_keyword(*eff, prop::align_self);
        if (self != 0) {
          out.inset[T] = out.inset[B] = CompactLength::automatic();
          if (out.margin[T].is_auto()) out.margin[T] = kZero;
          if (out.margin[B].is_auto()) out.margin[B] = kZero;
          if (self == 5 && out.size[1].is_auto())  // stretch
            out.size[1] = len(std::max(nan0(H2 - (px_against(out.margin[T], W) + px_against(out.margin[B], W)) - vp), 0.0f));
        } else {
          if (out.position != EnginePosition::Absolute && out.position != EnginePosition::Fixed)
            out.position = EnginePosition::Absolute;
          out.inset[T] = kZero;
          out.inset[B] = len(H - H2);
          if (out.margin[T].is_auto()) out.margin[T] = kZero;
          if (out.margin[B].is_auto()) out.margin[B] = kZero;
        }
      }
      if (pc.width_mode == 2 && out.size[0].is_auto())
        out.size[0] = len(std::max(nan0(W - hp - px_against(out.margin[L], W) - px_against(out.margin[R], W)), 0.0f));
      if (pc.height_mode == 2 && out.size[1].is_auto())
        out.size[1] = len(std::max(nan0(H - vp - px_against(out.margin[T], W) - px_against(out.margin[B], W)), 0.0f));
    }
  }
  // 6. Hidden nodes and flags.
  if (pc.width_mode == -1 && (is_dialog_tag(a, slot) || a.hidden_placements.contains(slot)))
    out.display = EngineDisplay::None;
  if (establishes_fixed_containing_block(a, slot)) out.extras_make_mut().flags[5] = 1;
  if (pc.width_mode != -1 && (in_band(pc.width_mode) || in_band(pc.height_mode))) {
    LayoutExtras& x = out.extras_make_mut();
    x.horizontal_placement = in_band(pc.width_mode) ? 1 : 0;
    x.vertical_placement = in_band(pc.height_mode) ? 1 : 0;
  }
  // 7. Pinned relative.
  if (a.pinned_relative.contains(slot) && out.position == EnginePosition::Static)
    out.position = EnginePosition::Relative;
  // 8. Size override.
  std::uint8_t platform = static_cast<std::uint8_t>(style::design_variant());
  if (a.size_requests.contains(slot) && platform >= 1 && platform <= 5 && !is_column_header_cell(a, slot))
    if (auto size = node_size_override(a, slot)) {
      LayoutExtras& x = out.extras_make_mut();
      x.natural_width = size->first;
      x.natural_height = size->second;
      if (attribute_text(a.attributes_of(slot), key::accessibilityRole) == std::optional<std::string_view>("radiogroup") &&
          out.size[1].is_auto())
        out.size[1] = len(size->second);
    }
  (void)own;
}

}  // namespace

LayoutStyle build_node_layout_style(const Arena& a, std::uint32_t slot, const PlacementContext& placement) {
  LoweringScope scope;  // stage 1: every handle of the build is pinned in the result
  auto eff = effective_style_for(a, slot);
  ContextRef context = length_context_for_style(a, slot, *eff);
  NodeKind kind = a.kind_of(slot);
  LayoutStyle out = build_layout_style(eff, kind, context.get());
  const style::StyleRecord& own = a.style_of(slot);
  const AttributeList& attrs = a.attributes_of(slot);

  // Square size.
  auto sq = std::lower_bound(a.square_sizes.begin(), a.square_sizes.end(), slot,
                             [](const auto& e, std::uint32_t s) { return e.first < s; });
  if (sq != a.square_sizes.end() && sq->first == slot) out.size[0] = out.size[1] = len(sq->second);
  // Virtualized lists and plain pressables.
  if (kind == NodeKind::List && attribute_is_true(attrs, key::virtualized)) out.align_content[0] = out.align_content[1] = 0;
  if (is_plain_pressable(a, slot)) {
    out.form_control[0] = 1;
    if (out.display == EngineDisplay::Block) {
      out.align_content[0] = 2;
      out.align_content[1] = 5;
    }
  }
  // Control kinds.
  std::uint8_t appearance =
      computed_keyword(style_source_for_property(a, slot, prop::appearance), prop::appearance);
  bool min_width_auto = length_field(own, prop::min_width) == StyleLength();
  switch (input_control_kind(kind, attrs)) {
    case ControlKind::Other:
    case ControlKind::Switch:
      out.box_sizing = 0;
      if (appearance == 0)
        for (auto& p : out.padding) p = kZero;
      break;
    case ControlKind::Select:
    case ControlKind::Date:
    case ControlKind::Time:
    case ControlKind::DateTime:
      if (appearance == 0 && !own.declared.has(prop::box_sizing)) out.box_sizing = 0;
      break;
    case ControlKind::Range:
      if (length_field(own, prop::width).tag == LengthTag::Percent && min_width_auto) out.min_size[0] = kZero;
      break;
    case ControlKind::ProgressWithValue: {
      out.form_control[0] = 0;
      float f = font_size_of(a, slot);
      if (!own.declared.has(prop::width)) out.size[0] = len(10 * f);
      if (!own.declared.has(prop::height)) out.size[1] = len(f);
      if (!own.declared.has(prop::box_sizing)) out.box_sizing = 0;
      if (min_width_auto) out.min_size[0] = kZero;
      break;
    }
    default:
      break;
  }
  // Direction.
  bool rtl = computed_keyword(style_source_for_property(a, slot, prop::direction), prop::direction) != 0;
  out.direction = rtl ? 1 : 0;
  // Columns.
  if (auto cols = column_layout_for(a, slot)) {
    LayoutExtras::Columns c;
    c.width_is_length = cols->width_is_length;
    c.width = cols->width;
    if (cols->count_present) c.count = cols->count;
    c.gap = cols->gap;
    out.extras_make_mut().columns = c;
    out.align_content[0] = out.align_content[1] = 0;
  }
  // Aspect ratio of replaced content.
  if (kind == NodeKind::Image || kind == NodeKind::Svg || kind == NodeKind::Canvas ||
      kind == NodeKind::WebView || kind == NodeKind::Video) {
    const style::Field& f = style::read_field(own.style, prop::aspect_ratio);
    const auto* ar = std::get_if<style::AspectRatio>(&f);
    bool valid = ar && ar->given && ar->width > 0 && ar->height > 0 && std::isnormal(ar->width / ar->height);
    if ((ar && ar->automatic) || !valid) {
      std::optional<float> ratio;
      bool stop = false;
      if (auto it = a.natural_sizes.find(slot); it != a.natural_sizes.end()) {
        if (it->second.first > 0 && it->second.second > 0)
          ratio = it->second.first / it->second.second;
        else
          stop = true;
      } else if (kind == NodeKind::Svg) {
        if (auto vb = parse_view_box_attribute(attrs); vb && vb->width > 0 && vb->height > 0)
          ratio = vb->width / vb->height;
      } else if (kind == NodeKind::Canvas) {
        ratio = 2.0f;
      }
      if (!stop && ratio) {
        out.aspect_ratio_present = 1;
        out.aspect_ratio = *ratio;
        out.content_aspect = 1;
      }
    }
  }
  // Natural min sizes.
  bool replaced_or_control = kind == NodeKind::Image || kind == NodeKind::Svg || kind == NodeKind::Control ||
                             kind == NodeKind::NativeView || kind == NodeKind::Canvas ||
                             kind == NodeKind::WebView || kind == NodeKind::Video;
  std::uint8_t platform = static_cast<std::uint8_t>(style::design_variant());
  bool skip_natural = a.size_requests.contains(slot) && platform >= 1 && platform <= 5 &&
                      !is_column_header_cell(a, slot);
  if (!replaced_or_control && !skip_natural)
    if (auto it = a.natural_sizes.find(slot); it != a.natural_sizes.end()) {
      auto [w, h] = it->second;
      if (out.min_size[1].is_auto()) out.min_size[1] = len(h);
      if (attribute_text(attrs, key::accessibilityRole) == std::optional<std::string_view>("radiogroup") &&
          out.size[1].is_auto())
        out.size[1] = len(h);
      if (out.min_size[0].is_auto()) out.min_size[0] = len(w);
    }
  // Popover positioning.
  if (node_used_position(a, slot) == 1) {
    out.position = EnginePosition::Absolute;
    Lowered lw = fresh(a, slot);
    const style::PropertyId sides[4] = {prop::left, prop::right, prop::top, prop::bottom};
    for (int i = 0; i < 4; ++i) out.inset[i] = compact_length(length_field(*lw.style, sides[i]), lw.context.get());
  }
  // Region registrations.
  auto parent = a.parent_of(slot);
  const RegionRegistration* preg = parent ? a.registration_of(*parent) : nullptr;
  if (preg && preg->kind == 3) {
    out.display = EngineDisplay::None;
  } else if (const RegionRegistration* reg = a.registration_of(slot)) {
    switch (reg->kind) {
      case 1:
      case 2:
        out.display = EngineDisplay::None;
        break;
      case 3:
        if (out.display == EngineDisplay::None) out.display = EngineDisplay::Block;
        out.size[1] = out.min_size[1] = out.max_size[1] = len(reg->a);
        for (int i = 0; i < 4; ++i) out.padding[i] = out.border[i] = kZero;
        out.aspect_ratio_present = 0;
        break;
      case 4:
        if (out.overflow_x == EngineOverflow::Hidden) out.overflow_x = EngineOverflow::Scroll;
        out.scrollbar_width = std::max(reg->a + reg->b, 0.0f);
        if (out.overflow_y == EngineOverflow::Scroll) out.overflow_y = EngineOverflow::Hidden;
        if (reg->a + reg->b == 0 && out.overflow_x == EngineOverflow::Scroll) out.overflow_x = EngineOverflow::Hidden;
        break;
      case 5:
        out.scrollbar_width = std::fmax(reg->a, reg->b);
        if (reg->a == 0 && out.overflow_y == EngineOverflow::Scroll) out.overflow_y = EngineOverflow::Hidden;
        if (reg->b == 0 && out.overflow_x == EngineOverflow::Scroll) out.overflow_x = EngineOverflow::Hidden;
        break;
      case 0: {
        if (is_counted_bar(a, slot)) break;
        LayoutExtras& x = out.extras_make_mut();
        // The registration holds top, right, bottom, left.
        x.region_insets[0] = reg->d;
        x.region_insets[1] = reg->b;
        x.region_insets[2] = reg->a;
        x.region_insets[3] = reg->c;
        EdgeInsets o = owner_region_insets(a, slot);
        Lowered lw = fresh(a, slot);
        const LengthContext& cx = lw.context.get();
        float l = o.left, r = o.right;
        if (rtl && mirrors_sides_in_rtl(own, SideBox::Padding)) std::swap(l, r);
        auto pad = [&](style::PropertyId p, float step, float add) {
          return compact_padding_length(snap_length_to_cell(length_field(*lw.style, p), cx, step), cx, add);
        };
        out.padding[T] = pad(prop::padding_top, 16, o.top);
        out.padding[B] = pad(prop::padding_bottom, 16, o.bottom);
        out.padding[L] = pad(prop::padding_left, 8, l);
        out.padding[R] = pad(prop::padding_right, 8, r);
        break;
      }
      default:
        if (reg->kind >= 6) {
          out.margin[T] = length_auto_plus_px(out.margin[T], reg->a);
          out.margin[B] = length_auto_plus_px(out.margin[B], reg->b);
        }
        break;
    }
  }
  // Grouped list rows and list rows.
  if (!a.grouped_rows.empty()) grouped_rows(a, slot, own, out);
  if (auto [row, list] = is_list_row(a, slot); row) {
    float l = 16, r = 16;
    for (const auto& e : a.list_row_insets)
      if (e.list == list) {
        l = e.left;
        r = e.right;
        break;
      }
    if (!holds(own, prop::padding_left)) out.padding[L] = len(l);
    if (!holds(own, prop::padding_right)) out.padding[R] = len(r);
    if (!holds(own, prop::box_sizing)) out.box_sizing = 0;
  }
  // Desktop menu entries.
  switch (menu_entry_kind(a, slot)) {
    case 0:
      if (!holds(own, prop::padding_left)) out.padding[L] = len(11);
      if (!holds(own, prop::padding_right)) out.padding[R] = len(11);
      if (!holds(own, prop::height) && !holds(own, prop::min_height)) {
        if (holds(own, prop::max_height)) {
          StyleLength m = style::resolve_length_px(length_field(*eff, prop::max_height), context.get().env);
          if (m.tag == LengthTag::Px)
            out.min_size[1] = len(std::min(std::max(m.value, 0.0f), 24.0f));
          else if (m.tag == LengthTag::Auto)
            out.min_size[1] = len(24);
        } else {
          out.min_size[1] = len(24);
        }
      }
      break;
    case 1: {
      auto borders = snap_border_widths(*eff, context.get());
      float v = std::max(11 - borders[0] - borders[2], 0.0f);
      float half = std::floor(v * 0.5f);
      if (!holds(own, prop::margin_left)) out.margin[L] = len(11);
      if (!holds(own, prop::margin_right)) out.margin[R] = len(11);
      if (!holds(own, prop::margin_top)) out.margin[T] = len(half);
      if (!holds(own, prop::margin_bottom)) out.margin[B] = len(v - half);
      break;
    }
    default:
      break;
  }
  // Web-view zoom.
  if (float z = web_view_zoom(a, slot); z != 1) {
    auto scale = [z](CompactLength& w) {
      if (w.is_length()) w = len(w.value() * z);
    };
    for (auto* group : {out.size, out.min_size, out.max_size}) {
      scale(group[0]);
      scale(group[1]);
    }
    for (int i = 0; i < 4; ++i) {
      scale(out.padding[i]);
      scale(out.border[i]);
      scale(out.margin[i]);
      scale(out.inset[i]);
    }
  }
  // Right to left.
  bool mirror_margin = rtl && mirrors_sides_in_rtl(own, SideBox::Margin);
  if (rtl) {
    if (mirrors_sides_in_rtl(own, SideBox::Padding)) std::swap(out.padding[L], out.padding[R]);
    if (mirror_margin) std::swap(out.margin[L], out.margin[R]);
    if (mirrors_sides_in_rtl(own, SideBox::Inset)) std::swap(out.inset[L], out.inset[R]);
  }
  // Grouped margins.
  {
    auto g = parent ? a.parent_of(*parent) : std::nullopt;
    if (const auto* gg = geometry_of(a, g); gg && !is_header_or_footer_tag(a, slot)) {
      out.margin[L] = len(gg->margin_left);
      out.margin[R] = len(gg->margin_right);
      if (gg->kind % 2 == 1) out.size[0] = len(gg->width);
    }
  }
  // Semantic tags.
  std::string_view tag = attribute_text(attrs, key::semanticTag).value_or(std::string_view{});
  if (has_default_block_margins(kind, tag)) {
    float f = font_size_of(a, slot);
    // In rtl with mirroring the stored sides have changed places.
    style::PropertyId left_prop = mirror_margin ? prop::margin_right : prop::margin_left;
    style::PropertyId right_prop = mirror_margin ? prop::margin_left : prop::margin_right;
    auto block = [&] {
      if (unset(own, prop::margin_top)) out.margin[T] = len(f);
      if (unset(own, prop::margin_bottom)) out.margin[B] = len(f);
    };
    if (tag == "blockquote") {
      if (unset(own, left_prop)) out.margin[L] = len(40);
      if (unset(own, right_prop)) out.margin[R] = len(40);
      block();
    } else if (tag == "ul" || tag == "ol") {
      bool pad_mirror = rtl && mirrors_sides_in_rtl(own, SideBox::Padding);
      int start = rtl ? R : L;
      style::PropertyId start_prop = rtl ? (pad_mirror ? prop::padding_left : prop::padding_right)
                                         : prop::padding_left;
      if (unset(own, start_prop)) out.padding[start] = len(40);
      if (!has_ancestor_list(a, slot)) block();
    } else if (tag == "dl" || tag == "p") {
      block();
    } else if (tag == "dd") {
      int start = rtl ? R : L;
      style::PropertyId start_prop = rtl ? right_prop : left_prop;
      if (unset(own, start_prop)) out.margin[start] = len(40);
    }
  }
  // Table parts.
  std::uint8_t part = table_part_kind(a, slot);
  if (part != 255) {
    bool in_context = part == 0 ? !own.declared.has(prop::display) : table_part_in_context(a, slot).first;
    Lowered lw = fresh(a, slot);
    const LengthContext& cx = lw.context.get();
    if (!in_context) {
      if (part == 4) mark_unset_insets(own, prop::padding_left, prop::padding_right, cx.cell_mode_lengths, out);
    } else if (part == 0) {
      out.display = EngineDisplay::Grid;
      out.form_control[0] = 1;
      if (!own.declared.has(prop::box_sizing)) out.box_sizing = 0;
      auto [sx, sy] = border_spacing_pair(own, cx.cell_mode_lengths);
      auto pad = [&](style::PropertyId p, float step, float add) {
        return compact_padding_length(snap_length_to_cell(length_field(*lw.style, p), cx, step), cx, add);
      };
      out.padding[L] = pad(prop::padding_left, 8, sx);
      out.padding[R] = pad(prop::padding_right, 8, sx);
      out.padding[T] = pad(prop::padding_top, 16, sy);
      out.padding[B] = pad(prop::padding_bottom, 16, sy);
      out.gap[0] = len(sx);
      out.gap[1] = len(sy);
      if (auto m = max_length_of_properties(*lw.style, cx, prop::height, prop::min_height)) {
        out.min_size[1] = *m;
        out.size[1] = CompactLength::automatic();
      }
    } else if (part == 1) {
      caption_margins(a, slot, table_part_in_context(a, slot).second, own, cx, out);
    } else if (part == 2 || part == 3) {
      for (int i = 0; i < 4; ++i) out.padding[i] = out.margin[i] = out.border[i] = kZero;
      out.overflow_x = out.overflow_y = EngineOverflow::Visible;
      min_size_from_sizes(*lw.style, cx, out);
    } else if (part == 4) {
      for (auto& m : out.margin) m = kZero;
      mark_unset_insets(own, prop::padding_left, prop::padding_right, cx.cell_mode_lengths, out);
      min_size_from_sizes(*lw.style, cx, out);
      if (is_column_header_cell(a, slot))
        if (auto it = a.natural_sizes.find(slot); it != a.natural_sizes.end()) {
          if (!own.declared.has(prop::width) && !own.declared.has(prop::min_width) && !a.measured_cells.contains(slot))
            out.min_size[0] = len(it->second.first);
          if (!own.declared.has(prop::height) && !own.declared.has(prop::min_height))
            out.min_size[1] = len(it->second.second);
          for (auto [p, i] : {std::pair{prop::padding_left, L}, {prop::padding_right, R},
                              {prop::padding_top, T}, {prop::padding_bottom, B}})
            if (!own.declared.has(p)) out.padding[i] = kZero;
        }
      if (out.display == EngineDisplay::Block) {
        bool top = own.declared.has(prop::vertical_align) &&
                   computed_keyword(*lw.style, prop::vertical_align) != 1;
        out.align_content[0] = top ? 0 : 2;
        out.align_content[1] = top ? 1 : 5;
      }
    }
  }
  late_stages(a, slot, own, eff, context.get(), placement, out);
  scope.close(out);
  return out;
}

LayoutStyle control_defaults_for(const Arena& a, std::uint32_t slot) {
  return build_node_layout_style(a, slot, placement_context_of(a, slot));
}

}  // namespace kernel::arena
