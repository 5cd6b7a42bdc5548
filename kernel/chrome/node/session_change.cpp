#include "kernel/chrome/node/session_change.h"

#include <cmath>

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

}  // namespace kernel::chrome
