#include "motion/engine_links.h"

namespace motion {

std::optional<SpringSamplesAnswer> spring_samples(const MotionEngine& e, NodeKey node, AnimatedProperty p) {
  const MotionSlot* slot = motion_slot(e, node, p);
  if (!slot || !slot->box || !slot->box->motion) return std::nullopt;
  const Motion& m = *slot->box->motion;
  if (!std::holds_alternative<SpringTiming>(m.timing)) return std::nullopt;
  double start = m.start;
  if (const auto* f = std::get_if<Frozen>(&m.clock)) start += std::max(e.now() - f->at, 0.0);
  return SpringSamplesAnswer{bake_spring(m), node, start, p};
}

const EngineLinks& engine_links() {
  static constexpr EngineLinks kAll{
      "EngineLinks::ALL", start_transition,      advance_engine,         next_wake,
      set_transitions,    set_layout_transition, spring_state,           spring_samples,
      set_animations,     sample_animations,     play_animations,        set_timeline_name,
      begin_batch,        end_batch,             set_timeline_mode,      set_node_timeline,
      report_scroll,      refresh_view_timelines, hand_over_motion,      set_path_value,
      set_filter_value,   set_clip_value,        clip_motion_value,      set_transform_value,
      transform_motion_value, begin_gesture_hold, update_gesture_hold,   begin_hold,
      update_hold,        hold_velocity,         record_hold_sample,     end_hold,
  };
  return kAll;
}

}  // namespace motion
