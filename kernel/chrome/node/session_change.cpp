#include "kernel/chrome/node/session_change.h"

#include <cmath>

#include "kernel/arena/bars.h"
#include "kernel/chrome/node/change_marking.h"
#include "kernel/chrome/node/relative_values.h"
#include "kernel/chrome/node/resolved.h"
#include "kernel/chrome/node/session_nodes.h"
#include "kernel/chrome/node/session_styles.h"
#include "kernel/style/schema.gen.h"

namespace kernel::chrome {

namespace {

using arena::ControlFonts;
using arena::StyleSession;

bool base_equal(const std::optional<ControlFonts::Base>& a, const std::optional<ControlFonts::Base>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->field == b->field && a->text_area == b->text_area && a->button == b->button);
}

const ControlFonts& fonts_of(const StyleSession& s) {
  static const ControlFonts kNone{};
  return s.fonts ? *s.fonts : kNone;
}

bool fonts_equal(const StyleSession& a, const StyleSession& b) {
  const ControlFonts &x = fonts_of(a), &y = fonts_of(b);
  return base_equal(x.base, y.base) && x.bar == y.bar && x.button_sizes == y.button_sizes &&
         x.field_sizes == y.field_sizes;
}

bool custom_equal(const StyleSession& a, const StyleSession& b) {
  if (!a.custom_values || !b.custom_values) return !a.custom_values && !b.custom_values;
  return *a.custom_values == *b.custom_values;
}

bool positive_finite(float v) { return std::isfinite(v) && v > 0; }
// Zero and negative zero pass.
bool non_negative_finite(float v) { return std::isfinite(v) && !(v < 0); }

template <std::size_t N>
bool all_finite(const std::array<float, N>& values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

bool style_sessions_equal(const StyleSession& a, const StyleSession& b) {
  return fonts_equal(a, b) && a.text_scale == b.text_scale && a.text_flags == b.text_flags &&
         a.segment_rows == b.segment_rows && a.segment_columns == b.segment_columns &&
         a.segment_rects == b.segment_rects && a.layout_rect == b.layout_rect && a.size_pair == b.size_pair &&
         a.metrics == b.metrics && a.insets == b.insets && a.second_group == b.second_group && a.pair == b.pair &&
         a.block == b.block && a.role_colors == b.role_colors && a.texts == b.texts && custom_equal(a, b);
}

bool style_session_is_valid(const StyleSession& s) {
  const ControlFonts& f = fonts_of(s);
  for (const auto* group : {&f.button_sizes, &f.field_sizes})
    if (*group)
      for (const auto& row : **group)
        if (row && !positive_finite(row->size)) return false;
  if (f.base)
    for (const auto* row : {&f.base->field, &f.base->text_area, &f.base->button})
      if (!positive_finite(row->size)) return false;
  if (f.bar && !positive_finite(f.bar->size)) return false;
  if (!all_finite(s.metrics)) return false;
  if (s.block && !all_finite(*s.block)) return false;
  for (const auto& rect : s.segment_rects)
    if (!all_finite(rect)) return false;
  if (s.second_group && !all_finite(*s.second_group)) return false;
  if (!std::isfinite(s.layout_rect[0]) || !std::isfinite(s.layout_rect[1]) || !non_negative_finite(s.layout_rect[2]) ||
      !non_negative_finite(s.layout_rect[3]))
    return false;
  if (s.pair)
    for (float v : *s.pair)
      if (!non_negative_finite(v)) return false;
  if (s.insets)
    for (float v : *s.insets)
      if (!non_negative_finite(v)) return false;
  return true;
}

std::expected<StyleSession, SessionError> session_with_segments(const StyleSession& current, std::uint8_t rows,
                                                                std::uint8_t columns,
                                                                std::vector<std::array<float, 4>> rects) {
  if (rows == 0 || columns == 0) return std::unexpected(SessionError::InvalidSegments);
  std::size_t needed = (rows == 1 && columns == 1) ? 0 : std::size_t{rows} * columns;
  if (rects.size() != needed) return std::unexpected(SessionError::InvalidSegments);
  StyleSession copy = current;
  copy.segment_rows = rows;
  copy.segment_columns = columns;
  copy.segment_rects = std::move(rects);
  if (!style_session_is_valid(copy)) return std::unexpected(SessionError::InvalidSegments);
  return copy;
}

SessionChange classify_session_change(const StyleSession& current, const StyleSession& next) {
  SessionChange c;
  if (style_sessions_equal(current, next)) {
    c.equal = true;
    return c;
  }
  StyleSession moved = current;
  moved.layout_rect = next.layout_rect;
  c.rectangle_only = style_sessions_equal(moved, next);
  const ControlFonts &a = fonts_of(current), &b = fonts_of(next);
  c.fonts_changed = !base_equal(a.base, b.base) || a.button_sizes != b.button_sizes ||
                    a.field_sizes != b.field_sizes || a.bar != b.bar;
  c.text_scale_changed = current.text_flags != next.text_flags || current.text_scale != next.text_scale;
  c.insets_changed = current.insets != next.insets;
  return c;
}

std::array<float, 2> effective_size_pair(const StyleSession& s, bool pinned, const std::array<float, 2>& pinned_pair) {
  if (pinned && s.size_pair != pinned_pair) return pinned_pair;
  return s.size_pair;
}

bool pin_after_install(bool pin_flag, bool from_layout, const std::array<float, 2>& pinned_pair,
                       const StyleSession& installed) {
  bool pinned = pin_flag && !from_layout;
  return pinned && installed.size_pair != pinned_pair;
}

namespace {

namespace prop = kernel::style::prop;
using arena::Arena;

StyleSession with_size_pair(StyleSession s, const std::array<float, 2>& pair) {
  s.size_pair = pair;
  return s;
}

void list_relative_dirty(Arena& a, std::uint32_t slot) {
  if (a.relative_dirty_members.insert(slot).second) a.relative_dirty.push_back(slot);
}

bool bar_takes_text_colour(const Arena& a, std::uint32_t slot) {
  if (!a.bar_nodes.contains(slot)) return false;
  const arena::BarRecord* r = arena::bar_record_of(a, slot);
  return r && r->text != 0;
}

// Marks one node that depends on the session as restyled.
void restyle_session_node(Arena& a, RestyleHost& host, std::uint32_t slot, ChangedNodes& changed,
                          RestyleOutput& out) {
  if (auto entry = a.host_measure_entries.find(slot); entry != a.host_measure_entries.end())
    measure_again(a, slot, entry->second);
  a.set_change_flags(slot, note_changed_slot(a, slot) | arena::kChangeRestyled);
  a.note_changed_node_id(a.handle_at(slot));
  mark_inline_image_changed(a, slot);
  if (a.kind_of(slot) == arena::NodeKind::Text)
    if (auto parent = a.parent_of(slot); parent && a.kind_of(*parent) == arena::NodeKind::Text)
      mark_text_changed(a, slot);
  if (a.style_of(slot).declared.has(prop::text_underline_offset)) {
    bump_text_epoch(a, slot, false);
    style::PropertySet offset;
    offset.set(prop::text_underline_offset);
    propagate_inherited_change(a, host, slot, offset, changed, out);
  }
}

}  // namespace

std::expected<SessionApplied, SessionError> apply_style_session(Arena& a, RestyleHost& host, StyleSession next,
                                                                bool from_layout) {
  arena::BusyGuard busy(a);
  if (!busy.entered()) return std::unexpected(SessionError::Busy);
  SessionChange change = classify_session_change(a.session, next);
  if (change.equal) return SessionApplied{};

  // What depends on the session is judged with the pinned size pair in place.
  bool pinned = a.session_pinned && !from_layout;
  StyleSession old_effective =
      with_size_pair(a.session, effective_size_pair(a.session, a.session_pinned, a.pinned_size_pair));
  StyleSession new_effective = with_size_pair(next, effective_size_pair(next, pinned, a.pinned_size_pair));
  std::vector<std::uint32_t> relative;
  if (!a.relative_value_nodes.empty())
    relative = nodes_resolving_differently(a, a.relative_value_nodes, old_effective, new_effective);
  std::vector<ControlTextSnapshot> snapshots;
  auto slots = static_cast<std::uint32_t>(a.slot_count());
  if (change.fonts_changed) snapshots = control_text_nodes(a, 0, slots);

  if (change.rectangle_only) {
    a.session = std::move(next);
    clear_value_cache(a);
  } else {
    install_session_styles(a, std::move(next));
  }
  a.session_pinned = pin_after_install(a.session_pinned, from_layout, a.pinned_size_pair, a.session);

  std::vector<std::uint32_t> direct =
      change.rectangle_only ? session_reference_nodes(a, 0, slots)
                            : session_dependent_nodes(a, 0, slots, change.text_scale_changed, change.insets_changed);
  if (!(change.rectangle_only && direct.empty()) && a.pass_scratch) clear_pass_scratch(*a.pass_scratch);

  ChangedNodes changed;
  RestyleOutput out;
  for (std::uint32_t slot : direct) restyle_session_node(a, host, slot, changed, out);
  if (!direct.empty() && a.host_callbacks)
    if (arena::HostMeasurementCache* cache = a.host_callbacks->measurement_cache()) {
      cache->entries.clear();
      cache->valid = 0;
    }

  bool controls_restyled = false;
  for (const ControlTextSnapshot& snap : snapshots) {
    std::uint32_t slot = snap.slot;
    if (a.relative_value_nodes.contains(slot)) list_relative_dirty(a, slot);
    bool differs = inherited_values_diff(snap.values, resolve_inherited_values(a, slot)) != style::PropertySet{};
    if (!differs && !a.style_of(slot).declared.has(prop::font_family)) {
      std::optional<arena::ControlFontRow> row = control_font_row(a, slot);
      std::optional<std::string> name = row ? std::optional(row->name) : std::nullopt;
      differs = name != snap.font_name;
    }
    if (!differs) continue;
    controls_restyled = true;
    if (bar_takes_text_colour(a, slot))
      refresh_control_font(a, host, slot, changed);
    else
      restyle_control_text(a, host, slot, changed, out);
  }

  for (std::uint32_t slot : relative) list_relative_dirty(a, slot);
  bool relative_changed = false;
  if (!relative.empty() || change.fonts_changed) {
    RestyleOutput fresh;
    SessionRelativeResolver resolver(host, changed, fresh, true);
    relative_changed = resolve_relative_values(a, resolver);
  }
  for (const arena::NodeHandle& h : changed) a.note_changed_node_id(h);
  return SessionApplied{255, !direct.empty() || controls_restyled || relative_changed};
}

std::expected<SessionApplied, SessionError> set_style_session(Arena& a, RestyleHost& host, StyleSession next) {
  if (!style_session_is_valid(next)) return std::unexpected(SessionError::InvalidEnv);
  return apply_style_session(a, host, std::move(next), false);
}

std::expected<SessionApplied, SessionError> set_session_segments(Arena& a, RestyleHost& host, std::uint8_t rows,
                                                                 std::uint8_t columns,
                                                                 std::vector<std::array<float, 4>> rects) {
  auto copy = session_with_segments(a.session, rows, columns, std::move(rects));
  if (!copy) return std::unexpected(copy.error());
  return apply_style_session(a, host, std::move(*copy), false);
}

}  // namespace kernel::chrome
