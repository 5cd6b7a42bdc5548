#include "motion/engine_target.h"

#include <algorithm>
#include <tuple>


namespace motion {

namespace {

bool has_pair_of(const std::set<SlotKey>& set, NodeKey node) { return !no_pairs_of_node(set, node); }

}  // namespace

bool motion_holds_anything(const MotionEngine& e, NodeKey node) {
  if (auto m = e.adopted.find(node); m != e.adopted.end())
    for (std::size_t bit = 0; bit < kAnimatedPropertyCount; ++bit) {
      if (!((m->second >> bit) & 1u)) continue;
      const MotionSlot* slot = motion_slot(e, node, static_cast<AnimatedProperty>(bit));
      if (slot && slot->box) return true;
    }
  return e.transition_lists.contains(node) || e.layout_transitions.contains(node) || e.node_sizes.contains(node) ||
         e.animations.contains(node) || e.animating.contains(node) || e.exempt.contains(node) ||
         e.alternate_flags.contains(node) || e.path_tracks.contains(node) || e.filter_tracks.contains(node) ||
         e.clip_tracks.contains(node) || e.transform_tracks.contains(node) || node_in_timeline_lists(e, node) ||
         node_has_timeline_entry(e, node) || e.source_dependents.contains(node) || e.pending_refresh.contains(node) ||
         e.pending_timeline_entries.contains(node) || e.commit_nodes.contains(node) ||
         std::any_of(e.node_entries.begin(), e.node_entries.end(), [&](const auto& n) { return n.first == node; }) ||
         std::find(e.started_queue.begin(), e.started_queue.end(), node) != e.started_queue.end() ||
         !no_pairs_of_node(e.running, node) || has_pair_of(e.first_frame, node) ||
         has_pair_of(e.handed_over, node) || has_pair_of(e.animated_pairs, node);
}

bool motion_holds_node(const MotionEngine& e, NodeKey node) { return e.adopted.contains(node); }

void motion_property_snapshot(MotionEngine& e, NodeKey node) {
  std::uint64_t mask = 0;
  if (auto m = e.adopted.find(node); m != e.adopted.end()) mask = m->second;
  for (AnimatedProperty p : animated_properties_of_node(e, node)) mask |= std::uint64_t{1} << static_cast<unsigned>(p);
  std::vector<std::pair<AnimatedProperty, MotionValue>> values;
  for (std::size_t bit = 0; bit < kAnimatedPropertyCount; ++bit) {
    if (!((mask >> bit) & 1u)) continue;
    const auto p = static_cast<AnimatedProperty>(bit);
    if (auto v = motion_current_value(e, node, p)) values.emplace_back(p, *v);
  }
  if (values.empty()) {
    e.commit_nodes.erase(node);
    return;
  }
  e.commit_nodes.insert_or_assign(node, std::move(values));
}

std::optional<MotionValue> commit_snapshot(const MotionEngine& e, NodeKey node, AnimatedProperty p) {
  auto it = e.commit_nodes.find(node);
  if (it == e.commit_nodes.end()) return std::nullopt;
  for (const auto& [property, value] : it->second)
    if (property == p) return value;
  return std::nullopt;
}

void apply_motion_hold(MotionEngine& e, NodeKey node, const MotionValue& value) {
  e.node_entries.emplace_back(node, value);
}

void motion_flush(MotionEngine& e) {
  std::vector<std::pair<NodeKey, MotionValue>> entries;
  std::swap(entries, e.node_entries);
  for (const auto& [node, value] : entries)
    (void)observe_value(e, ValueChange{node, std::nullopt, value, AnimatedProperty::Translate});
}

void EngineChangeTarget::remove_property_motion(NodeKey node, AnimatedProperty property) {
  motion::remove_property_motion(e_, node, property);
}

bool EngineChangeTarget::in_entry_list(NodeKey node) const {
  return std::any_of(e_.node_entries.begin(), e_.node_entries.end(), [&](const auto& n) { return n.first == node; });
}

std::optional<TranslateSlotState> EngineChangeTarget::translate_slot(NodeKey node) const {
  const MotionSlot* slot = motion_slot(e_, node, AnimatedProperty::Translate);
  if (!slot) return std::nullopt;
  const MotionValue& shown = slot->box ? slot->box->shown : slot->base;
  TranslateSlotState state;
  state.first = {shown.ch[0], shown.ch[1]};
  state.second = {shown.ch[2], shown.ch[3]};
  state.mode = slot->box ? static_cast<std::uint8_t>(slot->box->hold) : kModeUnset;
  return state;
}

std::optional<std::string> EngineChangeTarget::text_of(const std::optional<EngineError>& error) const {
  if (!error) return std::nullopt;
  return error_text_(*error);
}

std::optional<std::string> EngineChangeTarget::refresh_entry(NodeKey node, const RefreshEntry& entry) {
  const ValueChange change{node, std::nullopt, entry.further, AnimatedProperty::Translate};
  // A settled entry: the slot already shows these numbers, nothing moves.
  if (entry.first_mode == kModeUnset) return text_of(observe_value(e_, change));
  return text_of(start_transition(e_, change));
}

std::optional<std::string> EngineChangeTarget::transition_list(NodeKey node, TransitionList list) {
  return text_of(set_transitions(e_, node, list));
}

std::optional<std::string> EngineChangeTarget::list_b(NodeKey node, const TransitionList& list) {
  return text_of(set_layout_transition(e_, node, list));
}

std::optional<std::string> EngineChangeTarget::list_d(NodeKey node, const AnimationList& list) {
  return text_of(set_animations(e_, node, list));
}

void EngineChangeTarget::list_c(NodeKey node, const std::optional<std::string>& value) {
  if (value) set_timeline_name(e_, node, std::string_view(*value));
  else set_timeline_name(e_, node, std::nullopt);
}

void EngineChangeTarget::begin(const MotionChanges&) {
  // A new change set: translation-driven timelines wait for the commit's end.
  begin_batch(e_);
  e_.styled = true;
  e_.animated_pairs.clear();
}

void EngineChangeTarget::end() { end_batch(e_); }

void EngineChangeTarget::list_e_mode(NodeKey node, std::uint8_t mode) { set_timeline_mode(e_, node, mode); }

void EngineChangeTarget::list_e_value(NodeKey node, const std::optional<TimelineBinding>& value,
                                      std::pair<double, double> further) {
  std::optional<TimelineBinding> binding = value;
  if (binding) std::tie(binding->range_start, binding->range_end) = further;
  set_node_timeline(e_, node, binding);
}

void EngineChangeTarget::list_f(NodeKey node, std::optional<PathList> list) { set_path_value(e_, node, std::move(list)); }

void EngineChangeTarget::list_g(NodeKey node, std::optional<FilterList> list, bool further) {
  set_filter_value(e_, node, std::move(list), further);
}

void EngineChangeTarget::list_h(NodeKey node, std::uint8_t kind, const std::optional<ClipValue>& value,
                                std::uint8_t flag) {
  set_clip_value(e_, node, kind >= 1 && kind <= 127 ? value : std::nullopt, flag != 0);
}

void EngineChangeTarget::list_i(NodeKey node, std::optional<TransformList> list, bool further) {
  set_transform_value(e_, node, std::move(list), further);
}

}  // namespace motion
