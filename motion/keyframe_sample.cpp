#include "motion/keyframe_sample.h"

#include <algorithm>
#include <cmath>

#include "motion/color.h"
#include "motion/timing.h"
#include "motion/timing_text.h"

namespace motion {
namespace {

template <typename Value, typename Find>
std::vector<PropertyKeyframe<Value>> extract(const KeyframeList& list, Value underlying, const Easing& easing,
                                             Find find) {
  std::vector<PropertyKeyframe<Value>> out;
  for (const auto& frame : list.frames) {
    auto value = find(frame);
    if (!value) continue;
    const Easing* e = frame.easing ? &*frame.easing : &easing;
    bool merged = false;
    for (auto& k : out)
      if (k.offset == frame.offset && easings_equal(*k.easing, *e)) {
        k.value = *value;
        merged = true;
        break;
      }
    if (!merged) out.push_back({e, frame.offset, *value});
  }
  if (out.empty() || out.front().offset > 0) out.insert(out.begin(), {&easing, 0, underlying});
  if (out.back().offset < 1) out.push_back({&easing, 1, underlying});
  return out;
}

struct Segment {
  std::size_t a, b;
  bool final_value = false;  // p >= 1 at a final offset: the last value itself
};

template <typename K>
Segment segment(const std::vector<K>& k, double p) {
  const std::size_t n = k.size();
  std::size_t i = 0;
  for (std::size_t j = 0; j + 1 < n; ++j)
    if (k[j].offset <= p) i = j;
  if (p >= 1) {
    if (n >= 2 && k[n - 2].offset >= 1) return {n - 1, n - 1, true};
    i = n >= 2 ? n - 2 : 0;
  }
  return {i, std::min(i + 1, n - 1), false};
}

MotionValue normalise_rotation(MotionValue v) {
  if (v.ch[1] == 0 && v.ch[2] == 0 && v.ch[3] != 0) {
    const double angle = v.ch[3] < 0 ? -v.ch[0] : v.ch[0];
    return MotionValue{{angle, 0, 0, 1}, 0};
  }
  return v;
}

bool is_list_property(AnimatedProperty p) { return descriptor(p).list; }

ListCheckError fail(MotionValueError e) { return ListCheckError{e, {}, "", {}, {}}; }

}  // namespace

bool easings_equal(const Easing& a, const Easing& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case EasingKind::CubicBezier:
      return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
    case EasingKind::Steps:
      return a.steps == b.steps && a.position == b.position;
    case EasingKind::LinearStops:
      return a.stops == b.stops;
    default:
      return true;
  }
}

std::vector<AnimatedProperty> animated_property_set(const KeyframeList& list) {
  std::vector<AnimatedProperty> out;
  auto add = [&](AnimatedProperty p) {
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  };
  for (const auto& f : list.frames) {
    for (const auto& [p, v] : f.values) add(p);
    for (const auto& [p, s] : f.shapes)
      add(std::holds_alternative<TransformList>(s) ? AnimatedProperty::Transform : AnimatedProperty::ClipPath);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<PropertyKeyframe<MotionValue>> property_keyframes(const KeyframeList& list, AnimatedProperty property,
                                                              const MotionValue& underlying, const MotionValue& base,
                                                              bool alternate, const Easing& easing) {
  return extract<MotionValue>(list, underlying, easing, [&](const Keyframe& f) -> std::optional<MotionValue> {
    std::optional<MotionValue> v;
    if (alternate)
      for (const auto& [p, value] : f.alternate_values)
        if (p == property) v = value;
    if (!v)
      for (const auto& [p, value] : f.values)
        if (p == property) v = value;
    if (v && property == AnimatedProperty::Rotate && v->ch[1] == 0 && v->ch[2] == 0 && v->ch[3] == 0) {
      v->ch[1] = base.ch[1];
      v->ch[2] = base.ch[2];
      v->ch[3] = base.ch[3];
      v->flag = 0;
    }
    return v;
  });
}

std::vector<PropertyKeyframe<const TransformList*>> list_keyframes(const KeyframeList& list,
                                                                   const TransformList& underlying,
                                                                   const Easing& easing) {
  return extract<const TransformList*>(list, &underlying, easing,
                                       [](const Keyframe& f) -> std::optional<const TransformList*> {
                                         for (const auto& [p, s] : f.shapes)
                                           if (const auto* t = std::get_if<TransformList>(&s)) return t;
                                         return std::nullopt;
                                       });
}

std::vector<PropertyKeyframe<const ClipValue*>> clip_keyframes(const KeyframeList& list, const ClipValue& underlying,
                                                               const Easing& easing) {
  return extract<const ClipValue*>(list, &underlying, easing, [](const Keyframe& f) -> std::optional<const ClipValue*> {
    for (const auto& [p, s] : f.shapes)
      if (const auto* c = std::get_if<ClipValue>(&s)) return c;
    return std::nullopt;
  });
}

MotionValue sample_keyframes(const AnimationSpec& anim, bool before_flag, AnimatedProperty property,
                             const MotionValue& underlying, const MotionValue& base, bool alternate, double p) {
  const auto k = property_keyframes(*anim.keyframes, property, underlying, base, alternate, anim.easing);
  const Segment s = segment(k, p);
  MotionValue out;
  const auto& A = k[s.a];
  const auto& B = k[s.b];
  const double width = B.offset - A.offset;
  if (s.final_value) {
    out = B.value;
  } else if (width <= 0) {
    out = p >= B.offset ? B.value : A.value;
  } else {
    const double e = ease(*A.easing, before_flag, (p - A.offset) / width);
    Motion m;
    m.property = property;
    m.from = A.value;
    m.to = B.value;
    out = blend_values(m, e);
  }
  if (property == AnimatedProperty::Rotate) out = normalise_rotation(out);
  return out;
}

namespace {

template <typename Value, typename Interp, typename Lerp>
std::optional<Value> sample_list(const AnimationSpec& anim, double t,
                                 const std::vector<PropertyKeyframe<const Value*>>& k, bool declared, Interp interpolable,
                                 Lerp lerp) {
  if (!declared) return std::nullopt;
  const auto timing = animation_timing(anim, t);
  if (!timing) return std::nullopt;
  const double p = timing->progress;
  const Segment s = segment(k, p);
  const auto& A = k[s.a];
  const auto& B = k[s.b];
  const double width = B.offset - A.offset;
  if (s.final_value) return *B.value;
  if (width <= 0) return p >= B.offset ? *B.value : *A.value;
  const double e = ease(*A.easing, timing->before_flag, (p - A.offset) / width);
  if (interpolable(*A.value, *B.value)) return lerp(*A.value, *B.value, e);
  return e < 0.5 ? *A.value : *B.value;
}

}  // namespace

std::optional<TransformList> sample_transform_keyframes(const AnimationSpec& anim, const TransformList& underlying,
                                                        double t) {
  bool declared = false;
  for (const auto& f : anim.keyframes->frames)
    for (const auto& [p, s] : f.shapes) declared = declared || std::holds_alternative<TransformList>(s);
  if (!declared) return std::nullopt;
  const auto k = list_keyframes(*anim.keyframes, underlying, anim.easing);
  return sample_list<TransformList>(anim, t, k, declared, transform_lists_interpolable, lerp_transform_lists);
}

std::optional<ClipValue> sample_clip_keyframes(const AnimationSpec& anim, const ClipValue& underlying, double t) {
  bool declared = false;
  for (const auto& f : anim.keyframes->frames)
    for (const auto& [p, s] : f.shapes) declared = declared || std::holds_alternative<ClipValue>(s);
  if (!declared) return std::nullopt;
  const auto k = clip_keyframes(*anim.keyframes, underlying, anim.easing);
  return sample_list<ClipValue>(anim, t, k, declared, clip_values_interpolable, lerp_clip_value);
}

// ---------------------------------------------------------------------------
// Checks.

std::optional<ListCheckError> check_keyframe_list(const KeyframeList& list) {
  if (list.frames.size() > kMaxKeyframes) return fail(MotionValueError::TooManyKeyframes);
  double previous = 0;
  std::optional<std::vector<std::uint32_t>> axis_set;
  for (const auto& f : list.frames) {
    if (!std::isfinite(f.offset)) return ListCheckError{MotionValueError::NonFinite, {}, "keyframe offset", {}, {}};
    if (f.offset < 0 || f.offset > 1) return fail(MotionValueError::OffsetOutOfRange);
    if (f.offset < previous) return fail(MotionValueError::Unordered);
    previous = f.offset;
    if (f.easing)
      if (auto e = check_easing(*f.easing)) return ListCheckError{MotionValueError::Easing, {}, "", *e, {}};
    if (f.values.size() + f.shapes.size() >= kMaxKeyframeValues) return fail(MotionValueError::TooManyValues);
    bool shadow = false, shadow_color = false;
    for (std::size_t i = 0; i < f.values.size(); ++i) {
      const auto& [p, v] = f.values[i];
      if (is_list_property(p)) return fail(MotionValueError::ValueShape);
      for (std::size_t j = 0; j < i; ++j) {
        if (f.values[j].first != p) continue;
        const bool same_axis = p != AnimatedProperty::FontVariationSettings ||
                               (static_cast<std::uint16_t>(f.values[j].second.ch[1]) == static_cast<std::uint16_t>(v.ch[1]) &&
                                static_cast<std::uint16_t>(f.values[j].second.ch[2]) == static_cast<std::uint16_t>(v.ch[2]));
        if (same_axis) return ListCheckError{MotionValueError::Repeated, p, "", {}, {}};
      }
      for (double c : v.ch)
        if (!std::isfinite(c)) return ListCheckError{MotionValueError::NonFinite, {}, "keyframe value", {}, {}};
      for (std::size_t c = descriptor(p).channels; c < 4; ++c)
        if (v.ch[c] != 0) return fail(MotionValueError::ValueShape);
      shadow = shadow || p == AnimatedProperty::BoxShadow;
      shadow_color = shadow_color || p == AnimatedProperty::ShadowColor;
      if (p == AnimatedProperty::Visibility &&
          (v.ch[1] != 0 || v.ch[2] != 0 || v.ch[3] != 0 || !(v.ch[0] == 0 || v.ch[0] == 1 || v.ch[0] == 2)))
        return fail(MotionValueError::InvalidVisibility);
    }
    if (shadow != shadow_color) return fail(MotionValueError::HalfShadow);
    bool has_transform = false, has_clip = false;
    for (const auto& [p, s] : f.shapes) {
      if (const auto* t = std::get_if<TransformList>(&s)) {
        if (has_transform) return ListCheckError{MotionValueError::Repeated, AnimatedProperty::Transform, "", {}, {}};
        has_transform = true;
        if (t->size() > kMaxTransformFunctions) return fail(MotionValueError::TooManyTransformFunctions);
        if (!transform_list_is_finite(*t)) return ListCheckError{MotionValueError::NonFinite, {}, "keyframe value", {}, {}};
      } else {
        if (has_clip) return ListCheckError{MotionValueError::Repeated, AnimatedProperty::ClipPath, "", {}, {}};
        has_clip = true;
        if (auto e = check_clip_value(std::get<ClipValue>(s))) {
          static constexpr MotionValueError kMap[] = {MotionValueError::NonFinite, MotionValueError::TooManyPathCommands,
                                                      MotionValueError::TooManyPolygonPoints, MotionValueError::InvalidClip};
          return ListCheckError{kMap[static_cast<int>(*e)], {}, *e == ClipError::NonFinite ? "keyframe value" : "", {}, *e};
        }
      }
    }
    std::vector<std::uint32_t> axes;
    for (const auto& [p, v] : f.values)
      if (p == AnimatedProperty::FontVariationSettings)
        axes.push_back((std::uint32_t{static_cast<std::uint16_t>(v.ch[1])} << 16) | static_cast<std::uint16_t>(v.ch[2]));
    if (!axes.empty()) {
      std::sort(axes.begin(), axes.end());
      if (!axis_set) axis_set = axes;
      else if (*axis_set != axes) return fail(MotionValueError::AxesDiffer);
    }
    for (std::size_t i = 0; i < f.alternate_values.size(); ++i) {
      const auto& [p, v] = f.alternate_values[i];
      bool set = false;
      for (const auto& [q, w] : f.values) set = set || q == p;
      if (!descriptor(p).colour || !set) return ListCheckError{MotionValueError::DarkWithoutLight, p, "", {}, {}};
      for (std::size_t j = 0; j < i; ++j)
        if (f.alternate_values[j].first == p) return ListCheckError{MotionValueError::Repeated, p, "", {}, {}};
      for (double c : v.ch)
        if (!std::isfinite(c)) return ListCheckError{MotionValueError::NonFinite, {}, "keyframe value", {}, {}};
    }
  }
  return std::nullopt;
}

std::optional<ListCheckError> check_animation_list(const AnimationList& list) {
  if (list.size() > kMaxAnimations) return fail(MotionValueError::TooMany);
  for (const auto& a : list) {
    if (auto e = check_animation_record(a)) {
      ListCheckError out = fail(e->value_error);
      if (e->value_error == MotionValueError::NonFinite) {
        out.what = e->function == "duration" ? "duration" : e->function == "delay" ? "delay" : "iteration count";
      }
      if (e->value_error == MotionValueError::Easing) out.easing = static_cast<EasingError>(e->detail);
      return out;
    }
    if (auto e = check_keyframe_list(*a.keyframes)) return e;
  }
  return std::nullopt;
}

std::optional<ListCheckError> check_exit_animations(const AnimationList& list) {
  if (auto e = check_animation_list(list)) return e;
  for (const auto& a : list) {
    const double active = (a.duration == 0 || a.iteration_count == 0) ? 0 : a.duration * a.iteration_count;
    if (a.paused || std::isinf(std::max(a.delay + active, 0.0))) return fail(MotionValueError::Endless);
  }
  return std::nullopt;
}

bool keyframe_lists_equal(const KeyframeList& a, const KeyframeList& b) {
  if (a.frames.size() != b.frames.size()) return false;
  for (std::size_t i = 0; i < a.frames.size(); ++i) {
    const auto& x = a.frames[i];
    const auto& y = b.frames[i];
    if (!(x.offset == y.offset)) return false;
    if (x.easing.has_value() != y.easing.has_value()) return false;
    if (x.easing && !easings_equal(*x.easing, *y.easing)) return false;
    if (x.values != y.values || x.alternate_values != y.alternate_values) return false;
    if (x.shapes.size() != y.shapes.size()) return false;
    for (std::size_t k = 0; k < x.shapes.size(); ++k)
      if (x.shapes[k].second != y.shapes[k].second) return false;
  }
  return true;
}

}  // namespace motion
