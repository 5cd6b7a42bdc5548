#include "kernel/chrome/admission.h"

#include <array>
#include <cmath>
#include <type_traits>

#include "kernel/chrome/grid_template.h"
#include "kernel/chrome/path_geometry.h"
#include "kernel/style/calc.h"
#include "kernel/style/schema.gen.h"
#include "motion/style/readers.h"

namespace kernel::chrome {

namespace prop = kernel::style::prop;
using style::LengthTag;
using style::PropertyId;
using style::StyleLength;

namespace {

constexpr PropertyId kLastCheckedProperty = 326;
constexpr std::uint8_t kSizingContent = 3;

bool finite_length(const StyleLength& l) {
  switch (l.tag) {
    case LengthTag::Auto:
    case LengthTag::Sizing:
    case LengthTag::Calc:
      return true;
    case LengthTag::PercentPx:
      return std::isfinite(l.value) && std::isfinite(l.value2);
    default:
      return std::isfinite(l.value);
  }
}

Transform2D multiply(const Transform2D& m, const Transform2D& n) {
  return {m.a * n.a + m.c * n.b,       m.b * n.a + m.d * n.b,       m.a * n.c + m.c * n.d,
          m.b * n.c + m.d * n.d,       m.a * n.e + m.c * n.f + m.e, m.b * n.e + m.d * n.f + m.f};
}

bool field_finite(PropertyId p, const style::Field& f) {
  return std::visit(
      [p](const auto& v) -> bool {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, float>) {
          return std::isfinite(v);
        } else if constexpr (std::is_same_v<T, style::Vec2>) {
          return std::isfinite(v.x) && std::isfinite(v.y);
        } else if constexpr (std::is_same_v<T, StyleLength>) {
          return finite_length(v);
        } else if constexpr (std::is_same_v<T, style::LengthPair>) {
          return finite_length(v.x) && finite_length(v.y);
        } else if constexpr (std::is_same_v<T, style::DashArray>) {
          for (float x : v.lengths)
            if (!std::isfinite(x)) return false;
          return true;
        } else if constexpr (std::is_same_v<T, style::LineHeight>) {
          return v.tag == style::LineHeight::Normal || (std::isfinite(v.value) && std::isfinite(v.value64));
        } else if constexpr (std::is_same_v<T, style::TransformList>) {
          if (p != prop::transform) return true;
          Transform2D m;
          for (const style::TransformItem& item : v.items) m = multiply(m, svg_transform_matrix(item));
          for (float x : {m.a, m.b, m.c, m.d, m.e, m.f})
            if (!std::isfinite(x)) return false;
          return true;
        } else if constexpr (std::is_same_v<T, style::DecorationThickness>) {
          if (v.kind != style::DecorationThickness::Px && v.kind != style::DecorationThickness::Percent) return true;
          return std::isfinite(v.value) && !(v.value < 0);
        } else {
          return true;
        }
      },
      f);
}

// Negative zero passes.
bool negative(double v) { return v < 0; }

bool line_height_admitted(const style::LineHeight& h) {
  if (h.tag == style::LineHeight::Normal) return true;
  if (!std::isfinite(h.value64) || negative(h.value64) ||
      static_cast<double>(static_cast<float>(h.value64)) != h.value64)
    return false;
  return std::isfinite(h.value) && !negative(h.value);
}

struct Rule {
  bool auto_refused, percent_refused, keyword_refused;
  bool content_only = false;  // only the keyword content is refused
};

std::optional<Rule> rule_for(PropertyId p) {
  using namespace prop;
  constexpr Rule kSize{false, false, true, true};
  constexpr Rule kAutoKeyword{true, false, true};
  constexpr Rule kKeyword{false, false, true};
  constexpr Rule kAll{true, true, true};
  constexpr Rule kPercentKeyword{false, true, true};
  for (PropertyId q : {width, height, min_width, min_height, max_width, max_height})
    if (p == q) return kSize;
  for (PropertyId q : {padding_top, padding_right, padding_bottom, padding_left, border_radius_top_left,
                       border_radius_top_right, border_radius_bottom_right, border_radius_bottom_left, cx, cy, r, x,
                       y, scroll_padding_top, scroll_padding_right, scroll_padding_bottom, scroll_padding_left})
    if (p == q) return kAutoKeyword;
  for (PropertyId q : {margin_top, margin_right, margin_bottom, margin_left, top, right, bottom, left, rx, ry,
                       text_underline_offset})
    if (p == q) return kKeyword;
  if (p == column_width) return kPercentKeyword;
  for (PropertyId q :
       {scroll_margin_top, scroll_margin_right, scroll_margin_bottom, scroll_margin_left, hit_slop_top,
        hit_slop_right, hit_slop_bottom, hit_slop_left, additional_safe_area_top, additional_safe_area_right,
        additional_safe_area_bottom, additional_safe_area_left, baseline_shift, scroll_content_inset_top,
        scroll_content_inset_right, scroll_content_inset_bottom, scroll_content_inset_left,
        scroll_vertical_indicator_insets_top, scroll_vertical_indicator_insets_right,
        scroll_vertical_indicator_insets_bottom, scroll_vertical_indicator_insets_left,
        scroll_horizontal_indicator_insets_top, scroll_horizontal_indicator_insets_right,
        scroll_horizontal_indicator_insets_bottom, scroll_horizontal_indicator_insets_left, list_cell_margins_top,
        list_cell_margins_right, list_cell_margins_bottom, list_cell_margins_left, list_background_insets_top,
        list_background_insets_right, list_background_insets_bottom, list_background_insets_left,
        keyboard_dismiss_padding})
    if (p == q) return kAll;
  for (PropertyId q : {safe_area_padding_top, safe_area_padding_right, safe_area_padding_bottom,
                       safe_area_padding_left, safe_area_extend_bounds_top, safe_area_extend_bounds_right,
                       safe_area_extend_bounds_bottom, safe_area_extend_bounds_left, layout_margin_top,
                       layout_margin_right, layout_margin_bottom, layout_margin_left, layout_margin_leading,
                       layout_margin_trailing})
    if (p == q) return kPercentKeyword;
  return std::nullopt;
}

bool is_percent(const StyleLength& l) {
  if (l.tag == LengthTag::Percent || l.tag == LengthTag::PercentPx) return true;
  if (l.tag == LengthTag::Calc && l.calc)
    if (const auto* node = std::get_if<style::CalcNode>(&l.calc->value)) return style::calc_has_percent(*node);
  return false;
}

bool grid_line_admitted(const GridLine& l) {
  constexpr int kMaxLine = 10000;
  switch (l.kind) {
    case GridLine::Auto:
      return true;
    case GridLine::Line: {
      int n = static_cast<std::int16_t>(l.number);
      return n != 0 && n >= -kMaxLine && n <= kMaxLine;
    }
    case GridLine::Named: {
      int n = static_cast<std::int16_t>(l.number);
      return grid_line_name_admitted(l.name) && n >= -kMaxLine && n <= kMaxLine;
    }
    case GridLine::Span:
      return l.number >= 1 && l.number <= kMaxLine;
    case GridLine::NamedSpan:
      return grid_line_name_admitted(l.name) && l.number <= kMaxLine;
  }
  return false;
}

bool is_transition_property(PropertyId p) {
  return p == prop::transition || p == prop::layout_transition || p == prop::press_transition;
}
bool is_animation_property(PropertyId p) {
  return p == prop::animation || p == prop::exit_animation || p == prop::view_transition_new ||
         p == prop::view_transition_old;
}

// The motion engine's verdict on a stored transition or animation list;
// lists the motion readers did not make (or empty ones) are not checked.
std::optional<StyleRefusal> motion_list_refusal(PropertyId p, const style::Field& f) {
  const auto* e = std::get_if<style::ExternalValue>(&f);
  if (!e) return std::nullopt;
  if (is_transition_property(p)) {
    const auto* v = e->as<style::ExternalGrammar::Transitions>();
    if (!v) return std::nullopt;
    const auto& list = static_cast<const motion::style::TransitionListStyleValue*>(v)->list;
    if (list.empty()) return std::nullopt;
    if (auto err = motion::check_transition_list(list)) {
      StyleRefusal r{StyleRefusal::InvalidTransition, p};
      if (err->kind == motion::TransitionValueError::Kind::NonFinite) r.code = StyleRefusal::NonFiniteStyle;
      r.transition_error = *err;
      return r;
    }
    return std::nullopt;
  }
  if (is_animation_property(p)) {
    const auto* v = e->as<style::ExternalGrammar::Animations>();
    if (!v) return std::nullopt;
    const auto& list = static_cast<const motion::style::AnimationListStyleValue*>(v)->list;
    if (list.empty()) return std::nullopt;
    auto err = p == prop::exit_animation ? motion::check_exit_animations(list) : motion::check_animation_list(list);
    if (err) {
      StyleRefusal r{StyleRefusal::InvalidAnimation, p};
      if (err->error == motion::MotionValueError::NonFinite) r.code = StyleRefusal::NonFiniteStyle;
      r.animation_error = *err;
      return r;
    }
  }
  return std::nullopt;
}

}  // namespace

bool grid_line_name_admitted(std::string_view name) {
  for (std::string_view refused : {"auto", "span", "unset", "revert", "default", "inherit", "initial", "revert-layer"}) {
    if (refused.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      char c = name[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == refused[i];
    }
    if (same) return false;
  }
  return true;
}

bool grid_placement_admitted(const GridPlacement& p) { return grid_line_admitted(p.start) && grid_line_admitted(p.end); }

std::optional<StyleRefusal> check_declared_style(const style::StyleRecord& s) {
  // 1. Non-finite numbers anywhere, in increasing property order.
  for (PropertyId p = 0; p <= kLastCheckedProperty && p < style::kPropertyCount; ++p)
    if (s.declared.has(p)) {
      const style::Field& f = style::read_field(s.style, p);
      if (!field_finite(p, f)) return StyleRefusal{StyleRefusal::NonFiniteStyle, p};
      if (const GridTemplate* t = grid_template_of(f); t && !grid_template_finite(*t))
        return StyleRefusal{StyleRefusal::NonFiniteStyle, p};
      if (auto r = motion_list_refusal(p, f); r && r->code == StyleRefusal::NonFiniteStyle) return r;
    }
  // 2. The property rules, in increasing property order.
  for (PropertyId p = 0; p <= kLastCheckedProperty && p < style::kPropertyCount; ++p) {
    if (!s.declared.has(p)) continue;
    const style::Field& f = style::read_field(s.style, p);
    if (p == prop::line_height) {
      if (const auto* h = std::get_if<style::LineHeight>(&f); h && !line_height_admitted(*h))
        return StyleRefusal{StyleRefusal::InvalidLineHeight, p};
      continue;
    }
    if (auto r = motion_list_refusal(p, f)) return r;
    if (p == prop::grid_template_columns || p == prop::grid_template_rows) {
      if (const GridTemplate* t = grid_template_of(f); t && !grid_template_admitted(*t))
        return StyleRefusal{StyleRefusal::InvalidGridTrack, p};
      continue;
    }
    std::optional<Rule> rule = rule_for(p);
    const auto* l = std::get_if<StyleLength>(&f);
    if (!rule || !l) continue;
    if (rule->auto_refused && l->tag == LengthTag::Auto) return StyleRefusal{StyleRefusal::AutoNotAdmitted, p};
    if (rule->percent_refused && is_percent(*l)) return StyleRefusal{StyleRefusal::PercentNotAdmitted, p};
    if (rule->keyword_refused && l->tag == LengthTag::Sizing && (!rule->content_only || l->b0 == kSizingContent))
      return StyleRefusal{StyleRefusal::KeywordNotAdmitted, p};
  }
  return std::nullopt;
}

}  // namespace kernel::chrome
