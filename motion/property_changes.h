#pragma once
// Applying one record of motion changes to the engine: the batch writers, the
// turn loop and the motion paint step collect what changed since the engine
// last saw the nodes, and `apply_motion_changes` hands it over in a fixed
// order of phases. Part of the work the engine does directly (snapshots,
// removals, holds, flushes); the rest goes through its operation table, the
// `MotionSink`, the only place where a phase can fail.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "motion/engine.h"

namespace motion {

// Timeline settings of one node: a mode byte (2 means unset), an optional
// binding and a further pair.
inline constexpr std::uint8_t kModeUnset = 2;
// A list H value whose kind is this is absent.
inline constexpr std::uint8_t kAbsentKind = 255;

struct NodeTransitions {
  NodeKey node = 0;
  TransitionList list;
};
struct NodeTransitionsB {
  NodeKey node = 0;
  TransitionList list;
};
struct NodeTimelineName {
  NodeKey node = 0;
  std::optional<std::string> value;
};
struct NodeAnimations {
  NodeKey node = 0;
  AnimationList list;
};
struct NodeTimeline {
  NodeKey node = 0;
  std::uint8_t mode = kModeUnset;
  std::optional<TimelineBinding> value;
  std::pair<double, double> further{};
};
struct RefreshEntry {
  NodeKey node = 0;
  std::uint8_t first_mode = kModeUnset;
  std::uint8_t second_mode = kModeUnset;
  std::pair<double, double> first{};
  std::pair<double, double> second{};
  MotionValue further;
  bool done = false;
  friend bool operator==(const RefreshEntry&, const RefreshEntry&) = default;
};
struct NodePath {
  NodeKey node = 0;
  std::optional<PathList> list;
};
struct NodeFilters {
  NodeKey node = 0;
  std::optional<FilterList> list;
  bool further = false;
};
struct NodeClip {
  NodeKey node = 0;
  std::uint8_t kind = kAbsentKind;  // 1 to 127: a value is present
  std::optional<ClipValue> value;
  std::uint8_t flag = 0;
};
struct NodeTransforms {
  NodeKey node = 0;
  std::optional<TransformList> list;
  bool further = false;
};
struct NodeHold {
  NodeKey node = 0;
  MotionValue value;
};

// What changed since the engine last saw the nodes. Owned by the caller and
// only read here.
struct MotionChanges {
  std::vector<NodeKey> nodes;                              // values to re-read
  std::vector<NodeKey> dropped;                            // ascending
  std::vector<std::pair<NodeKey, AnimatedProperty>> removals;
  std::vector<NodeTransitions> transitions;
  std::vector<NodeTransitionsB> list_b;
  std::vector<NodeTimelineName> list_c;
  std::vector<NodeAnimations> list_d;
  std::vector<NodeTimeline> list_e;
  std::vector<RefreshEntry> refresh;
  std::vector<NodePath> list_f;  // path values
  std::vector<NodeFilters> list_g;
  std::vector<NodeClip> list_h;
  std::vector<NodeTransforms> list_i;
  std::vector<NodeHold> holds;
};

// The engine's operation table. The transition-list, list B, list D and
// refresh operations may fail with a text; the others cannot.
class MotionSink {
 public:
  virtual ~MotionSink() = default;
  virtual std::optional<std::string> refresh_entry(NodeKey node, const RefreshEntry& entry) = 0;
  virtual std::optional<std::string> transition_list(NodeKey node, TransitionList list) = 0;
  virtual std::optional<std::string> list_b(NodeKey node, const TransitionList& list) = 0;
  virtual std::optional<std::string> list_d(NodeKey node, const AnimationList& list) = 0;
  virtual void list_c(NodeKey node, const std::optional<std::string>& value) = 0;
  virtual void begin(const MotionChanges& changes) = 0;
  virtual void end() = 0;
  virtual void list_e_mode(NodeKey node, std::uint8_t mode) = 0;
  virtual void list_e_value(NodeKey node, const std::optional<TimelineBinding>& value,
                            std::pair<double, double> further) = 0;
  virtual void list_f(NodeKey node, std::optional<PathList> list) = 0;
  virtual void list_g(NodeKey node, std::optional<FilterList> list, bool further) = 0;
  virtual void list_h(NodeKey node, std::uint8_t kind, const std::optional<ClipValue>& value, std::uint8_t flag) = 0;
  virtual void list_i(NodeKey node, std::optional<TransformList> list, bool further) = 0;
};

// The stored state of a node's translate slot that a refresh entry is
// compared with.
struct TranslateSlotState {
  std::pair<double, double> first{};
  std::pair<double, double> second{};
  std::uint8_t mode = kModeUnset;
};

// The work the engine does directly, and what it tells about its nodes.
class MotionChangeTarget {
 public:
  virtual ~MotionChangeTarget() = default;
  virtual MotionSink& sink() = 0;
  virtual void set_applying(bool applying) = 0;
  // Any motion slot with a non-zero state, or an entry in any per-node map.
  virtual bool holds_anything(NodeKey node) const = 0;
  virtual bool holds_node(NodeKey node) const = 0;
  virtual void property_snapshot(NodeKey node) = 0;
  virtual void remove_property_motion(NodeKey node, AnimatedProperty property) = 0;
  virtual void apply_hold(NodeKey node, const MotionValue& value) = 0;
  virtual void flush() = 0;
  // The engine's per-node entry list.
  virtual bool entry_list_empty() const = 0;
  virtual bool in_entry_list(NodeKey node) const = 0;
  virtual std::optional<TranslateSlotState> translate_slot(NodeKey node) const = 0;
  virtual void drain_pending() = 0;
};

// The node ids that carry a change, in ascending order; a node appears once
// per counting entry.
std::vector<NodeKey> touched_nodes(const MotionChanges& changes);

// Whether a node's transition list, for a node new to the engine, starts it
// with a spring: the last entry for translate or for all properties decides.
bool starts_with_spring(const TransitionList& list);

// Runs the phases; the first sink error ends the application (the sink is
// still ended and the engine flushed) and is returned.
std::optional<std::string> apply_motion_changes(MotionChangeTarget& engine, const MotionChanges& changes);
// Empties the engine's pending-node map first.
std::optional<std::string> apply_motion_changes_after_drain(MotionChangeTarget& engine,
                                                            const MotionChanges& changes);

}  // namespace motion
