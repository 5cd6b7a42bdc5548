#pragma once
// The motion engine of one document: a slot per (node, animated property)
// holding its base value and, while something moves it, a box with the
// running motion and the value shown; the sets the frame advance and the
// writers walk; transition lists per node; keyframe animations, timelines
// (scroll, translation and named) and holds; and the operations that start,
// advance, read and drop motions.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "motion/animation_text.h"
#include "motion/clip.h"
#include "motion/curve.h"
#include "motion/path.h"
#include "motion/key_set.h"
#include "motion/sample.h"
#include "motion/slot_index.h"
#include "motion/transition_motion.h"
#include "motion/transition_text.h"
#include "motion/velocity.h"

namespace motion {

using NodeKey = std::uint64_t;  // the arena's node key packed into 64 bits
using SlotKey = std::pair<NodeKey, AnimatedProperty>;

enum class HoldState : std::uint64_t { Live = 0, Returning = 1, None = 2 };

struct SlotBox {
  std::optional<Motion> motion;
  HoldState hold = HoldState::None;
  std::uint64_t hold_token = 0;
  MotionValue shown;
};

struct MotionSlot {
  std::optional<SlotBox> box;
  MotionValue base;
};

struct EngineError {
  enum class Kind : std::uint8_t {
    ClockWentBackwards, NonFinite, InvalidValueShape, HoldSerialExhausted, Transition, InvalidAnimation,
  };
  Kind kind;
  std::optional<TransitionValueError> transition;
};

struct ValueChange {
  NodeKey node = 0;
  std::optional<MotionValue> velocity;
  MotionValue value;
  AnimatedProperty property = AnimatedProperty::Opacity;
};

// One running animation of a node.
struct AnimationRecord {
  bool held = false;        // paused: holds its local time
  double held_time = 0;
  bool pending = false;     // waiting for its first frame
  double requested_start = 0;
  AnimationSpec spec;
  double start = 0;         // the engine time at which its local time is 0
  bool alternate = false;   // its keyframes use their alternate declarations
  bool fresh = false;       // created (not matched) by the last change of the list
  bool started = false;
  bool align = false;       // its start falls onto its node's named timeline at its first frame
  bool played = false;      // played once by play_animations rather than declared
};

// The timeline that drives a node's animations instead of the clock.
struct TimelineBinding {
  std::uint8_t kind = 1;  // 0 the source's translation, 1 a scroll container, 2 drives at no time
  NodeKey source = 0;
  std::uint8_t axis = 0;  // scroll: 1 horizontal, 0 vertical
  double range_start = 0;
  double range_end = 0;
};

// The list values of a list-valued property's transition: what it shows at
// rest, where the running transition goes from and to, and its reversing
// start. Values are shared, never copied between fields.
template <typename T>
struct ValueTrack {
  std::shared_ptr<const T> target, from, to, reversing_start;
};
using PathList = std::vector<PathCommand>;
using FilterList = std::vector<FilterItem>;

using HoldToken = std::uint64_t;
struct HoldKey {
  NodeKey node = 0;
  HoldToken token = 0;
  AnimatedProperty property = AnimatedProperty::Translate;
  friend bool operator==(const HoldKey&, const HoldKey&) = default;
};
struct HoldConstraint {
  std::uint64_t mode = 2;  // 0 axis-locked, 1 axis-locked and bounded, 2 none
  double min = 0, max = 0;
  std::uint8_t axis = 0;   // 0 none, 1 horizontal (channel 0), 2 vertical (channel 1)
};
struct GestureRecord {
  HoldConstraint constraint;
  MotionValue translate, scale;
};

struct SlotKeyHash {
  std::size_t operator()(const SlotKey& k) const {
    constexpr std::uint64_t kMul = 0x517cc1b727220a95ull;
    const std::uint64_t rot = (k.first * kMul << 5) | (k.first * kMul >> 59);
    return static_cast<std::size_t>((static_cast<std::uint64_t>(k.second) ^ rot) * kMul);
  }
};
struct NodeKeyHash {
  std::size_t operator()(NodeKey k) const { return static_cast<std::size_t>(k * 0x517cc1b727220a95ull); }
};

struct MotionEngine {
  double first_clock = 0;
  double second_clock = 0;
  bool clock_suspended = false;
  bool first_frame_rule = false;
  bool batch_open = false;
  bool styled = false;
  bool targets_only = false;
  bool applying = false;  // a record of motion changes is being applied
  std::unordered_map<SlotKey, MotionSlot, SlotKeyHash> slots;
  std::unordered_map<NodeKey, std::uint64_t, NodeKeyHash> adopted;
  std::array<MotionSlot, 3> templates;
  FlatKeySet<SlotKey, SlotKeyHash> changed;  // pairs whose shown value changed
  // Slots whose motion every frame samples, with the slot itself (a stored
  // slot's address stays valid until the slot is removed, which also removes
  // it here).
  SortedIndex<SlotKey, MotionSlot*> running;
  std::set<SlotKey> first_frame;
  std::set<SlotKey> handed_over;
  std::set<SlotKey> animated_pairs;
  std::map<NodeKey, TransitionList> transition_lists;
  std::map<NodeKey, TransitionSpec> layout_transitions;
  std::array<bool, kAnimatedPropertyCount> restricted{};
  std::set<NodeKey> exempt;
  std::map<NodeKey, NodeSize> node_sizes;
  std::map<NodeKey, std::vector<AnimationRecord>> animations;
  std::set<NodeKey> animating;
  std::vector<NodeKey> started_queue;
  std::map<NodeKey, bool> alternate_flags;
  bool default_alternate = false;
  // List-valued properties.
  std::map<NodeKey, ValueTrack<PathList>> path_tracks;
  std::map<NodeKey, ValueTrack<FilterList>> filter_tracks;
  std::map<NodeKey, ValueTrack<ClipValue>> clip_tracks;
  std::map<NodeKey, ValueTrack<TransformList>> transform_tracks;
  // Holds.
  std::map<HoldToken, VelocityTracker> velocity_trackers;
  std::map<HoldToken, GestureRecord> gesture_records;
  // Timelines.
  std::vector<std::pair<NodeKey, std::uint8_t>> timeline_modes;
  std::vector<std::tuple<NodeKey, double, double>> scroll_positions;
  std::map<NodeKey, TimelineBinding> timeline_bindings;
  std::map<NodeKey, std::set<NodeKey>> source_dependents;
  std::set<NodeKey> pending_refresh;
  std::map<NodeKey, std::string> timeline_names;
  // Nodes whose new animations wait for `end_batch` to join their named
  // timeline; the records themselves carry the `align` mark.
  std::set<NodeKey> pending_timeline_entries;
  // Named timelines: their starts, and the starts of those created before
  // their first frame (moved to that frame like a frozen motion).
  std::map<std::string, double, std::less<>> named_timelines;
  std::map<std::string, double, std::less<>> pending_timelines;
  std::map<std::string, std::size_t, std::less<>> timeline_name_users;  // nodes declaring each name
  // Per commit: the values each snapshotted node showed when its changes
  // arrived (emptied when the commit ends or before a drained record).
  std::map<NodeKey, std::vector<std::pair<AnimatedProperty, MotionValue>>> commit_nodes;
  // Per-node entries applied at the next flush: held translations, in
  // arrival order.
  std::vector<std::pair<NodeKey, MotionValue>> node_entries;

  double now() const;
};

MotionEngine new_motion_engine();

// Neutral values of the properties that start from one.
bool in_neutral_set(AnimatedProperty p);
MotionValue neutral_value(AnimatedProperty p);

const MotionSlot* motion_slot(const MotionEngine& e, NodeKey node, AnimatedProperty p);
MotionSlot* motion_slot_mut(MotionEngine& e, NodeKey node, AnimatedProperty p);
void insert_slot(MotionEngine& e, NodeKey node, AnimatedProperty p, MotionSlot slot);
void drop_neutral_slot(MotionEngine& e, NodeKey node, AnimatedProperty p);
void set_slot_base(MotionSlot& slot, const MotionValue& value);
void store_slot_value(MotionSlot& slot, const MotionValue& value);
void install_motion(MotionSlot& slot, std::optional<Motion> motion);
bool motion_values_equal(const MotionValue& a, const MotionValue& b);

std::optional<EngineError> set_transitions(MotionEngine& e, NodeKey node, const TransitionList& list);
std::optional<EngineError> set_layout_transition(MotionEngine& e, NodeKey node, const TransitionList& list);
std::optional<EngineError> start_transition(MotionEngine& e, const ValueChange& change);
std::optional<EngineError> advance_engine(MotionEngine& e, double time);
void begin_batch(MotionEngine& e);
void end_batch(MotionEngine& e);

std::optional<MotionValue> motion_current_value(const MotionEngine& e, NodeKey node, AnimatedProperty p);
bool remove_property_motion(MotionEngine& e, NodeKey node, AnimatedProperty p);
bool has_running_motion(const MotionEngine& e, NodeKey node);

struct SpringStateAnswer {
  double effective_start = 0;
  Spring spring;
  double clamp_low = 0, clamp_high = 0;
  std::uint8_t clamp = kNoClamp;
  MotionValue from, to, start_velocity;
};
std::optional<SpringStateAnswer> spring_state(const MotionEngine& e, NodeKey node, AnimatedProperty p);

// Keyframe animations of a node.
std::optional<EngineError> set_animations(MotionEngine& e, NodeKey node, const AnimationList& specs);
std::optional<MotionValue> sample_animations(const MotionEngine& e, NodeKey node, AnimatedProperty p,
                                             const MotionValue& underlying);
std::expected<double, EngineError> play_animations(MotionEngine& e, NodeKey node, const AnimationList& specs);
bool animation_drives_property(const MotionEngine& e, NodeKey node, AnimatedProperty p);
double local_time(const MotionEngine& e, const AnimationRecord& r);
// Starts what waits for its first frame: frozen motions and pending
// animation records whose time has come (shift: start them at `time` rather
// than at their requested time). Answers the nodes whose animations started.
std::expected<std::vector<NodeKey>, EngineError> run_first_frame(MotionEngine& e, bool shift, double limit, double time);
void refresh_animating_node(MotionEngine& e, NodeKey node);

// Motions handed over to the front end, which runs them itself.
enum class ClockState : std::uint8_t { Running, Frozen };
struct MotionDescription {
  MotionCurve curve;
  double effective_start = 0;
  MotionValue from, to;
  ClockState clock = ClockState::Running;
};
struct MotionWindowAnswer {
  double effective_start = 0, effective_end = 0;
  MotionValue from, to;
  ClockState clock = ClockState::Running;
};
std::optional<MotionDescription> describe_motion(const MotionEngine& e, NodeKey node, AnimatedProperty p);
std::optional<MotionWindowAnswer> motion_window(const MotionEngine& e, NodeKey node, AnimatedProperty p);
std::optional<MotionDescription> hand_over_motion(MotionEngine& e, NodeKey node, AnimatedProperty p);
bool reclaim_motion(MotionEngine& e, NodeKey node, AnimatedProperty p);

// What the batch writers drain after a frame or commit.
struct MotionChange {
  NodeKey node = 0;
  MotionValue value;
  AnimatedProperty property = AnimatedProperty::Opacity;
  friend bool operator==(const MotionChange&, const MotionChange&) = default;
};
std::vector<MotionChange> take_motion_changes(MotionEngine& e);
std::optional<MotionValue> shown_motion_value(const MotionEngine& e, NodeKey node, AnimatedProperty p);
void forget_motion_node(MotionEngine& e, NodeKey node);
// Presence tests: a removed node needs forgetting only when one finds it.
bool node_in_timeline_lists(const MotionEngine& e, NodeKey node);
bool node_has_timeline_entry(const MotionEngine& e, NodeKey node);
bool no_pairs_of_node(const std::set<SlotKey>& set, NodeKey node);
bool no_pairs_of_node(const SortedIndex<SlotKey, MotionSlot*>& set, NodeKey node);
bool motions_need_geometry(const MotionEngine& e);
std::vector<AnimatedProperty> animated_properties_of_node(const MotionEngine& e, NodeKey node);

// New computed values of the list-valued properties (none: the node no
// longer has the property), and the values their motions produce now.
void set_path_value(MotionEngine& e, NodeKey node, std::optional<PathList> value);
void set_filter_value(MotionEngine& e, NodeKey node, std::optional<FilterList> value, bool first_style);
void set_clip_value(MotionEngine& e, NodeKey node, std::optional<ClipValue> value, bool first_style);
void set_transform_value(MotionEngine& e, NodeKey node, std::optional<TransformList> value, bool first_style);
std::optional<ClipValue> clip_motion_value(const MotionEngine& e, NodeKey node);
std::optional<TransformList> transform_motion_value(const MotionEngine& e, NodeKey node);
bool has_motion_or_hold(const MotionEngine& e, NodeKey node, AnimatedProperty p);

// Timelines: scroll positions and source translations drive animations.
void set_timeline_mode(MotionEngine& e, NodeKey node, std::uint8_t mode);
void set_node_timeline(MotionEngine& e, NodeKey node, std::optional<TimelineBinding> binding);
void report_scroll(MotionEngine& e, NodeKey node, double x, double y);
void refresh_view_timelines(MotionEngine& e);
void refresh_node_timeline(MotionEngine& e, NodeKey node);
void set_timeline_name(MotionEngine& e, NodeKey node, std::optional<std::string_view> name);
// Drops the node's queued alignments and queues it afresh (processed at once
// outside a batch).
void reset_timeline_entry(MotionEngine& e, NodeKey node);
// The start that puts a record starting at `s` onto the phase of a named
// timeline that started at `origin`; `start` when the record has no period.
double aligned_start(const AnimationSpec& spec, double s, double origin, double start);

// Holds: the front end drives a property during a gesture and hands it back.
std::expected<std::optional<std::pair<HoldKey, MotionValue>>, EngineError> begin_hold(
    MotionEngine& e, NodeKey node, AnimatedProperty p, std::optional<MotionValue> value, double now);
std::expected<bool, EngineError> update_hold(MotionEngine& e, const HoldKey& key, const MotionValue& value, double now,
                                             double sample_time);
std::optional<MotionValue> hold_velocity(const MotionEngine& e, const HoldKey& key, double time);
bool record_hold_sample(MotionEngine& e, const HoldKey& key, const MotionValue& value, double time);
std::expected<bool, EngineError> end_hold(MotionEngine& e, const HoldKey& key, std::optional<MotionValue> velocity,
                                          double now);
// Translate and Scale held together, optionally locked to an axis.
using GesturePairs = std::array<std::pair<HoldKey, MotionValue>, 2>;
std::expected<std::optional<GesturePairs>, EngineError> begin_gesture_hold(
    MotionEngine& e, NodeKey node, std::optional<std::pair<MotionValue, MotionValue>> values,
    const HoldConstraint& constraint, double now);
std::expected<bool, EngineError> update_gesture_hold(MotionEngine& e, const GesturePairs& pairs,
                                                     std::optional<MotionValue> translate,
                                                     std::optional<MotionValue> scale, double now, double sample_time);

// Values the kernel observes rather than styles: stored at once while
// nothing moves the property.
std::optional<EngineError> observe_value(MotionEngine& e, const ValueChange& change);
// Whether the node's transition for Translate runs as a spring.
bool translate_spring(const MotionEngine& e, NodeKey node);
// The latest time after now at which a running motion or animation ends.
std::optional<double> motion_end_time(const MotionEngine& e);
bool has_first_frame_work(const MotionEngine& e);
// Suspends the engine's clock; resuming starts what waited for its first frame.
std::expected<std::vector<NodeKey>, EngineError> set_clock_suspended(MotionEngine& e, bool suspended, double time);
struct PathMotion {
  std::shared_ptr<const PathList> from, to;
  double start = 0;
  MotionCurve curve;
};
std::optional<PathMotion> path_motion_for_host(const MotionEngine& e, NodeKey node);

// Per-node switches.
void set_animation_alternate(MotionEngine& e, NodeKey node, bool alternate);
const std::vector<AnimationRecord>& node_animations(const MotionEngine& e, NodeKey node);
void set_restriction_exception(MotionEngine& e, NodeKey node, bool on);
void finish_commit(MotionEngine& e);

// The earliest time at which a running transition or spring shows a change.
std::optional<double> next_motion_wake(const MotionEngine& e);
// The earliest time at which anything visible changes: running motions and
// running animations (a steps() easing only at its step boundaries, an
// animation in its delay at its first active moment).
std::optional<double> next_wake(const MotionEngine& e);
// The part of `next_wake` for one animation record and one property.
std::optional<double> animation_wake(const MotionEngine& e, NodeKey node, const AnimationRecord& record,
                                     AnimatedProperty property);

}  // namespace motion
