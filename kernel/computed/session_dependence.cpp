#include "kernel/computed/session_dependence.h"

#include <bit>
#include <cmath>

#include "kernel/arena/sources.h"
#include "kernel/style/schema.gen.h"
#include "kernel/style/translate.h"

namespace kernel::computed {

namespace prop = kernel::style::prop;
using arena::Arena;
using arena::StyleSession;
using style::CalcNode;
using style::CalcNodeKind;
using style::DeclaredValue;
using style::LengthTag;
using style::RelativeLength;

namespace {

float font_size_of(const style::StyleRecord& r) {
  const auto* f = std::get_if<float>(&style::read_field(r.style, prop::font_size));
  return f ? *f : 16.0f;
}

bool tree_uses_session(const CalcNode& node) {
  return style::style_value_any(node, [](const CalcNode& n) {
    return n.kind == CalcNodeKind::Env || n.kind == CalcNodeKind::Var || n.kind == CalcNodeKind::ObservationVar ||
           n.kind == CalcNodeKind::SegmentVar;
  });
}

bool calc_uses_session(const style::CalcHandle& calc) {
  if (!calc) return false;
  if (const auto* tree = std::get_if<CalcNode>(&calc->value)) return tree_uses_session(*tree);
  // A deferred declaration is kept as text only because it holds var() or
  // env().
  return true;
}

// Units whose size the session gives.
bool relative_reads_session(const RelativeLength& r) {
  return r.kind == RelativeLength::Viewport || r.kind == RelativeLength::TextStyle ||
         r.kind == RelativeLength::CappedStyle || r.kind == RelativeLength::Metric;
}

bool field_uses_session(const style::Field& f) {
  if (const auto* l = std::get_if<style::StyleLength>(&f)) return length_uses_session(*l);
  if (const auto* p = std::get_if<style::LengthPair>(&f))
    return length_uses_session(p->x) || length_uses_session(p->y) || calc_uses_session(p->deferred);
  if (const auto* s = std::get_if<style::SafeAreaProperties>(&f)) {
    if (s->entries)
      for (const style::SafeAreaEntry& e : *s->entries)
        if (length_uses_session(e.length)) return true;
  }
  return false;
}

// Calls `f` with each property of the set, in increasing order, up to
// `last`; stops at the first true answer.
template <typename F>
bool any_property(const style::PropertySet& set, style::PropertyId last, F&& f) {
  for (std::size_t w = 0; w < std::size(set.words); ++w)
    for (std::uint64_t bits = set.words[w]; bits != 0; bits &= bits - 1) {
      auto p = static_cast<style::PropertyId>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
      if (p > last || p >= style::kPropertyCount) return false;
      if (f(p)) return true;
    }
  return false;
}

}  // namespace

float text_scale_of(const StyleSession& s) { return s.text_scale.value_or(1.0f); }

style::ResolveEnv session_env(const Arena& a, const StyleSession& s) {
  style::ResolveEnv env = a.base_context.env;
  env.viewport_width = s.size_pair[0];
  env.viewport_height = s.size_pair[1];
  for (std::size_t i = 0; i < 4; ++i) env.safe_area[i] = s.metrics[i];
  env.has_titlebar = s.second_group.has_value();
  if (s.second_group) env.titlebar = {(*s.second_group)[0], (*s.second_group)[1], (*s.second_group)[2], (*s.second_group)[3]};
  env.segment_rows = s.segment_rows;
  env.segment_columns = s.segment_columns;
  env.segments.clear();
  for (const auto& r : s.segment_rects) env.segments.push_back({r[0], r[1], r[2], r[3]});
  return env;
}

float root_font_size(const Arena& a) {
  if (a.root_font_size_override) return *a.root_font_size_override;
  return a.root_defaults ? font_size_of(*a.root_defaults) : 16.0f;
}

float em_base_of(const Arena& a, std::uint32_t slot) {
  arena::DefaultRecords d = arena::default_records_for(a, slot, arena::kDefaultControl | arena::kDefaultBar);
  for (const style::StyleRecord* r : d.records)
    if (r && r->declared.has(prop::font_size)) return font_size_of(*r);
  if (auto parent = a.parent_of(slot)) return font_size_of(arena::style_source_for_property(a, *parent, prop::font_size));
  return root_font_size(a);
}

float resolve_session_length(const DeclaredValue& v, style::PropertyId p, const style::ResolveEnv& env,
                             const StyleSession& s, float root_size, float em_base) {
  style::RelativeContext cx;
  cx.root_size = root_size;
  cx.font_size = em_base;
  if (v.tag == DeclaredValue::Relative &&
      (v.relative.kind == RelativeLength::TextStyle || v.relative.kind == RelativeLength::CappedStyle ||
       v.relative.kind == RelativeLength::Metric))
    cx.root_size = root_size * text_scale_of(s);
  style::ResolveEnv local = env;
  local.font_size = em_base;
  return style::resolve_declared_length(v, p, local, cx);
}

bool length_uses_session(const style::StyleLength& l) {
  switch (l.tag) {
    case LengthTag::SafeArea:
    case LengthTag::Segment:
      return true;
    case LengthTag::Relative:
      // Viewport and container units.
      return style::is_relative_unit(static_cast<style::CalcUnit>(l.b0));
    case LengthTag::Calc:
      return calc_uses_session(l.calc);
    default:
      return false;
  }
}

bool value_uses_session(const DeclaredValue& v) { return v.tag == DeclaredValue::Calc && calc_uses_session(v.calc); }

namespace {

bool length_references_session(const style::StyleLength& l) {
  return l.tag == LengthTag::SafeArea || l.tag == LengthTag::Segment ||
         (l.tag == LengthTag::Calc && calc_uses_session(l.calc));
}

}  // namespace

bool value_uses_session(const style::Field& f) {
  if (const auto* l = std::get_if<style::StyleLength>(&f)) return length_references_session(*l);
  if (const auto* p = std::get_if<style::LengthPair>(&f))
    return length_references_session(p->x) || length_references_session(p->y) || calc_uses_session(p->deferred);
  if (const auto* s = std::get_if<style::SafeAreaProperties>(&f); s && s->entries)
    for (const style::SafeAreaEntry& e : *s->entries)
      if (length_references_session(e.length)) return true;
  return false;
}

bool style_uses_session(const style::StyleRecord& r) {
  constexpr style::PropertyId kLast = 326;
  for (const style::Declaration& d : r.declarations)
    if (d.property <= kLast && value_uses_session(d.value)) return true;
  return any_property(r.declared, kLast,
                      [&](style::PropertyId p) { return value_uses_session(style::read_field(r.style, p)); });
}

bool style_depends_on_session(const style::StyleRecord& r) {
  for (const style::Declaration& d : r.declarations) {
    if (value_uses_session(d.value)) return true;
    if (d.value.tag == DeclaredValue::Relative && relative_reads_session(d.value.relative)) return true;
    if (d.value.tag == DeclaredValue::Offset)
      for (const style::TranslateLength& t : d.value.offset)
        if (t.kind == style::TranslateLength::Viewport) return true;
  }
  return any_property(r.declared, style::kPropertyCount - 1,
                      [&](style::PropertyId p) { return field_uses_session(style::read_field(r.style, p)); });
}

namespace {

// Equal as resolved numbers: NaN on both sides counts as equal, so that a
// value that cannot be resolved under either session is not reported.
bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

SessionPair::SessionPair(const Arena& a, const StyleSession& b, const StyleSession& n)
    : before(b), after(n), before_env(session_env(a, b)), after_env(session_env(a, n)), root_size(root_font_size(a)) {}

bool value_differs_between_sessions(const Arena& a, std::uint32_t slot, const style::Declaration& d,
                                    const SessionPair& s) {
  const DeclaredValue& v = d.value;
  if (v.tag == DeclaredValue::None) return false;
  if (v.tag == DeclaredValue::Relative && !relative_reads_session(v.relative)) return false;
  if (v.tag == DeclaredValue::Offset) {
    style::LayoutContext old_cx = layout_context(s.before_env, s.root_size),
                         new_cx = layout_context(s.after_env, s.root_size);
    for (const style::TranslateLength& t : v.offset)
      if (!same(style::resolve_translate_length(t, old_cx), style::resolve_translate_length(t, new_cx))) return true;
    return false;
  }
  float em = em_base_of(a, slot);
  return !same(resolve_session_length(v, d.property, s.before_env, s.before, s.root_size, em),
               resolve_session_length(v, d.property, s.after_env, s.after, s.root_size, em));
}

bool value_differs_between_sessions(const Arena& a, std::uint32_t slot, const style::Declaration& d,
                                    const StyleSession& before, const StyleSession& after) {
  return value_differs_between_sessions(a, slot, d, SessionPair(a, before, after));
}

style::LayoutContext layout_context(const style::ResolveEnv& env, float root_size) {
  style::LayoutContext cx;
  cx.viewport_width = env.viewport_width;
  cx.viewport_height = env.viewport_height;
  cx.has_container = env.has_container;
  cx.container_width = env.container_width;
  cx.container_height = env.container_height;
  cx.root_font_size = root_size;
  return cx;
}

}  // namespace kernel::computed
