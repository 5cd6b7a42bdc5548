#include "motion/engine.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

#include "base/fault.h"
#include "motion/color.h"
#include "motion/keyframe_sample.h"
#include "motion/timing.h"
#include "motion/timing_text.h"

namespace motion {
namespace {

constexpr std::uint32_t kNeutralMask = 0x0801F86F;

bool channels_bit_equal(const MotionValue& a, const MotionValue& b) {
  for (std::size_t i = 0; i < 4; ++i)
    if (std::bit_cast<std::uint64_t>(a.ch[i]) != std::bit_cast<std::uint64_t>(b.ch[i])) return false;
  return true;
}
bool channels_equal(const MotionValue& a, const MotionValue& b) {
  for (std::size_t i = 0; i < 4; ++i)
    if (!(a.ch[i] == b.ch[i])) return false;
  return true;
}
bool same_value(const MotionValue& a, const MotionValue& b) { return channels_equal(a, b) && a.flag == b.flag; }

MotionValue as_oklab(const MotionValue& v) {
  if (v.flag != 0) return v;
  const MotionColor c = color_to_oklab(MotionColor{v.ch[0], v.ch[1], v.ch[2], v.ch[3], false});
  return MotionValue{{c.c0, c.c1, c.c2, c.alpha}, 1};
}

// A box with nothing to carry is freed.
void free_if_idle(MotionSlot& slot) {
  if (slot.box && !slot.box->motion && slot.box->hold == HoldState::None && channels_bit_equal(slot.box->shown, slot.base))
    slot.box.reset();
}

bool finite_channels(const MotionValue& v) {
  for (double c : v.ch)
    if (!std::isfinite(c)) return false;
  return true;
}

EngineError error(EngineError::Kind k) { return EngineError{k, std::nullopt}; }

// max(delay + duration x count, 0), the product 0 when either is 0.
double active_end(const AnimationSpec& s) {
  const double active = (s.duration == 0 || s.iteration_count == 0) ? 0 : s.duration * s.iteration_count;
  return std::max(s.delay + active, 0.0);
}

// Forgets a node's timeline name; a named timeline that no node declares any
// more is dropped with it (a later node declaring the name starts it afresh).
void drop_timeline_name(MotionEngine& e, NodeKey node) {
  auto it = e.timeline_names.find(node);
  if (it == e.timeline_names.end()) return;
  const std::string name = std::move(it->second);
  e.timeline_names.erase(it);
  auto users = e.timeline_name_users.find(name);
  if (users != e.timeline_name_users.end() && --users->second > 0) return;
  if (users != e.timeline_name_users.end()) e.timeline_name_users.erase(users);
  e.named_timelines.erase(name);
  e.pending_timelines.erase(name);
}

// The transition that applies to `p`: the last entry that names it, all
// properties, or a group holding it.
std::optional<TransitionSpec> find_transition_for(const TransitionList& list, AnimatedProperty p) {
  const auto code = static_cast<std::uint8_t>(p);
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    std::uint8_t named = it->property;
    if (named > kBorderColors) named = kAllProperties;
    if (named == 34) continue;
    if (named == code || named == kAllProperties) return *it;
    if (named == kBorderColors && code >= 17 && code <= 20) return *it;
    if (named == static_cast<std::uint8_t>(AnimatedProperty::BoxShadow) && p == AnimatedProperty::ShadowColor) return *it;
  }
  return std::nullopt;
}

std::pair<double, MotionValue> reversal(const Motion& m, const MotionValue& current, const MotionValue& v, double now) {
  MotionValue a = v, b = m.reversing_start;
  if (a.flag != b.flag) {
    a = as_oklab(a);
    b = as_oklab(b);
  }
  if (!same_value(a, b)) return {1.0, current};
  const double t = std::holds_alternative<Frozen>(m.clock) ? std::get<Frozen>(m.clock).at : now;
  const auto& eased = std::get<EasedTiming>(m.timing);
  double q;
  if (t < m.start) q = ease(eased.easing, true, 0);
  else if (eased.duration > 0) q = ease(eased.easing, false, (t - m.start) / eased.duration);
  else q = 1;
  const double s = m.time_scale;
  return {std::min(std::fabs(q * s + (1 - s)), 1.0), m.to};
}

MotionValue unit_axis(const MotionValue& v) {
  double x = v.ch[1], y = v.ch[2], z = v.ch[3];
  if (x == 0 && y == 0 && z == 0) z = 1;
  const double len = std::sqrt(x * x + y * y + z * z);
  return MotionValue{{0, x / len, y / len, z / len}, 0};
}

}  // namespace

double MotionEngine::now() const {
  if (std::isnan(second_clock)) return first_clock;
  if (std::isnan(first_clock)) return second_clock;
  return std::max(first_clock, second_clock);
}

MotionEngine new_motion_engine() {
  MotionEngine e;
  e.templates[0].base = MotionValue{{0, 0, 0, 0}, 0};
  e.templates[1].base = MotionValue{{1, 0, 0, 0}, 0};
  e.templates[2].base = MotionValue{{1, 1, 0, 0}, 0};
  return e;
}

bool in_neutral_set(AnimatedProperty p) {
  const auto code = static_cast<std::uint32_t>(p);
  return code < 28 && ((kNeutralMask >> code) & 1u);
}

MotionValue neutral_value(AnimatedProperty p) {
  if (p == AnimatedProperty::Scale) return MotionValue{{1, 1, 0, 0}, 0};
  if (p == AnimatedProperty::Opacity) return MotionValue{{1, 0, 0, 0}, 0};
  return MotionValue{};
}

const MotionSlot* motion_slot(const MotionEngine& e, NodeKey node, AnimatedProperty p) {
  if (auto it = e.slots.find({node, p}); it != e.slots.end()) return &it->second;
  if (!in_neutral_set(p)) return nullptr;
  auto m = e.adopted.find(node);
  if (m == e.adopted.end() || !((m->second >> static_cast<unsigned>(p)) & 1u)) return nullptr;
  const MotionValue n = neutral_value(p);
  for (const auto& t : e.templates)
    if (t.base.ch[0] == n.ch[0] && t.base.ch[1] == n.ch[1] && t.base.ch[2] == 0 && t.base.ch[3] == 0) return &t;
  return nullptr;
}

MotionSlot* motion_slot_mut(MotionEngine& e, NodeKey node, AnimatedProperty p) {
  if (auto it = e.slots.find({node, p}); it != e.slots.end()) return &it->second;
  const MotionSlot* t = motion_slot(e, node, p);
  if (t == nullptr) return nullptr;
  return &e.slots.emplace(SlotKey{node, p}, *t).first->second;
}

void insert_slot(MotionEngine& e, NodeKey node, AnimatedProperty p, MotionSlot slot) {
  e.adopted[node] |= std::uint64_t{1} << static_cast<unsigned>(p);
  if (in_neutral_set(p) && !slot.box && same_value(slot.base, neutral_value(p))) return;
  e.slots.insert_or_assign(SlotKey{node, p}, std::move(slot));
}

void drop_neutral_slot(MotionEngine& e, NodeKey node, AnimatedProperty p) {
  if (!in_neutral_set(p)) return;
  auto it = e.slots.find({node, p});
  if (it != e.slots.end() && !it->second.box && same_value(it->second.base, neutral_value(p))) e.slots.erase(it);
}

void set_slot_base(MotionSlot& slot, const MotionValue& value) {
  if (!channels_equal(slot.base, value) && !slot.box) slot.box = SlotBox{std::nullopt, HoldState::None, 0, slot.base};
  slot.base = value;
  free_if_idle(slot);
}

void store_slot_value(MotionSlot& slot, const MotionValue& value) {
  if (slot.box) {
    slot.box->shown = value;
    free_if_idle(slot);
    return;
  }
  if (channels_bit_equal(value, slot.base)) return;
  slot.box = SlotBox{std::nullopt, HoldState::None, 0, value};
}

void install_motion(MotionSlot& slot, std::optional<Motion> motion) {
  if (!slot.box && !motion) return;
  if (!slot.box) slot.box = SlotBox{std::nullopt, HoldState::None, 0, slot.base};
  slot.box->motion = std::move(motion);
  free_if_idle(slot);
}

bool motion_values_equal(const MotionValue& a, const MotionValue& b) {
  if (a.flag == b.flag) return channels_equal(a, b);
  return same_value(as_oklab(a), as_oklab(b));
}

std::optional<EngineError> set_transitions(MotionEngine& e, NodeKey node, const TransitionList& list) {
  if (auto err = check_transition_list(list)) return EngineError{EngineError::Kind::Transition, *err};
  if (list.size() == 1 && list[0].duration == 0 && list[0].delay == 0 && list[0].property == kAllProperties &&
      std::holds_alternative<Easing>(list[0].timing) && std::get<Easing>(list[0].timing).kind == EasingKind::Ease) {
    e.transition_lists.erase(node);
    return std::nullopt;
  }
  e.transition_lists.insert_or_assign(node, list);
  return std::nullopt;
}

std::optional<EngineError> set_layout_transition(MotionEngine& e, NodeKey node, const TransitionList& list) {
  if (auto err = check_transition_list(list)) return EngineError{EngineError::Kind::Transition, *err};
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->property == static_cast<std::uint8_t>(AnimatedProperty::Layout) || it->property == kAllProperties) {
      e.layout_transitions.insert_or_assign(node, *it);
      return std::nullopt;
    }
  e.layout_transitions.erase(node);
  return std::nullopt;
}

std::optional<EngineError> start_transition(MotionEngine& e, const ValueChange& change) {
  const auto [N, velocity, V, P] = change;
  const SlotKey key{N, P};
  // 1. Checks.
  if (!finite_channels(V)) return error(EngineError::Kind::NonFinite);
  for (std::size_t c = descriptor(P).channels; c < 4; ++c)
    if (V.ch[c] != 0) return error(EngineError::Kind::InvalidValueShape);
  if (velocity && !finite_channels(*velocity)) return error(EngineError::Kind::NonFinite);

  // 2. The transition that applies.
  std::optional<TransitionSpec> spec;
  bool declined = false;
  if (P == AnimatedProperty::Layout) {
    if (auto it = e.layout_transitions.find(N); it != e.layout_transitions.end()) spec = it->second;
    else declined = true;
  } else if (auto it = e.transition_lists.find(N); it != e.transition_lists.end()) {
    spec = find_transition_for(it->second, P);
    declined = !spec;
  }
  // 3. Its timing.
  std::optional<TimedMotion> timing;
  if (spec) {
    const bool spring = std::holds_alternative<Spring>(spec->timing);
    const double duration = std::isnan(spec->duration) ? 0.0 : std::max(spec->duration, 0.0);
    if (spring || duration + spec->delay > 0)
      timing = resolve_spring_timing(TimedMotion{spec->timing, spec->duration, spec->delay}, P);
  }
  const bool animated = !declined && animation_drives_property(e, N, P);
  const bool is_spring = timing && std::holds_alternative<Spring>(timing->timing);
  bool kick = false;
  if (is_spring && velocity)
    for (double c : velocity->ch) kick = kick || c != 0;

  // 6. Nothing to do when the slot already shows V at rest.
  if (const MotionSlot* s = motion_slot(e, N, P); s && !s->box && !kick && same_value(s->base, V)) {
    e.handed_over.erase(key);
    return std::nullopt;
  }
  // 7. The node's size, for translations in percent.
  std::optional<NodeSize> size;
  if (P == AnimatedProperty::Translate) {
    if (auto it = e.node_sizes.find(N); it != e.node_sizes.end()) size = it->second;
  } else if (const MotionSlot* layout = motion_slot(e, N, AnimatedProperty::Layout)) {
    size = NodeSize{layout->base.ch[2], layout->base.ch[3]};
  }
  // 8. A property the node has not had: adopt it with V.
  MotionSlot* slot = motion_slot_mut(e, N, P);
  if (slot == nullptr) {
    insert_slot(e, N, P, MotionSlot{std::nullopt, V});
    e.changed.insert(key);
    return std::nullopt;
  }
  const bool frozen = e.clock_suspended && !e.first_frame_rule;
  const double now = e.now();
  const bool handed = e.handed_over.erase(key) > 0;
  // 10. A live hold keeps driving the value; only the base moves.
  if (slot->box && slot->box->hold == HoldState::Live) {
    set_slot_base(*slot, V);
    return std::nullopt;
  }

  MotionValue current, carried;
  double factor = 1;
  MotionValue reversing_start;
  bool at_once = false;
  if (slot->box && slot->box->motion) {
    Motion running = std::move(*slot->box->motion);
    slot->box->motion.reset();
    free_if_idle(*slot);
    if (animated) {
      install_motion(*slot, std::move(running));
      set_slot_base(*slot, V);
      // The front end runs the motion: the engine shows the new value and
      // leaves the motion with it.
      if (handed) {
        store_slot_value(*slot, V);
        e.handed_over.insert(key);
        e.changed.insert(key);
      }
      return std::nullopt;
    }
    if (same_value(V, slot->base) && motion_values_equal(V, running.to) && !declined) {
      install_motion(*slot, std::move(running));
      if (handed) e.handed_over.insert(key);
      return std::nullopt;
    }
    if (slot->box) slot->box->hold = HoldState::None;
    const MotionSample s = sample_motion(running, now);
    current = s.value;
    set_slot_base(*slot, V);
    if (velocity) {
      carried = *velocity;
    } else {
      carried = s.velocity;
      if (P == AnimatedProperty::Rotate) {
        const MotionValue a = unit_axis(running.to), b = unit_axis(V);
        carried.ch[0] *= a.ch[1] * b.ch[1] + a.ch[2] * b.ch[2] + a.ch[3] * b.ch[3];
      }
    }
    bool velocity_zero = carried.flag == 0;
    for (double c : carried.ch) velocity_zero = velocity_zero && c == 0;
    at_once = !timing || (P == AnimatedProperty::Visibility && current.ch[0] != 0 && V.ch[0] != 0) ||
              (same_value(current, V) && (velocity_zero || !is_spring));
    if (!at_once) {
      if (!is_spring && std::holds_alternative<EasedTiming>(running.timing)) {
        std::tie(factor, reversing_start) = reversal(running, current, V, now);
      } else {
        reversing_start = current;
      }
    }
  } else {
    if (same_value(V, slot->base) && !kick) return std::nullopt;
    current = slot->box ? slot->box->shown : slot->base;
    set_slot_base(*slot, V);
    at_once = !timing || animated || (P == AnimatedProperty::Visibility && current.ch[0] != 0 && V.ch[0] != 0);
    carried = velocity.value_or(MotionValue{});
    reversing_start = current;
  }

  if (at_once) {
    store_slot_value(*slot, V);
    e.running.erase(key);
    e.first_frame.erase(key);
    e.changed.insert(key);
    return std::nullopt;
  }
  TransitionSpec resolved;
  resolved.property = static_cast<std::uint8_t>(P);
  resolved.timing = timing->timing;
  resolved.duration = timing->duration;
  resolved.delay = timing->delay;
  Motion m = build_transition_motion(resolved, P, current, V, carried, current, size, now, factor);
  m.reversing_start = reversing_start;
  if (frozen) m.clock = Frozen{now};
  const MotionSample first = sample_motion(m, now);
  install_motion(*slot, std::move(m));
  store_slot_value(*slot, first.value);
  e.running.insert_or_assign(key, slot);
  if (frozen) e.first_frame.insert(key);
  e.changed.insert(key);
  return std::nullopt;
}

std::optional<EngineError> advance_engine(MotionEngine& e, double t) {
  if (!std::isfinite(t)) return error(EngineError::Kind::NonFinite);
  if (t < e.first_clock) return error(EngineError::Kind::ClockWentBackwards);
  e.animated_pairs.clear();
  e.first_clock = t;
  const double now = e.now();
  // Finished motions leave the running set in the same pass.
  e.running.erase_if([&](const auto& entry) {
    const SlotKey key = entry.first;
    MotionSlot* slot = entry.second;
    base::check(slot != nullptr, "running slot");
    base::check(slot->box && slot->box->motion, "indexed curve");
    const MotionSample s = sample_motion_value(*slot->box->motion, now);
    e.changed.insert(key);
    if (!s.finished) {
      store_slot_value(*slot, s.value);
      return false;
    }
    store_slot_value(*slot, slot->base);
    install_motion(*slot, std::nullopt);
    if (slot->box) {
      slot->box->hold = HoldState::None;
      free_if_idle(*slot);
    }
    e.first_frame.erase(key);
    return true;
  });
  for (auto it = e.handed_over.begin(); it != e.handed_over.end();) {
    const SlotKey key = *it;
    MotionSlot* slot = motion_slot_mut(e, key.first, key.second);
    if (slot && slot->box && slot->box->motion && !sample_motion_value(*slot->box->motion, now).finished) {
      ++it;
      continue;
    }
    if (slot) {
      install_motion(*slot, std::nullopt);
      store_slot_value(*slot, slot->base);
      e.changed.insert(key);
    }
    it = e.handed_over.erase(it);
  }
  std::vector<NodeKey> retired;
  for (NodeKey node : e.animating) {
    auto records = e.animations.find(node);
    base::check(records != e.animations.end(), "no entry found for key");
    const bool exempt = e.exempt.count(node) > 0;
    bool live = false;
    for (const auto& r : records->second) {
      bool any_unrestricted = false;
      for (auto p : animated_property_set(*r.spec.keyframes)) {
        const bool restricted = !exempt && e.restricted[static_cast<std::size_t>(p)];
        if (!restricted) {
          e.changed.insert({node, p});
          any_unrestricted = true;
        }
      }
      if (r.pending) live = true;
      else if (!r.held && now - r.start <= active_end(r.spec) && any_unrestricted) live = true;
    }
    if (!live) retired.push_back(node);
  }
  for (NodeKey node : retired) e.animating.erase(node);
  return std::nullopt;
}

void begin_batch(MotionEngine& e) { e.batch_open = true; }

std::optional<MotionValue> motion_current_value(const MotionEngine& e, NodeKey node, AnimatedProperty p) {
  const MotionSlot* slot = motion_slot(e, node, p);
  std::optional<MotionValue> value;
  if (slot && slot->box && slot->box->motion) {
    value = e.targets_only && p != AnimatedProperty::Height ? slot->base : slot->box->shown;
  } else {
    std::optional<MotionValue> current;
    if (slot) current = slot->box ? slot->box->shown : slot->base;
    const bool restricted = e.restricted[static_cast<std::size_t>(p)] && !e.exempt.count(node);
    if (restricted) {
      value = current;
    } else {
      std::optional<MotionValue> underlying = current;
      if (!underlying) {
        if (in_neutral_set(p)) underlying = neutral_value(p);
        else if (descriptor(p).colour) underlying = MotionValue{};
      }
      if (underlying) {
        auto sampled = sample_animations(e, node, p, *underlying);
        value = sampled ? sampled : current;
      }
    }
  }
  if (!value) return std::nullopt;
  if (p == AnimatedProperty::Rotate && value->ch[1] == 0 && value->ch[2] == 0 && value->ch[3] != 0)
    return MotionValue{{value->ch[3] < 0 ? -value->ch[0] : value->ch[0], 0, 0, 1}, 0};
  return value;
}

bool remove_property_motion(MotionEngine& e, NodeKey node, AnimatedProperty p) {
  const SlotKey key{node, p};
  if (p == AnimatedProperty::D) e.path_tracks.erase(node);
  if (p == AnimatedProperty::Filter) e.filter_tracks.erase(node);
  if (p == AnimatedProperty::ClipPath) e.clip_tracks.erase(node);
  if (p == AnimatedProperty::Transform) e.transform_tracks.erase(node);
  e.changed.erase(key);
  e.running.erase(key);
  e.first_frame.erase(key);
  e.handed_over.erase(key);
  e.animated_pairs.erase(key);
  return e.slots.erase(key) > 0;
}

bool has_running_motion(const MotionEngine& e, NodeKey node) {
  const MotionSlot* slot = motion_slot(e, node, AnimatedProperty::Visibility);
  if (slot && slot->box && slot->box->motion) return !e.targets_only;
  if (e.restricted[static_cast<std::size_t>(AnimatedProperty::Visibility)] && !e.exempt.count(node)) return false;
  const MotionValue underlying = slot ? (slot->box ? slot->box->shown : slot->base) : MotionValue{};
  return sample_animations(e, node, AnimatedProperty::Visibility, underlying).has_value();
}

std::optional<SpringStateAnswer> spring_state(const MotionEngine& e, NodeKey node, AnimatedProperty p) {
  const MotionSlot* slot = motion_slot(e, node, p);
  if (!slot || !slot->box || !slot->box->motion) return std::nullopt;
  const Motion& m = *slot->box->motion;
  const auto* spring = std::get_if<SpringTiming>(&m.timing);
  if (!spring) return std::nullopt;
  SpringStateAnswer a;
  a.effective_start = m.start;
  if (const auto* f = std::get_if<Frozen>(&m.clock)) a.effective_start += std::max(e.now() - f->at, 0.0);
  a.spring = spring->spring;
  a.clamp_low = m.clamp_low;
  a.clamp_high = m.clamp_high;
  a.clamp = m.clamp;
  a.from = m.from;
  a.to = m.to;
  a.start_velocity = spring->start_velocity;
  return a;
}

std::optional<double> next_motion_wake(const MotionEngine& e) {
  const double now = e.now();
  std::optional<double> best;
  auto offer = [&](double t) {
    if (std::isnan(t)) return;
    if (!best || t < *best) best = t;
  };
  for (const auto& [key, slot] : e.running) {
    if (!slot || !slot->box || !slot->box->motion) continue;
    const Motion& m = *slot->box->motion;
    if (std::holds_alternative<Frozen>(m.clock)) {
      offer(now);
    } else if (now < m.start) {
      offer(m.start);
    } else if (const auto* eased = std::get_if<EasedTiming>(&m.timing);
               eased && eased->easing.kind == EasingKind::Steps && eased->duration > 0) {
      const double d = eased->duration, n = eased->easing.steps;
      offer(std::min(m.start + d * (std::floor((now - m.start) / d * n) + 1) / n, m.start + d));
    } else {
      offer(now);
    }
  }
  return best;
}

}  // namespace motion

// ---------------------------------------------------------------------------
// Keyframe animations.

namespace motion {
namespace {

bool produces_now(const MotionEngine& e, const AnimationRecord& r) {
  const double t = local_time(e, r);
  return !std::isnan(t) && animation_timing(r.spec, t).has_value();
}

bool first_block_declares(const KeyframeList& list, AnimatedProperty p) {
  for (const auto& f : list.frames) {
    for (const auto& [q, v] : f.values)
      if (q == p) return true;
    for (const auto& [q, s] : f.shapes) {
      const AnimatedProperty kind =
          std::holds_alternative<TransformList>(s) ? AnimatedProperty::Transform : AnimatedProperty::ClipPath;
      if (kind == p) return true;
    }
  }
  return false;
}

bool value_block_declares(const KeyframeList& list, AnimatedProperty p) {
  for (const auto& f : list.frames)
    for (const auto& [q, v] : f.values)
      if (q == p) return true;
  return false;
}

}  // namespace

double local_time(const MotionEngine& e, const AnimationRecord& r) {
  if (r.held) return r.held_time;
  return (r.pending ? r.requested_start : e.now()) - r.start;
}

void refresh_animating_node(MotionEngine& e, NodeKey node) {
  auto it = e.animations.find(node);
  bool live = false;
  if (it != e.animations.end())
    for (const auto& r : it->second) {
      if (r.pending) {
        live = true;
        break;
      }
      if (r.held) continue;
      if (e.now() - r.start > active_end(r.spec)) continue;
      const bool exempt = e.exempt.count(node) > 0;
      for (auto p : animated_property_set(*r.spec.keyframes))
        if (exempt || !e.restricted[static_cast<std::size_t>(p)]) live = true;
      if (live) break;
    }
  if (live) e.animating.insert(node);
  else e.animating.erase(node);
}

std::optional<EngineError> set_animations(MotionEngine& e, NodeKey node, const AnimationList& specs) {
  if (check_animation_list(specs)) return error(EngineError::Kind::InvalidAnimation);
  auto& old = e.animations[node];
  for (const auto& r : old)
    if (produces_now(e, r))
      for (auto p : animated_property_set(*r.spec.keyframes)) e.animated_pairs.insert({node, p});
  if (specs.empty() && old.empty()) {
    e.animations.erase(node);
    return std::nullopt;
  }
  const double now = e.now();
  const auto alt = e.alternate_flags.find(node);
  const bool alternate = alt != e.alternate_flags.end() ? alt->second : e.default_alternate;
  std::vector<bool> matched(old.size(), false);
  std::vector<AnimationRecord> rebuilt;
  rebuilt.reserve(specs.size());
  for (const auto& spec : specs) {
    std::optional<std::size_t> found;
    for (std::size_t i = old.size(); i-- > 0;)
      if (!matched[i] && old[i].spec.name == spec.name) {
        found = i;
        break;
      }
    AnimationRecord r;
    if (found) {
      matched[*found] = true;
      r = old[*found];
      const double t = local_time(e, r);
      if (!r.held && spec.paused) {
        r.held = true;
        r.held_time = t;
      } else if (r.held && !spec.paused) {
        r.held = false;
        r.start = now - r.held_time;
      } else if (r.held && spec.paused) {
        const double before = active_end(r.spec), after = active_end(spec);
        if (std::isfinite(before) && before > 0 && after != before)
          r.held_time = std::isinf(after) ? std::max(spec.delay, 0.0) : r.held_time * after / before;
      }
      r.fresh = false;
    } else {
      // A new record waits for its first frame to start.
      r.pending = true;
      r.requested_start = now;
      r.start = now;
      r.held = spec.paused;
      r.held_time = 0;
      r.fresh = true;
    }
    r.spec = spec;
    r.alternate = alternate;
    rebuilt.push_back(std::move(r));
  }
  old = std::move(rebuilt);
  if (old.empty()) e.animations.erase(node);
  refresh_animating_node(e, node);
  // A node bound to a timeline holds its new records at once; a node with a
  // timeline name queues its new records to join the named timeline's phase.
  if (e.timeline_bindings.count(node)) refresh_node_timeline(e, node);
  if (e.timeline_names.count(node))
    if (auto it = e.animations.find(node); it != e.animations.end()) {
      bool queued = false;
      for (auto& r : it->second)
        if (r.fresh) queued = r.align = true;
      if (queued) e.pending_timeline_entries.insert(node);
    }
  if (auto it = e.animations.find(node); it != e.animations.end())
    for (const auto& r : it->second)
      for (auto p : animated_property_set(*r.spec.keyframes)) e.changed.insert({node, p});
  e.started_queue.push_back(node);
  return std::nullopt;
}

std::optional<MotionValue> sample_animations(const MotionEngine& e, NodeKey node, AnimatedProperty p,
                                             const MotionValue& underlying) {
  auto it = e.animations.find(node);
  if (it == e.animations.end()) return std::nullopt;
  MotionValue value = underlying;
  bool produced = false;
  for (const auto& r : it->second) {
    if (!value_block_declares(*r.spec.keyframes, p)) continue;
    const auto timing = animation_timing(r.spec, local_time(e, r));
    if (!timing) continue;
    value = sample_keyframes(r.spec, timing->before_flag, p, value, underlying, r.alternate, timing->progress);
    produced = true;
  }
  if (!produced) return std::nullopt;
  return value;
}

std::expected<double, EngineError> play_animations(MotionEngine& e, NodeKey node, const AnimationList& specs) {
  if (check_exit_animations(specs)) return std::unexpected(error(EngineError::Kind::InvalidAnimation));
  const auto alt = e.alternate_flags.find(node);
  const bool alternate = alt != e.alternate_flags.end() ? alt->second : e.default_alternate;
  const bool frozen = e.clock_suspended && !e.first_frame_rule;
  const double now = e.now();
  double end = 0;
  auto& records = e.animations[node];
  for (const auto& spec : specs) {
    for (auto p : animated_property_set(*spec.keyframes)) e.changed.insert({node, p});
    AnimationRecord r;
    r.spec = spec;
    r.start = now;
    r.pending = frozen;
    r.requested_start = now;
    r.alternate = alternate;
    r.played = true;
    records.push_back(std::move(r));
    end = std::max(end, active_end(spec));
  }
  if (records.empty()) e.animations.erase(node);
  else e.animating.insert(node);
  return now + end;
}

bool animation_drives_property(const MotionEngine& e, NodeKey node, AnimatedProperty p) {
  if (e.animated_pairs.count({node, p})) return true;
  auto it = e.animations.find(node);
  if (it == e.animations.end()) return false;
  for (const auto& r : it->second) {
    if (!first_block_declares(*r.spec.keyframes, p)) continue;
    if (animation_timing(r.spec, local_time(e, r))) return true;
  }
  return false;
}

double aligned_start(const AnimationSpec& spec, double s, double origin, double start) {
  const bool alternates =
      spec.direction == AnimationDirection::Alternate || spec.direction == AnimationDirection::AlternateReverse;
  const double period = spec.duration * (alternates ? 2 : 1);
  if (!(period > 0) || !std::isfinite(period)) return start;
  double r = std::fmod(s - origin, period);
  if (r < 0) r += period;
  if (period - r < 1e-9) r = 0;
  return s - r;
}

std::expected<std::vector<NodeKey>, EngineError> run_first_frame(MotionEngine& e, bool shift, double limit,
                                                                 double time) {
  std::set<SlotKey> waiting;
  std::swap(waiting, e.first_frame);
  for (const auto& key : waiting) {
    MotionSlot* slot = motion_slot_mut(e, key.first, key.second);
    if (!slot || !slot->box || !slot->box->motion) continue;
    Motion& m = *slot->box->motion;
    const auto* frozen = std::get_if<Frozen>(&m.clock);
    if (!frozen) continue;
    const double T = frozen->at;
    if (limit >= T) {
      m.start += (shift ? std::max(time, T) : T) - T;
      m.clock = Running{};
      e.changed.insert(key);
    } else {
      e.first_frame.insert(key);
    }
  }
  // Named timelines created during the turn start with their first frame.
  for (auto it = e.pending_timelines.begin(); it != e.pending_timelines.end();) {
    const double T = it->second;
    if (T > limit) {
      ++it;
      continue;
    }
    const double s = shift ? std::max(time, T) : T;
    if (auto named = e.named_timelines.find(it->first); named != e.named_timelines.end())
      named->second += std::max(s - T, 0.0);
    it = e.pending_timelines.erase(it);
  }
  std::vector<NodeKey> started;
  const std::vector<NodeKey> nodes(e.animating.begin(), e.animating.end());
  for (NodeKey node : nodes) {
    auto it = e.animations.find(node);
    base::check(it != e.animations.end(), "no entry found for key");
    // The start of the node's named timeline, once that timeline runs.
    std::optional<double> origin;
    if (auto name = e.timeline_names.find(node);
        name != e.timeline_names.end() && !e.pending_timelines.count(name->second) &&
        !e.timeline_bindings.count(node))
      if (auto named = e.named_timelines.find(name->second); named != e.named_timelines.end())
        origin = named->second;
    bool changed = false;
    for (auto& r : it->second) {
      if (!r.pending || r.requested_start > limit) continue;
      const double s = shift ? std::max(time, r.requested_start) : r.requested_start;
      if (r.align && origin) r.start = aligned_start(r.spec, s, *origin, r.start);
      else r.start += s - r.requested_start;
      r.pending = false;
      r.align = false;
      if (!r.held) r.started = true;
      changed = true;
    }
    if (!changed) continue;
    for (const auto& r : it->second)
      for (auto p : animated_property_set(*r.spec.keyframes)) e.changed.insert({node, p});
    refresh_animating_node(e, node);
    started.push_back(node);
  }
  if (auto err = advance_engine(e, e.first_clock)) return std::unexpected(*err);
  return started;
}

}  // namespace motion

// ---------------------------------------------------------------------------
// Hand-over to the front end.

namespace motion {
namespace {

double effective_start(const MotionEngine& e, const Motion& m) {
  if (const auto* f = std::get_if<Frozen>(&m.clock)) return m.start + std::max(e.now() - f->at, 0.0);
  return m.start;
}

}  // namespace

std::optional<MotionDescription> describe_motion(const MotionEngine& e, NodeKey node, AnimatedProperty p) {
  const MotionSlot* slot = motion_slot(e, node, p);
  if (!slot || !slot->box || !slot->box->motion) return std::nullopt;
  const Motion& m = *slot->box->motion;
  return MotionDescription{motion_curve(m), effective_start(e, m), m.from, m.to,
                           std::holds_alternative<Frozen>(m.clock) ? ClockState::Frozen : ClockState::Running};
}

std::optional<MotionWindowAnswer> motion_window(const MotionEngine& e, NodeKey node, AnimatedProperty p) {
  const MotionSlot* slot = motion_slot(e, node, p);
  if (!slot || !slot->box || !slot->box->motion) return std::nullopt;
  const Motion& m = *slot->box->motion;
  const double start = effective_start(e, m);
  double length;
  if (const auto* eased = std::get_if<EasedTiming>(&m.timing)) length = std::max(eased->duration, 0.0);
  else length = std::get<SpringTiming>(m.timing).settle;
  return MotionWindowAnswer{start, start + length, m.from, m.to,
                            std::holds_alternative<Frozen>(m.clock) ? ClockState::Frozen : ClockState::Running};
}

std::optional<MotionDescription> hand_over_motion(MotionEngine& e, NodeKey node, AnimatedProperty p) {
  if (e.targets_only && p != AnimatedProperty::Height) return std::nullopt;
  // A list-valued property whose transition moves between different lists
  // stays with the engine: the host runs values, not lists.
  auto lists_differ = [&]() {
    switch (p) {
      case AnimatedProperty::D:
        if (auto t = e.path_tracks.find(node); t != e.path_tracks.end()) return !(*t->second.from == *t->second.to);
        return false;
      case AnimatedProperty::Filter:
        if (auto t = e.filter_tracks.find(node); t != e.filter_tracks.end()) {
          const auto& a = *t->second.from;
          const auto& b = *t->second.to;
          if (a.size() != b.size()) return true;
          for (std::size_t i = 0; i < a.size(); ++i)
            if (!filter_item_eq(a[i], b[i])) return true;
        }
        return false;
      case AnimatedProperty::ClipPath:
        if (auto t = e.clip_tracks.find(node); t != e.clip_tracks.end()) return !(*t->second.from == *t->second.to);
        return false;
      case AnimatedProperty::Transform:
        if (auto t = e.transform_tracks.find(node); t != e.transform_tracks.end())
          return !transform_list_eq(*t->second.from, *t->second.to);
        return false;
      default:
        return false;
    }
  };
  if (lists_differ()) return std::nullopt;
  MotionSlot* slot = motion_slot_mut(e, node, p);
  if (!slot || !slot->box || slot->box->hold != HoldState::None || !slot->box->motion) return std::nullopt;
  if (slot->box->motion->clamp != kNoClamp) return std::nullopt;
  Motion& m = *slot->box->motion;
  MotionDescription d{motion_curve(m), effective_start(e, m), m.from, m.to,
                      std::holds_alternative<Frozen>(m.clock) ? ClockState::Frozen : ClockState::Running};
  store_slot_value(*slot, slot->base);
  if (slot->box && slot->box->motion) {
    slot->box->motion->start = d.effective_start;
    slot->box->motion->clock = Running{};
  }
  const SlotKey key{node, p};
  e.first_frame.erase(key);
  e.running.erase(key);
  e.handed_over.insert(key);
  e.changed.insert(key);
  return d;
}

bool reclaim_motion(MotionEngine& e, NodeKey node, AnimatedProperty p) {
  const SlotKey key{node, p};
  if (e.handed_over.erase(key) == 0) return false;
  if (MotionSlot* slot = motion_slot_mut(e, node, p); slot && slot->box && slot->box->motion) {
    const MotionSample s = sample_motion(*slot->box->motion, e.now());
    if (s.finished) {
      install_motion(*slot, std::nullopt);
      store_slot_value(*slot, slot->base);
    } else {
      store_slot_value(*slot, s.value);
      e.running.insert_or_assign(key, slot);
    }
  }
  e.changed.insert(key);
  return true;
}

}  // namespace motion

// ---------------------------------------------------------------------------
// Changes for the writers, node removal and queries.

namespace motion {
namespace {

MotionValue rotate_about_positive_z(MotionValue v) {
  if (v.ch[1] == 0 && v.ch[2] == 0 && v.ch[3] != 0)
    return MotionValue{{v.ch[3] < 0 ? -v.ch[0] : v.ch[0], 0, 0, 1}, 0};
  return v;
}

bool list_property(AnimatedProperty p) { return descriptor(p).list; }

bool needs_geometry(AnimatedProperty p) {
  if (static_cast<std::uint8_t>(p) >= static_cast<std::uint8_t>(AnimatedProperty::Layout)) return true;
  return !descriptor(p).colour && p != AnimatedProperty::Opacity && p != AnimatedProperty::BoxShadow &&
         p != AnimatedProperty::Visibility;
}

NodeKey node_of(const SlotKey& k) { return k.first; }
template <typename V>
NodeKey node_of(const std::pair<SlotKey, V>& entry) {
  return entry.first.first;
}

template <typename Set>
void erase_pairs_of(Set& set, NodeKey node) {
  auto it = set.lower_bound(SlotKey{node, AnimatedProperty::Translate});
  while (it != set.end() && node_of(*it) == node) it = set.erase(it);
}

}  // namespace

std::vector<MotionChange> take_motion_changes(MotionEngine& e) {
  e.animated_pairs.clear();
  refresh_view_timelines(e);
  for (NodeKey node : e.started_queue)
    if (auto it = e.animations.find(node); it != e.animations.end())
      for (auto& r : it->second)
        if (!r.held && !r.pending && !r.played) r.started = true;
  e.started_queue.clear();
  std::vector<SlotKey> pairs;
  pairs.reserve(e.changed.size());
  e.changed.for_each([&](const SlotKey& k) { pairs.push_back(k); });
  e.changed.clear();
  std::stable_sort(pairs.begin(), pairs.end());
  std::vector<MotionChange> out;
  out.reserve(pairs.size());
  for (const auto& [node, p] : pairs) {
    auto value = motion_current_value(e, node, p);
    if (!value && list_property(p) && !motion_slot(e, node, p)) value = MotionValue{{1, 0, 0, 0}, 0};
    if (!value) continue;
    out.push_back({node, p == AnimatedProperty::Rotate ? rotate_about_positive_z(*value) : *value, p});
  }
  return out;
}

std::optional<MotionValue> shown_motion_value(const MotionEngine& e, NodeKey node, AnimatedProperty p) {
  const MotionSlot* slot = motion_slot(e, node, p);
  if (!slot) return std::nullopt;
  const MotionValue v = slot->box ? slot->box->shown : slot->base;
  return p == AnimatedProperty::Rotate ? rotate_about_positive_z(v) : v;
}

void forget_motion_node(MotionEngine& e, NodeKey node) {
  e.transition_lists.erase(node);
  e.layout_transitions.erase(node);
  e.node_sizes.erase(node);
  e.animations.erase(node);
  e.animating.erase(node);
  e.exempt.erase(node);
  e.alternate_flags.erase(node);
  std::erase_if(e.timeline_modes, [&](const auto& m) { return m.first == node; });
  std::erase_if(e.scroll_positions, [&](const auto& s) { return std::get<0>(s) == node; });
  if (auto b = e.timeline_bindings.find(node); b != e.timeline_bindings.end()) {
    e.source_dependents[b->second.source].erase(node);
    e.timeline_bindings.erase(b);
  }
  e.source_dependents.erase(node);
  e.pending_refresh.erase(node);
  drop_timeline_name(e, node);
  e.pending_timeline_entries.erase(node);
  e.path_tracks.erase(node);
  e.filter_tracks.erase(node);
  e.clip_tracks.erase(node);
  e.transform_tracks.erase(node);
  for (auto p : {AnimatedProperty::D, AnimatedProperty::Filter, AnimatedProperty::ClipPath, AnimatedProperty::Transform})
    e.changed.erase({node, p});
  erase_pairs_of(e.running, node);
  erase_pairs_of(e.first_frame, node);
  erase_pairs_of(e.handed_over, node);
  erase_pairs_of(e.animated_pairs, node);
  e.commit_nodes.erase(node);
  std::erase_if(e.node_entries, [&](const auto& entry) { return entry.first == node; });
  if (auto mask = e.adopted.find(node); mask != e.adopted.end()) {
    base::check((mask->second >> kAnimatedPropertyCount) == 0, "adopted property");
    for (std::size_t bit = 0; bit < kAnimatedPropertyCount; ++bit)
      if ((mask->second >> bit) & 1u) e.slots.erase({node, static_cast<AnimatedProperty>(bit)});
    e.adopted.erase(mask);
  }
}

bool node_in_timeline_lists(const MotionEngine& e, NodeKey node) {
  return e.timeline_bindings.count(node) > 0 ||
         std::any_of(e.timeline_modes.begin(), e.timeline_modes.end(), [&](const auto& m) { return m.first == node; }) ||
         std::any_of(e.scroll_positions.begin(), e.scroll_positions.end(),
                     [&](const auto& s) { return std::get<0>(s) == node; });
}

bool node_has_timeline_entry(const MotionEngine& e, NodeKey node) {
  return e.timeline_names.count(node) > 0 || e.pending_timeline_entries.count(node) > 0;
}

bool no_pairs_of_node(const std::set<SlotKey>& set, NodeKey node) {
  auto it = set.lower_bound(SlotKey{node, AnimatedProperty::Translate});
  return it == set.end() || it->first != node;
}

bool no_pairs_of_node(const SortedIndex<SlotKey, MotionSlot*>& set, NodeKey node) {
  auto it = set.lower_bound(SlotKey{node, AnimatedProperty::Translate});
  return it == set.end() || it->first.first != node;
}

bool motions_need_geometry(const MotionEngine& e) {
  for (const auto& [key, slot] : e.running)
    if (needs_geometry(key.second)) return true;
  const double now = e.now();
  for (NodeKey node : e.animating) {
    auto it = e.animations.find(node);
    base::check(it != e.animations.end(), "no entry found for key");
    for (const auto& r : it->second) {
      if (r.held) continue;
      const double t = (r.pending ? r.requested_start : now) - r.start;
      if (t > active_end(r.spec)) continue;
      for (auto p : animated_property_set(*r.spec.keyframes))
        if (needs_geometry(p)) return true;
    }
  }
  return false;
}

std::vector<AnimatedProperty> animated_properties_of_node(const MotionEngine& e, NodeKey node) {
  std::vector<AnimatedProperty> out;
  auto it = e.animations.find(node);
  if (it == e.animations.end()) return out;
  const bool exempt = e.exempt.count(node) > 0;
  for (const auto& r : it->second)
    for (auto p : animated_property_set(*r.spec.keyframes))
      if (exempt || !e.restricted[static_cast<std::size_t>(p)]) out.push_back(p);
  return out;
}

}  // namespace motion

// ---------------------------------------------------------------------------
// Per-node switches and the end of a commit.

namespace motion {

void set_animation_alternate(MotionEngine& e, NodeKey node, bool alternate) {
  auto it = e.animations.find(node);
  if (it == e.animations.end()) return;
  for (auto& r : it->second) {
    if (r.alternate == alternate) continue;
    r.alternate = alternate;
    for (const auto& frame : r.spec.keyframes->frames)
      for (const auto& [p, v] : frame.alternate_values) e.changed.insert({node, p});
  }
}

const std::vector<AnimationRecord>& node_animations(const MotionEngine& e, NodeKey node) {
  static const std::vector<AnimationRecord> none;
  auto it = e.animations.find(node);
  return it == e.animations.end() ? none : it->second;
}

void set_restriction_exception(MotionEngine& e, NodeKey node, bool on) {
  if (on ? !e.exempt.insert(node).second : e.exempt.erase(node) == 0) return;
  auto it = e.animations.find(node);
  if (it == e.animations.end()) return;
  for (const auto& r : it->second)
    for (auto p : animated_property_set(*r.spec.keyframes)) e.changed.insert({node, p});
  refresh_animating_node(e, node);
}

void finish_commit(MotionEngine& e) {
  // The commit is over: translation-driven timelines follow their sources again.
  e.styled = false;
  e.batch_open = false;
  if (!e.timeline_bindings.empty()) {
    std::set<NodeKey> queued;
    std::swap(queued, e.pending_refresh);
    refresh_view_timelines(e);
    e.pending_refresh = std::move(queued);
  }
  e.commit_nodes.clear();
}

}  // namespace motion

// ---------------------------------------------------------------------------
// The wake-up schedule.

namespace motion {
namespace {

double next_double_above(double v) { return std::nextafter(v, std::numeric_limits<double>::infinity()); }

bool forwards_in(AnimationDirection d, double iteration) {
  const bool even = std::isinf(iteration) || std::fmod(iteration, 2.0) == 0;
  switch (d) {
    case AnimationDirection::Normal: return true;
    case AnimationDirection::Reverse: return false;
    case AnimationDirection::Alternate: return even;
    case AnimationDirection::AlternateReverse: return !even;
  }
  return true;
}

}  // namespace

std::optional<double> animation_wake(const MotionEngine& e, NodeKey node, const AnimationRecord& r, AnimatedProperty p) {
  if (e.restricted[static_cast<std::size_t>(p)] && !e.exempt.count(node)) return std::nullopt;
  const double now = e.now();
  if (r.spec.paused) return std::nullopt;
  // A record held by a bound timeline moves whenever its source does.
  if (r.held) return e.timeline_bindings.count(node) ? std::optional<double>(now) : std::nullopt;
  const double t = local_time(e, r);
  if (!std::isfinite(t)) return std::nullopt;
  const auto& spec = r.spec;
  const bool list = p == AnimatedProperty::Transform || p == AnimatedProperty::ClipPath;
  if (!list && !value_block_declares(*spec.keyframes, p)) return std::nullopt;
  if (list && !first_block_declares(*spec.keyframes, p)) return std::nullopt;
  const double A = (spec.duration == 0 || spec.iteration_count == 0) ? 0 : spec.duration * spec.iteration_count;
  const double E = std::max(spec.delay + A, 0.0);
  const double B1 = std::max(std::min(spec.delay, E), 0.0);
  const double B2 = std::max(std::min(spec.delay + A, E), 0.0);
  if (t < B1) return std::max(r.start + B1, now);
  if (t >= B2) return std::nullopt;
  const auto timing = animation_timing(spec, t);
  if (!timing) return std::nullopt;
  const double progress = timing->progress;
  const double c = std::floor((t - spec.delay) / spec.duration);
  const bool forwards = forwards_in(spec.direction, c);
  const auto& records = node_animations(e, node);
  // The keyframe segment holding the progress; a segment whose two ends are
  // equal (once the implicit ends take the underlying value composed of the
  // property's base and the node's animations) shows no change until its end.
  struct Seg {
    double a, b;
    const Easing* easing;
    bool flat;
  };
  std::optional<Seg> seg;
  auto find_segment = [&](const auto& k, auto&& equal) {
    for (std::size_t i = 0; i + 1 < k.size(); ++i)
      if ((k[i].offset <= progress && progress < k[i + 1].offset) || i + 2 == k.size()) {
        seg = Seg{k[i].offset, k[i + 1].offset, k[i].easing, equal(k[i].value, k[i + 1].value)};
        return;
      }
  };
  if (p == AnimatedProperty::Transform) {
    TransformList underlying;
    if (auto track = e.transform_tracks.find(node); track != e.transform_tracks.end() && track->second.target)
      underlying = *track->second.target;
    for (const auto& q : records)
      if (auto v = sample_transform_keyframes(q.spec, underlying, local_time(e, q))) underlying = std::move(*v);
    find_segment(list_keyframes(*spec.keyframes, underlying, spec.easing),
                 [](const TransformList* x, const TransformList* y) { return transform_list_eq(*x, *y); });
  } else if (p == AnimatedProperty::ClipPath) {
    ClipValue underlying;
    if (auto track = e.clip_tracks.find(node); track != e.clip_tracks.end() && track->second.target)
      underlying = *track->second.target;
    for (const auto& q : records)
      if (auto v = sample_clip_keyframes(q.spec, underlying, local_time(e, q))) underlying = std::move(*v);
    find_segment(clip_keyframes(*spec.keyframes, underlying, spec.easing),
                 [](const ClipValue* x, const ClipValue* y) { return *x == *y; });
  } else {
    MotionValue base;
    if (const MotionSlot* slot = motion_slot(e, node, p)) base = slot->base;
    else if (in_neutral_set(p)) base = neutral_value(p);
    else if (descriptor(p).colour) base = MotionValue{};
    else return std::nullopt;  // nothing to compose over
    MotionValue underlying = base;
    for (const auto& q : records) {
      if (!value_block_declares(*q.spec.keyframes, p)) continue;
      const auto at = animation_timing(q.spec, local_time(e, q));
      if (!at) continue;
      underlying = sample_keyframes(q.spec, at->before_flag, p, underlying, base, q.alternate, at->progress);
    }
    find_segment(property_keyframes(*spec.keyframes, p, underlying, base, r.alternate, spec.easing),
                 [](const MotionValue& x, const MotionValue& y) { return same_value(x, y); });
  }
  if (!seg) return now;
  double f;
  if (seg->b - seg->a <= 0 || seg->flat) {
    f = forwards ? seg->b : seg->a;
  } else if (seg->easing->kind == EasingKind::Steps) {
    const double n = seg->easing->steps;
    double k = std::floor((progress - seg->a) / (seg->b - seg->a) * n);
    if (forwards) k += 1;
    if (seg->easing->position == StepPosition::JumpNone) k = std::min(k, n - 1);
    f = seg->a + (seg->b - seg->a) * std::clamp(k / n, 0.0, 1.0);
  } else {
    return now;  // the value changes continuously
  }
  double local = (c + (forwards ? f : 1 - f)) * spec.duration + spec.delay;
  if (!forwards && f > 0) local = next_double_above(local);
  local = std::min(local, E);
  if (!(local > t)) local = next_double_above(t);
  return std::max(r.start + local, now);
}

std::optional<double> next_wake(const MotionEngine& e) {
  if (!e.pending_timelines.empty()) return e.now();  // a named timeline waits for its first frame
  std::optional<double> best = next_motion_wake(e);
  auto offer = [&](std::optional<double> t) {
    if (!t || std::isnan(*t)) return;
    if (!best || *t < *best) best = t;
  };
  for (const auto& [node, records] : e.animations)
    for (const auto& r : records)
      for (auto p : animated_property_set(*r.spec.keyframes)) offer(animation_wake(e, node, r, p));
  return best;
}

}  // namespace motion

// ---------------------------------------------------------------------------
// Timelines.

namespace motion {
namespace {

void mark_animation_properties(MotionEngine& e, NodeKey node) {
  auto it = e.animations.find(node);
  if (it == e.animations.end()) return;
  const bool exempt = e.exempt.count(node) > 0;
  for (const auto& r : it->second)
    for (auto p : animated_property_set(*r.spec.keyframes))
      if (exempt || !e.restricted[static_cast<std::size_t>(p)]) e.changed.insert({node, p});
}

bool same_time(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

void set_timeline_mode(MotionEngine& e, NodeKey node, std::uint8_t mode) {
  auto it = std::find_if(e.timeline_modes.begin(), e.timeline_modes.end(), [&](const auto& m) { return m.first == node; });
  if (mode == 2) {
    if (it != e.timeline_modes.end()) e.timeline_modes.erase(it);
    return;
  }
  if (it != e.timeline_modes.end()) it->second = mode;
  else e.timeline_modes.push_back({node, mode});
}

void refresh_node_timeline(MotionEngine& e, NodeKey node) {
  auto b = e.timeline_bindings.find(node);
  if (b == e.timeline_bindings.end()) return;
  const TimelineBinding& bind = b->second;
  if (bind.kind == 0 && e.styled) return;
  std::optional<double> progress;  // none: the binding drives nothing
  auto ratio = [&](double p) {
    if (bind.range_start == bind.range_end) return p >= bind.range_start ? 1.0 : -1.0;
    return (p - bind.range_start) / (bind.range_end - bind.range_start);
  };
  if (bind.kind == 1) {
    double p = 0;
    for (const auto& [n, x, y] : e.scroll_positions)
      if (n == bind.source) p = bind.axis == 1 ? x : y;
    progress = ratio(p);
  } else if (bind.kind == 0) {
    auto mode = std::find_if(e.timeline_modes.begin(), e.timeline_modes.end(),
                             [&](const auto& m) { return m.first == bind.source; });
    const MotionSlot* slot = motion_slot(e, bind.source, AnimatedProperty::Translate);
    if (mode != e.timeline_modes.end() && slot) {
      const MotionValue v = slot->box ? slot->box->shown : slot->base;
      const double r = (((mode->second & 1) ? v.ch[0] : v.ch[1]) - bind.range_start) / (bind.range_end - bind.range_start);
      progress = std::isfinite(r) ? r : 0.0;
    }
  } else if (bind.kind == 2) {
    progress = std::numeric_limits<double>::quiet_NaN();
  }
  auto it = e.animations.find(node);
  if (it == e.animations.end()) return;
  bool changed = false;
  for (auto& r : it->second) {
    double held;
    if (progress) {
      const double end = active_end(r.spec);
      held = std::isfinite(end) ? *progress * end : std::max(r.spec.delay, 0.0);
      if (std::isnan(*progress)) held = std::numeric_limits<double>::quiet_NaN();
    } else if (r.held) {
      held = r.held_time;
    } else if (r.pending) {
      held = r.requested_start - r.start;
    } else {
      held = r.started ? std::numeric_limits<double>::quiet_NaN() : 0.0;
    }
    if (!r.held || !same_time(r.held_time, held)) changed = true;
    r.held = true;
    r.held_time = held;
  }
  if (changed) mark_animation_properties(e, node);
  refresh_animating_node(e, node);
}

void set_node_timeline(MotionEngine& e, NodeKey node, std::optional<TimelineBinding> binding) {
  e.pending_refresh.erase(node);
  auto old = e.timeline_bindings.find(node);
  if (!binding) {
    if (old == e.timeline_bindings.end()) return;
    e.source_dependents[old->second.source].erase(node);
    e.timeline_bindings.erase(old);
    // The held records continue from the local time they reached.
    if (auto it = e.animations.find(node); it != e.animations.end()) {
      const bool frozen = e.clock_suspended && !e.first_frame_rule;
      for (auto& r : it->second) {
        if (!r.held || r.spec.paused) continue;
        r.held = false;
        r.start = e.now() - (std::isnan(r.held_time) ? 0 : r.held_time);
        r.pending = frozen;
        r.requested_start = e.now();
      }
      mark_animation_properties(e, node);
      refresh_animating_node(e, node);
    }
    reset_timeline_entry(e, node);
    return;
  }
  if (old != e.timeline_bindings.end() && old->second.source != binding->source)
    e.source_dependents[old->second.source].erase(node);
  e.source_dependents[binding->source].insert(node);
  e.timeline_bindings.insert_or_assign(node, *binding);
  refresh_node_timeline(e, node);
}

void report_scroll(MotionEngine& e, NodeKey node, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  auto it = std::find_if(e.scroll_positions.begin(), e.scroll_positions.end(),
                         [&](const auto& s) { return std::get<0>(s) == node; });
  if (it == e.scroll_positions.end()) {
    e.scroll_positions.emplace_back(node, x, y);
  } else if (std::get<1>(*it) == x && std::get<2>(*it) == y) {
    return;
  } else {
    *it = {node, x, y};
  }
  auto deps = e.source_dependents.find(node);
  if (deps == e.source_dependents.end()) return;
  const std::vector<NodeKey> nodes(deps->second.begin(), deps->second.end());
  for (NodeKey n : nodes) refresh_node_timeline(e, n);
}

void refresh_view_timelines(MotionEngine& e) {
  std::set<NodeKey> queued;
  std::swap(queued, e.pending_refresh);
  for (NodeKey n : queued) refresh_node_timeline(e, n);
  const std::vector<NodeKey> bound = [&] {
    std::vector<NodeKey> out;
    for (const auto& [n, b] : e.timeline_bindings) out.push_back(n);
    return out;
  }();
  for (NodeKey n : bound) refresh_node_timeline(e, n);
}

void set_timeline_name(MotionEngine& e, NodeKey node, std::optional<std::string_view> name) {
  auto it = e.timeline_names.find(node);
  if (!name) {
    if (it == e.timeline_names.end()) return;
    drop_timeline_name(e, node);
  } else {
    if (it != e.timeline_names.end() && it->second == *name) return;
    drop_timeline_name(e, node);
    e.timeline_names.emplace(node, std::string(*name));
    ++e.timeline_name_users[std::string(*name)];
  }
  e.pending_timeline_entries.insert(node);
}

void end_batch(MotionEngine& e) {
  e.batch_open = false;
  std::set<NodeKey> queued;
  std::swap(queued, e.pending_timeline_entries);
  const double now = e.now();
  for (NodeKey node : queued) {
    auto records = e.animations.find(node);
    auto name = e.timeline_names.find(node);
    if (name == e.timeline_names.end() || e.timeline_bindings.count(node)) {
      // No name (any more), or a bound timeline drives the node: its
      // records keep their own starts.
      if (records != e.animations.end())
        for (auto& r : records->second) r.align = false;
      continue;
    }
    // The first node to declare a name starts its timeline; until the
    // first frame that start is pending and moves with the frame.
    auto named = e.named_timelines.find(name->second);
    if (named == e.named_timelines.end()) {
      named = e.named_timelines.emplace(name->second, now).first;
      e.pending_timelines.emplace(name->second, now);
    }
    if (records == e.animations.end()) continue;
    // Pending records join the phase at their first frame; records already
    // running join it now.
    bool aligned = false;
    for (auto& r : records->second) {
      if (r.fresh && r.pending) r.align = true;  // the name may have come after the list
      if (!r.align || r.pending) continue;
      r.align = false;
      if (r.held || e.pending_timelines.count(name->second)) continue;
      const double start = aligned_start(r.spec, r.start, named->second, r.start);
      aligned = aligned || start != r.start;
      r.start = start;
    }
    if (aligned) mark_animation_properties(e, node);
  }
}

void reset_timeline_entry(MotionEngine& e, NodeKey node) {
  if (!e.timeline_names.count(node)) return;
  if (auto it = e.animations.find(node); it != e.animations.end())
    for (auto& r : it->second) r.align = false;
  e.pending_timeline_entries.insert(node);
  if (!e.batch_open) end_batch(e);
}

}  // namespace motion

// ---------------------------------------------------------------------------
// Transitions of path data, filters, clip paths and transforms.

namespace motion {
namespace {

bool finite_colour(const MotionColor& c) {
  return std::isfinite(c.c0) && std::isfinite(c.c1) && std::isfinite(c.c2) && std::isfinite(c.alpha);
}

struct PathTraits {
  using T = PathList;
  static constexpr AnimatedProperty property = AnimatedProperty::D;
  static constexpr bool has_default = false;
  static std::map<NodeKey, ValueTrack<T>>& tracks(MotionEngine& e) { return e.path_tracks; }
  static bool accepted(const T& v) {
    for (const auto& c : v)
      for (double a : c.args)
        if (!std::isfinite(a)) return false;
    return true;
  }
  static bool equal(const T& a, const T& b) { return a == b; }
  static bool interpolable(const T& a, const T& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].letter != b[i].letter) return false;
    return true;
  }
  static T lerp(const T& a, const T& b, double t) { return lerp_path_commands(a, b, t); }
  static const std::shared_ptr<const T>& fallback() {
    static const auto empty = std::make_shared<const T>();
    return empty;
  }
  static bool is_default(const T&) { return false; }
};

struct FilterTraits {
  using T = FilterList;
  static constexpr AnimatedProperty property = AnimatedProperty::Filter;
  static constexpr bool has_default = true;
  static std::map<NodeKey, ValueTrack<T>>& tracks(MotionEngine& e) { return e.filter_tracks; }
  static bool accepted(const T& v) {
    for (const auto& f : v)
      if (!std::isfinite(f.amount) || !std::isfinite(f.y) || !std::isfinite(f.blur) || !std::isfinite(f.current_color) ||
          !finite_colour(f.light) || !finite_colour(f.dark))
        return false;
    return true;
  }
  static bool equal(const T& a, const T& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!filter_item_eq(a[i], b[i])) return false;
    return true;
  }
  static bool interpolable(const T& a, const T& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
      if (a[i].kind != b[i].kind) return false;
    return true;
  }
  static T lerp(const T& a, const T& b, double t) { return lerp_filter_lists(a, b, t); }
  static const std::shared_ptr<const T>& fallback() {
    static const auto empty = std::make_shared<const T>();
    return empty;
  }
  static bool is_default(const T& v) { return v.empty(); }
};

struct ClipTraits {
  using T = ClipValue;
  static constexpr AnimatedProperty property = AnimatedProperty::ClipPath;
  static constexpr bool has_default = true;
  static std::map<NodeKey, ValueTrack<T>>& tracks(MotionEngine& e) { return e.clip_tracks; }
  static bool accepted(const T& v) { return clip_value_is_finite(v); }
  static bool equal(const T& a, const T& b) { return a == b; }
  static bool interpolable(const T& a, const T& b) { return clip_values_interpolable(a, b); }
  static T lerp(const T& a, const T& b, double t) { return lerp_clip_value(a, b, t); }
  static const std::shared_ptr<const T>& fallback() {
    static const auto none = std::make_shared<const T>();
    return none;
  }
  static bool is_default(const T& v) { return v.kind == ClipKind::None; }
};

struct TransformTraits {
  using T = TransformList;
  static constexpr AnimatedProperty property = AnimatedProperty::Transform;
  static constexpr bool has_default = true;
  static std::map<NodeKey, ValueTrack<T>>& tracks(MotionEngine& e) { return e.transform_tracks; }
  static bool accepted(const T& v) { return transform_list_is_finite(v); }
  static bool equal(const T& a, const T& b) { return transform_list_eq(a, b); }
  static bool interpolable(const T& a, const T& b) { return transform_lists_interpolable(a, b); }
  static T lerp(const T& a, const T& b, double t) { return lerp_transform_lists(a, b, t); }
  static const std::shared_ptr<const T>& fallback() {
    static const auto empty = std::make_shared<const T>();
    return empty;
  }
  static bool is_default(const T& v) { return v.empty(); }
};

bool node_has_animations(const MotionEngine& e, NodeKey node) {
  auto it = e.animations.find(node);
  return it != e.animations.end() && !it->second.empty();
}

template <typename Traits>
void set_list_value(MotionEngine& e, NodeKey node, std::optional<typename Traits::T> value, bool first_style) {
  using T = typename Traits::T;
  constexpr AnimatedProperty P = Traits::property;
  const SlotKey key{node, P};
  auto& tracks = Traits::tracks(e);
  // 1. An absent or refused value cancels everything.
  if (!value || !Traits::accepted(*value)) {
    tracks.erase(node);
    e.running.erase(key);
    e.first_frame.erase(key);
    e.handed_over.erase(key);
    if (e.slots.erase(key) > 0 || node_has_animations(e, node)) e.changed.insert(key);
    else e.changed.erase(key);
    return;
  }
  // 2. The node's track.
  ValueTrack<T> track;
  if (auto it = tracks.find(node); it != tracks.end()) {
    track = it->second;
  } else {
    const bool is_default = Traits::has_default && Traits::is_default(*value);
    if ((first_style || !Traits::has_default) ) {
      if (is_default) return;
      auto shared = std::make_shared<const T>(std::move(*value));
      tracks[node] = ValueTrack<T>{shared, shared, shared, shared};
      if (node_has_animations(e, node)) e.changed.insert(key);
      return;
    }
    if (is_default) return;
    const auto& d = Traits::fallback();
    track = ValueTrack<T>{d, d, d, d};
  }
  // 3. What runs.
  MotionSlot* slot = motion_slot_mut(e, node, P);
  const bool running = slot && slot->box && slot->box->motion;
  std::optional<Motion> motion;
  if (running) motion = *slot->box->motion;
  // 4. The transition that applies.
  std::optional<TransitionSpec> spec;
  if (auto it = e.transition_lists.find(node); it != e.transition_lists.end()) spec = find_transition_for(it->second, P);
  // 5. An unchanged value.
  if (Traits::equal(*value, *track.target) && (!running || Traits::equal(*value, *track.to))) {
    if (!running && Traits::has_default && Traits::is_default(*value)) {
      tracks.erase(node);
      if (e.slots.erase(key) > 0) e.changed.insert(key);
    } else if (!spec) {
      e.handed_over.erase(key);
      e.running.erase(key);
      e.first_frame.erase(key);
      e.slots.erase(key);
      e.changed.insert(key);
    }
    return;
  }
  // 6. Timing.
  std::optional<TimedMotion> timing;
  if (spec) {
    const bool spring = std::holds_alternative<Spring>(spec->timing);
    const double duration = std::isnan(spec->duration) ? 0.0 : std::max(spec->duration, 0.0);
    if (spring || duration + spec->delay > 0)
      timing = resolve_spring_timing(TimedMotion{spec->timing, spec->duration, spec->delay}, P);
  }
  // 7. The new value, shared.
  std::shared_ptr<const T> next = Traits::has_default && Traits::is_default(*value)
                                      ? Traits::fallback()
                                      : std::make_shared<const T>(std::move(*value));
  // 8. An animation drives the property: a running transition keeps its course.
  const bool animated = spec && animation_drives_property(e, node, P);
  if (animated && running) {
    track.target = next;
    tracks[node] = track;
    if (!Traits::equal(*next, *track.to) && e.handed_over.count(key)) reclaim_motion(e, node, P);
    return;
  }
  e.handed_over.erase(key);
  // 10. The value on screen now.
  const double now = e.now();
  std::shared_ptr<const T> current = track.target;
  if (running) {
    const double p = sample_motion(*motion, now).value.ch[0];
    current = std::make_shared<const T>(Traits::lerp(*track.from, *track.to, p));
  }
  // 11. Set at once.
  if (!timing || animated || !Traits::interpolable(*current, *next) || Traits::equal(*current, *next)) {
    if (Traits::has_default && Traits::is_default(*next)) tracks.erase(node);
    else tracks[node] = ValueTrack<T>{next, next, next, next};
    e.running.erase(key);
    e.first_frame.erase(key);
    if (e.slots.erase(key) > 0 || node_has_animations(e, node)) e.changed.insert(key);
    return;
  }
  // 12. Start (or reverse) a transition of the progress from 0 to 1.
  double factor = 1;
  std::shared_ptr<const T> reversing = current;
  if (running && std::holds_alternative<EasedTiming>(motion->timing) && Traits::equal(*next, *track.reversing_start)) {
    const double t = std::holds_alternative<Frozen>(motion->clock) ? std::get<Frozen>(motion->clock).at : now;
    const auto& eased = std::get<EasedTiming>(motion->timing);
    double q;
    if (t < motion->start) q = ease(eased.easing, true, 0);
    else if (eased.duration > 0) q = ease(eased.easing, false, (t - motion->start) / eased.duration);
    else q = 1;
    const double s = motion->time_scale;
    factor = std::min(std::fabs(q * s + (1 - s)), 1.0);
    reversing = track.to;
  }
  TransitionSpec resolved;
  resolved.property = static_cast<std::uint8_t>(P);
  resolved.timing = timing->timing;
  resolved.duration = timing->duration;
  resolved.delay = timing->delay;
  const MotionValue zero{}, one{{1, 0, 0, 0}, 0};
  Motion m = build_transition_motion(resolved, P, zero, one, zero, zero, std::nullopt, now, factor);
  tracks[node] = ValueTrack<T>{next, current, next, reversing};
  const bool frozen = e.clock_suspended && !e.first_frame_rule;
  if (frozen) {
    m.clock = Frozen{now};
    e.first_frame.insert(key);
  }
  const MotionSample first = sample_motion(m, now);
  MotionSlot fresh;
  fresh.box = SlotBox{std::move(m), HoldState::None, 0, first.value};
  e.adopted[node] |= std::uint64_t{1} << static_cast<unsigned>(P);
  auto& stored = e.slots.insert_or_assign(key, std::move(fresh)).first->second;
  e.running.insert_or_assign(key, &stored);
  e.changed.insert(key);
}

template <typename Traits>
std::optional<typename Traits::T> list_motion_value(const MotionEngine& e, NodeKey node) {
  using T = typename Traits::T;
  constexpr AnimatedProperty P = Traits::property;
  const auto& tracks = Traits::tracks(const_cast<MotionEngine&>(e));
  const MotionSlot* slot = motion_slot(e, node, P);
  auto track = tracks.find(node);
  if (slot && slot->box && slot->box->motion) {
    if (e.targets_only || e.handed_over.count({node, P})) return std::nullopt;
    if (track == tracks.end()) return std::nullopt;
    return Traits::lerp(*track->second.from, *track->second.to, slot->box->shown.ch[0]);
  }
  if (e.restricted[static_cast<std::size_t>(P)] && !e.exempt.count(node)) return std::nullopt;
  auto animations = e.animations.find(node);
  if (animations == e.animations.end()) return std::nullopt;
  T composed = track != tracks.end() ? *track->second.target : *Traits::fallback();
  bool produced = false;
  for (const auto& r : animations->second) {
    std::optional<T> v;
    if constexpr (P == AnimatedProperty::Transform) v = sample_transform_keyframes(r.spec, composed, local_time(e, r));
    else v = sample_clip_keyframes(r.spec, composed, local_time(e, r));
    if (v) {
      composed = std::move(*v);
      produced = true;
    }
  }
  if (!produced) return std::nullopt;
  return composed;
}

}  // namespace

void set_path_value(MotionEngine& e, NodeKey node, std::optional<PathList> value) {
  set_list_value<PathTraits>(e, node, std::move(value), true);
}
void set_filter_value(MotionEngine& e, NodeKey node, std::optional<FilterList> value, bool first_style) {
  set_list_value<FilterTraits>(e, node, std::move(value), first_style);
}
void set_clip_value(MotionEngine& e, NodeKey node, std::optional<ClipValue> value, bool first_style) {
  set_list_value<ClipTraits>(e, node, std::move(value), first_style);
}
void set_transform_value(MotionEngine& e, NodeKey node, std::optional<TransformList> value, bool first_style) {
  set_list_value<TransformTraits>(e, node, std::move(value), first_style);
}
std::optional<ClipValue> clip_motion_value(const MotionEngine& e, NodeKey node) {
  return list_motion_value<ClipTraits>(e, node);
}
std::optional<TransformList> transform_motion_value(const MotionEngine& e, NodeKey node) {
  return list_motion_value<TransformTraits>(e, node);
}
bool has_motion_or_hold(const MotionEngine& e, NodeKey node, AnimatedProperty p) {
  const MotionSlot* slot = motion_slot(e, node, p);
  return slot && slot->box && (slot->box->hold == HoldState::Live || slot->box->motion);
}

}  // namespace motion

// ---------------------------------------------------------------------------
// Holds.

namespace motion {
namespace {

std::atomic<HoldToken> g_next_token{1};

std::optional<HoldToken> take_tokens(std::uint64_t count) {
  HoldToken current = g_next_token.load();
  for (;;) {
    if (current > std::numeric_limits<HoldToken>::max() - count) return std::nullopt;
    if (g_next_token.compare_exchange_weak(current, current + count)) return current;
  }
}

std::optional<EngineError> acceptable(AnimatedProperty p, const MotionValue& v) {
  if (!finite_channels(v)) return error(EngineError::Kind::NonFinite);
  for (std::size_t c = descriptor(p).channels; c < 4; ++c)
    if (v.ch[c] != 0) return error(EngineError::Kind::InvalidValueShape);
  return std::nullopt;
}

bool adopted(const MotionEngine& e, NodeKey node, AnimatedProperty p) {
  auto m = e.adopted.find(node);
  return m != e.adopted.end() && ((m->second >> static_cast<unsigned>(p)) & 1u);
}

bool live_hold(const MotionEngine& e, const HoldKey& k) {
  const MotionSlot* slot = motion_slot(e, k.node, k.property);
  return slot && slot->box && slot->box->hold == HoldState::Live && slot->box->hold_token == k.token;
}

bool token_is_live(const MotionEngine& e, HoldToken token) {
  for (const auto& [key, slot] : e.slots)
    if (slot.box && slot.box->hold == HoldState::Live && slot.box->hold_token == token) return true;
  return false;
}

void record_sample(MotionEngine& e, HoldToken token, const MotionValue& v, double time) {
  if (!e.velocity_trackers.count(token))
    std::erase_if(e.velocity_trackers, [&](const auto& t) { return !token_is_live(e, t.first); });
  push_velocity_sample(e.velocity_trackers[token], v, time);
}

// Constrains a translation velocity to the gesture's axis and bounds.
void constrain_velocity(const GestureRecord& g, const MotionValue& at, MotionValue& v) {
  if (g.constraint.mode == 2 || g.constraint.axis == 0) return;
  const std::size_t along = g.constraint.axis == 1 ? 0 : 1;
  v.ch[1 - along] = 0;
  if (g.constraint.mode == 1 && ((at.ch[along] <= g.constraint.min && v.ch[along] < 0) ||
                                 (at.ch[along] >= g.constraint.max && v.ch[along] > 0)))
    v.ch[along] = 0;
}

MotionValue held_value_of(const MotionEngine& e, const MotionSlot& slot, bool was_handed) {
  if (slot.box && slot.box->motion && was_handed) return sample_motion(*slot.box->motion, e.now()).value;
  return slot.box ? slot.box->shown : slot.base;
}

void take_hold(MotionEngine& e, const SlotKey& key, const MotionValue& held, HoldToken token) {
  MotionSlot* slot = motion_slot_mut(e, key.first, key.second);
  base::check(slot != nullptr, "adopted property");
  store_slot_value(*slot, held);
  install_motion(*slot, std::nullopt);
  e.running.erase(key);
  e.first_frame.erase(key);
  e.handed_over.erase(key);
  if (!slot->box) slot->box = SlotBox{std::nullopt, HoldState::None, 0, slot->base};
  slot->box->hold = HoldState::Live;
  slot->box->hold_token = token;
  e.changed.insert(key);
}

}  // namespace

std::expected<std::optional<std::pair<HoldKey, MotionValue>>, EngineError> begin_hold(
    MotionEngine& e, NodeKey node, AnimatedProperty p, std::optional<MotionValue> value, double now) {
  if (!adopted(e, node, p)) return std::nullopt;
  if (value)
    if (auto err = acceptable(p, *value)) return std::unexpected(*err);
  if (!std::isfinite(now)) return std::unexpected(error(EngineError::Kind::NonFinite));
  if (now < e.first_clock) return std::unexpected(error(EngineError::Kind::ClockWentBackwards));
  const auto token = take_tokens(1);
  if (!token) return std::unexpected(error(EngineError::Kind::HoldSerialExhausted));
  if (auto err = advance_engine(e, now)) return std::unexpected(*err);
  const SlotKey key{node, p};
  const bool was_handed = e.handed_over.erase(key) > 0;
  const MotionSlot* slot = motion_slot(e, node, p);
  base::check(slot != nullptr, "adopted property");
  const MotionValue held = value ? *value : held_value_of(e, *slot, was_handed);
  take_hold(e, key, held, *token);
  record_sample(e, *token, held, now);
  return std::pair{HoldKey{node, *token, p}, held};
}

std::expected<bool, EngineError> update_hold(MotionEngine& e, const HoldKey& key, const MotionValue& value, double now,
                                             double sample_time) {
  if (!live_hold(e, key)) return false;
  if (auto err = acceptable(key.property, value)) return std::unexpected(*err);
  if (!std::isfinite(sample_time)) return std::unexpected(error(EngineError::Kind::NonFinite));
  if (auto err = advance_engine(e, now)) return std::unexpected(*err);
  MotionSlot* slot = motion_slot_mut(e, key.node, key.property);
  base::check(slot != nullptr, "live hold");
  store_slot_value(*slot, value);
  e.changed.insert({key.node, key.property});
  record_sample(e, key.token, value, sample_time);
  return true;
}

bool record_hold_sample(MotionEngine& e, const HoldKey& key, const MotionValue& value, double time) {
  if (!live_hold(e, key) || !std::isfinite(time) || !finite_channels(value)) return false;
  record_sample(e, key.token, value, time);
  return true;
}

std::optional<MotionValue> hold_velocity(const MotionEngine& e, const HoldKey& key, double time) {
  if (!live_hold(e, key) || !std::isfinite(time)) return std::nullopt;
  auto tracker = e.velocity_trackers.find(key.token);
  MotionValue v = tracker == e.velocity_trackers.end() ? MotionValue{} : estimate_velocity(tracker->second.samples, time);
  if (auto g = e.gesture_records.find(key.token); g != e.gesture_records.end()) {
    if (key.property == AnimatedProperty::Translate) {
      const MotionSlot* slot = motion_slot(e, key.node, key.property);
      const MotionValue at = slot ? (slot->box ? slot->box->shown : slot->base) : MotionValue{};
      constrain_velocity(g->second, at, v);
    } else if (key.property == AnimatedProperty::Scale) {
      v = MotionValue{};
    }
  }
  return v;
}

std::expected<bool, EngineError> end_hold(MotionEngine& e, const HoldKey& key, std::optional<MotionValue> given,
                                          double now) {
  if (!live_hold(e, key)) return false;
  MotionValue velocity = given.value_or(MotionValue{});
  if (given)
    if (auto err = acceptable(key.property, velocity)) return std::unexpected(*err);
  if (auto err = advance_engine(e, now)) return std::unexpected(*err);
  e.velocity_trackers.erase(key.token);
  std::optional<GestureRecord> gesture;
  if (auto g = e.gesture_records.find(key.token); g != e.gesture_records.end()) {
    gesture = g->second;
    e.gesture_records.erase(g);
  }
  const AnimatedProperty P = key.property;
  const SlotKey skey{key.node, P};
  MotionSlot* slot = motion_slot_mut(e, key.node, P);
  base::check(slot != nullptr, "live hold");
  const MotionValue held = slot->box ? slot->box->shown : slot->base;
  std::optional<NodeSize> size;
  if (P == AnimatedProperty::Translate) {
    if (auto it = e.node_sizes.find(key.node); it != e.node_sizes.end()) size = it->second;
    else if (const MotionSlot* layout = motion_slot(e, key.node, AnimatedProperty::Layout))
      size = NodeSize{layout->base.ch[2], layout->base.ch[3]};
  }
  std::uint8_t clamp = kNoClamp;
  double low = 0, high = 0;
  if (gesture && gesture->constraint.mode != 2) {
    if (P == AnimatedProperty::Translate) {
      constrain_velocity(*gesture, held, velocity);
      if (gesture->constraint.mode == 1 && gesture->constraint.axis != 0) {
        clamp = gesture->constraint.axis;
        low = gesture->constraint.min;
        high = gesture->constraint.max;
      }
    } else if (P == AnimatedProperty::Scale) {
      velocity = MotionValue{};
    }
  }
  std::optional<TransitionSpec> spec;
  if (auto it = e.transition_lists.find(key.node); it != e.transition_lists.end()) spec = find_transition_for(it->second, P);
  bool velocity_zero = (velocity.flag & 1) == 0;
  for (double c : velocity.ch) velocity_zero = velocity_zero && c == 0;
  if (spec) {
    const bool spring = std::holds_alternative<Spring>(spec->timing);
    const double duration = std::isnan(spec->duration) ? 0.0 : std::max(spec->duration, 0.0);
    if (!spring && duration + spec->delay <= 0) spec.reset();
    else if (same_value(held, slot->base) && (!spring || velocity_zero)) spec.reset();
  }
  bool any_velocity = false;
  for (double c : velocity.ch) any_velocity = any_velocity || c != 0;
  const double later = std::max(now, std::isnan(e.second_clock) ? now : e.second_clock);
  std::optional<Motion> motion;
  MotionValue shown = slot->base;
  if (spec) {
    const auto timing = resolve_spring_timing(TimedMotion{spec->timing, spec->duration, spec->delay}, P);
    TransitionSpec resolved = *spec;
    resolved.timing = timing.timing;
    resolved.duration = timing.duration;
    resolved.delay = timing.delay;
    Motion m = build_transition_motion(resolved, P, held, slot->base, velocity, held, size, now, 1);
    m.clamp = clamp;
    m.clamp_low = low;
    m.clamp_high = high;
    m.reversing_start = held;
    if (!any_velocity && e.clock_suspended && !e.first_frame_rule && (velocity.flag & 1) == 0) m.clock = Frozen{later};
    const MotionSample s = sample_motion(m, later);
    shown = s.value;
    if (!s.finished) motion = std::move(m);
  }
  const bool kept = motion.has_value();
  const bool frozen = kept && std::holds_alternative<Frozen>(motion->clock);
  install_motion(*slot, std::move(motion));
  store_slot_value(*slot, shown);
  if (slot->box) {
    slot->box->hold = kept ? HoldState::Returning : HoldState::None;
    slot->box->hold_token = key.token;
    free_if_idle(*slot);
  }
  if (kept) {
    e.running.insert_or_assign(skey, slot);
    if (frozen) e.first_frame.insert(skey);
  }
  e.changed.insert(skey);
  return true;
}

std::expected<std::optional<GesturePairs>, EngineError> begin_gesture_hold(
    MotionEngine& e, NodeKey node, std::optional<std::pair<MotionValue, MotionValue>> values,
    const HoldConstraint& c, double now) {
  using P = AnimatedProperty;
  if (!adopted(e, node, P::Translate) || !adopted(e, node, P::Scale)) return std::nullopt;
  if (!std::isfinite(now)) return std::unexpected(error(EngineError::Kind::NonFinite));
  if (now < e.first_clock) return std::unexpected(error(EngineError::Kind::ClockWentBackwards));
  const bool constrained = c.mode != 2 && c.axis != 0;
  if (constrained && c.mode == 1 && !(std::isfinite(c.min) && std::isfinite(c.max) && c.min <= c.max))
    return std::unexpected(error(EngineError::Kind::NonFinite));
  MotionValue translate, scale;
  bool scale_present = true;
  if (!values) {
    const double at = std::max(now, std::isnan(e.second_clock) ? now : e.second_clock);
    auto read = [&](P p) {
      const MotionSlot* slot = motion_slot(e, node, p);
      base::check(slot != nullptr, "an observed property");
      if (slot->box && slot->box->motion) return sample_motion(*slot->box->motion, at).value;
      return slot->box ? slot->box->shown : slot->base;
    };
    translate = read(P::Translate);
    scale = read(P::Scale);
  } else {
    translate = values->first;
    scale = values->second;
    scale_present = scale.flag != 2;
  }
  if (auto err = acceptable(P::Translate, translate)) return std::unexpected(*err);
  if (scale_present)
    if (auto err = acceptable(P::Scale, scale)) return std::unexpected(*err);
  if (constrained && c.mode == 1) {
    const std::size_t along = c.axis == 1 ? 0 : 1;
    translate.ch[along] = std::clamp(translate.ch[along], c.min, c.max);
  }
  const auto token = take_tokens(2);
  if (!token) return std::unexpected(error(EngineError::Kind::HoldSerialExhausted));
  if (auto err = advance_engine(e, now)) return std::unexpected(*err);
  take_hold(e, {node, P::Translate}, translate, *token);
  take_hold(e, {node, P::Scale}, scale, *token + 1);
  if (constrained) {
    std::erase_if(e.gesture_records, [&](const auto& g) { return !token_is_live(e, g.first); });
    const GestureRecord record{c, translate, scale};
    e.gesture_records[*token] = record;
    e.gesture_records[*token + 1] = record;
  }
  record_sample(e, *token, translate, now);
  if (scale_present) record_sample(e, *token + 1, scale, now);
  return GesturePairs{std::pair{HoldKey{node, *token, P::Translate}, translate},
                      std::pair{HoldKey{node, *token + 1, P::Scale}, scale}};
}

std::expected<bool, EngineError> update_gesture_hold(MotionEngine& e, const GesturePairs& pairs,
                                                     std::optional<MotionValue> translate,
                                                     std::optional<MotionValue> scale, double now, double sample_time) {
  using P = AnimatedProperty;
  if (!live_hold(e, pairs[0].first) || !live_hold(e, pairs[1].first)) return false;
  if (translate && pairs[0].second.flag != 2)
    if (auto err = acceptable(P::Translate, *translate)) return std::unexpected(*err);
  if (scale && pairs[1].second.flag != 2)
    if (auto err = acceptable(P::Scale, *scale)) return std::unexpected(*err);
  if (!std::isfinite(sample_time)) return std::unexpected(error(EngineError::Kind::NonFinite));
  if (auto g = e.gesture_records.find(pairs[0].first.token); g != e.gesture_records.end()) {
    const auto& c = g->second.constraint;
    if (c.mode != 2 && c.axis != 0) {
      const std::size_t along = c.axis == 1 ? 0 : 1;
      if (translate) {
        translate->ch[1 - along] = g->second.translate.ch[1 - along];
        if (c.mode == 1) {
          base::check(c.min <= c.max, "min > max, or either was NaN");
          translate->ch[along] = std::clamp(translate->ch[along], c.min, c.max);
        }
      }
      if (scale) scale = g->second.scale;  // a constrained gesture cannot scale
    }
  }
  if (auto err = advance_engine(e, now)) return std::unexpected(*err);
  auto apply = [&](const std::pair<HoldKey, MotionValue>& pair, const std::optional<MotionValue>& v) {
    if (!v || pair.second.flag == 2) return;
    MotionSlot* slot = motion_slot_mut(e, pair.first.node, pair.first.property);
    base::check(slot != nullptr, "both live holds");
    store_slot_value(*slot, *v);
    e.changed.insert({pair.first.node, pair.first.property});
    record_sample(e, pair.first.token, *v, sample_time);
  };
  apply(pairs[0], translate);
  apply(pairs[1], scale);
  return true;
}

}  // namespace motion

// ---------------------------------------------------------------------------
// Observed values, spring questions, end times and clock suspension.

namespace motion {

std::optional<EngineError> observe_value(MotionEngine& e, const ValueChange& change) {
  const auto& [N, velocity, V, P] = change;
  if (!finite_channels(V)) return error(EngineError::Kind::NonFinite);
  for (std::size_t c = descriptor(P).channels; c < 4; ++c)
    if (V.ch[c] != 0) return error(EngineError::Kind::InvalidValueShape);
  const MotionSlot* slot = motion_slot(e, N, P);
  if (slot && (!slot->box || (!slot->box->motion && slot->box->hold == HoldState::None))) {
    MotionSlot* mut = motion_slot_mut(e, N, P);
    base::check(mut != nullptr, "an observed property");
    set_slot_base(*mut, V);
    store_slot_value(*mut, V);
    drop_neutral_slot(e, N, P);
    e.handed_over.erase({N, P});
    return std::nullopt;
  }
  return start_transition(e, change);
}

bool translate_spring(const MotionEngine& e, NodeKey node) {
  auto it = e.transition_lists.find(node);
  if (it == e.transition_lists.end()) return false;
  for (auto t = it->second.rbegin(); t != it->second.rend(); ++t)
    if (t->property == static_cast<std::uint8_t>(AnimatedProperty::Translate) || t->property == kAllProperties) {
      const auto timing = resolve_spring_timing(TimedMotion{t->timing, t->duration, t->delay}, AnimatedProperty::Translate);
      return std::holds_alternative<Spring>(timing.timing);
    }
  return false;
}

std::optional<double> motion_end_time(const MotionEngine& e) {
  const double now = e.now();
  std::optional<double> latest;
  auto offer = [&](double t) {
    if (t > now && (!latest || t > *latest)) latest = t;
  };
  for (const auto& [node, records] : e.animations)
    for (const auto& r : records) {
      if (r.held) continue;
      double end = active_end(r.spec);
      if (std::isinf(end)) continue;
      end += r.start;
      if (r.pending) end += std::max(now - r.requested_start, 0.0);
      offer(end);
    }
  auto motion_end = [&](const SlotKey& key) {
    const MotionSlot* slot = motion_slot(e, key.first, key.second);
    base::check(slot && slot->box && slot->box->motion, "indexed curve");
    const Motion& m = *slot->box->motion;
    double length;
    if (const auto* eased = std::get_if<EasedTiming>(&m.timing)) length = std::max(eased->duration, 0.0);
    else length = std::get<SpringTiming>(m.timing).settle;
    double end = m.start + length;
    if (const auto* f = std::get_if<Frozen>(&m.clock)) end += std::max(now - f->at, 0.0);
    offer(end);
  };
  for (const auto& [key, slot] : e.running) motion_end(key);
  for (const auto& key : e.handed_over) motion_end(key);
  return latest;
}

bool has_first_frame_work(const MotionEngine& e) {
  if (!e.pending_timelines.empty()) return true;
  for (const auto& key : e.first_frame) {
    const MotionSlot* slot = motion_slot(e, key.first, key.second);
    if (slot && slot->box && slot->box->motion && std::holds_alternative<Frozen>(slot->box->motion->clock)) return true;
  }
  for (NodeKey node : e.animating)
    if (auto it = e.animations.find(node); it != e.animations.end())
      for (const auto& r : it->second)
        if (r.pending) return true;
  return false;
}

std::expected<std::vector<NodeKey>, EngineError> set_clock_suspended(MotionEngine& e, bool suspended, double time) {
  if (suspended) {
    e.clock_suspended = true;
    return std::vector<NodeKey>{};
  }
  if (!e.clock_suspended) return std::vector<NodeKey>{};
  if (!std::isfinite(time)) return std::unexpected(error(EngineError::Kind::NonFinite));
  e.second_clock = -std::numeric_limits<double>::infinity();
  e.first_clock = std::max(e.first_clock, time);
  auto started = run_first_frame(e, true, std::numeric_limits<double>::infinity(), time);
  if (!started) return started;
  e.second_clock = -std::numeric_limits<double>::infinity();
  e.clock_suspended = false;
  return started;
}

std::optional<PathMotion> path_motion_for_host(const MotionEngine& e, NodeKey node) {
  if (e.targets_only || !e.handed_over.count({node, AnimatedProperty::D})) return std::nullopt;
  const MotionSlot* slot = motion_slot(e, node, AnimatedProperty::D);
  auto track = e.path_tracks.find(node);
  if (!slot || !slot->box || !slot->box->motion || track == e.path_tracks.end()) return std::nullopt;
  return PathMotion{track->second.from, track->second.to, slot->box->motion->start, motion_curve(*slot->box->motion)};
}

}  // namespace motion
