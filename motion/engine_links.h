#pragma once
// The table through which the kernel drives a motion engine: one instance,
// "EngineLinks::ALL", whose operations take the engine first.

#include <string_view>

#include "motion/engine.h"

namespace motion {

struct SpringSamplesAnswer {
  SampledSpring samples;
  NodeKey node = 0;
  double effective_start = 0;
  AnimatedProperty property = AnimatedProperty::Translate;
};
std::optional<SpringSamplesAnswer> spring_samples(const MotionEngine& e, NodeKey node, AnimatedProperty p);

struct EngineLinks {
  std::string_view name;
  std::optional<EngineError> (*start_transition)(MotionEngine&, const ValueChange&);
  std::optional<EngineError> (*advance_engine)(MotionEngine&, double);
  std::optional<double> (*next_wake)(const MotionEngine&);
  std::optional<EngineError> (*set_transitions)(MotionEngine&, NodeKey, const TransitionList&);
  std::optional<EngineError> (*set_layout_transition)(MotionEngine&, NodeKey, const TransitionList&);
  std::optional<SpringStateAnswer> (*spring_state)(const MotionEngine&, NodeKey, AnimatedProperty);
  std::optional<SpringSamplesAnswer> (*spring_samples)(const MotionEngine&, NodeKey, AnimatedProperty);
  std::optional<EngineError> (*set_animations)(MotionEngine&, NodeKey, const AnimationList&);
  std::optional<MotionValue> (*sample_animations)(const MotionEngine&, NodeKey, AnimatedProperty, const MotionValue&);
  std::expected<double, EngineError> (*play_animations)(MotionEngine&, NodeKey, const AnimationList&);
  void (*set_timeline_name)(MotionEngine&, NodeKey, std::optional<std::string_view>);
  void (*begin_batch)(MotionEngine&);
  void (*end_batch)(MotionEngine&);
  void (*set_timeline_mode)(MotionEngine&, NodeKey, std::uint8_t);
  void (*set_node_timeline)(MotionEngine&, NodeKey, std::optional<TimelineBinding>);
  void (*report_scroll)(MotionEngine&, NodeKey, double, double);
  void (*refresh_view_timelines)(MotionEngine&);
  std::optional<MotionDescription> (*hand_over_motion)(MotionEngine&, NodeKey, AnimatedProperty);
  void (*set_path_value)(MotionEngine&, NodeKey, std::optional<PathList>);
  void (*set_filter_value)(MotionEngine&, NodeKey, std::optional<FilterList>, bool);
  void (*set_clip_value)(MotionEngine&, NodeKey, std::optional<ClipValue>, bool);
  std::optional<ClipValue> (*clip_motion_value)(const MotionEngine&, NodeKey);
  void (*set_transform_value)(MotionEngine&, NodeKey, std::optional<TransformList>, bool);
  std::optional<TransformList> (*transform_motion_value)(const MotionEngine&, NodeKey);
  std::expected<std::optional<GesturePairs>, EngineError> (*begin_gesture_hold)(
      MotionEngine&, NodeKey, std::optional<std::pair<MotionValue, MotionValue>>, const HoldConstraint&, double);
  std::expected<bool, EngineError> (*update_gesture_hold)(MotionEngine&, const GesturePairs&, std::optional<MotionValue>,
                                                          std::optional<MotionValue>, double, double);
  std::expected<std::optional<std::pair<HoldKey, MotionValue>>, EngineError> (*begin_hold)(
      MotionEngine&, NodeKey, AnimatedProperty, std::optional<MotionValue>, double);
  std::expected<bool, EngineError> (*update_hold)(MotionEngine&, const HoldKey&, const MotionValue&, double, double);
  std::optional<MotionValue> (*hold_velocity)(const MotionEngine&, const HoldKey&, double);
  bool (*record_hold_sample)(MotionEngine&, const HoldKey&, const MotionValue&, double);
  std::expected<bool, EngineError> (*end_hold)(MotionEngine&, const HoldKey&, std::optional<MotionValue>, double);
};

// The one instance every engine refers to.
const EngineLinks& engine_links();

}  // namespace motion
