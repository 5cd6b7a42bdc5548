#pragma once
// The engine's side of a record of motion changes: the services the change
// application calls directly (snapshots, holds, the per-node entry list, the
// flush) and the operation table it reaches through `MotionSink`, both over
// one `MotionEngine`.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "motion/engine.h"
#include "motion/property_changes.h"

namespace motion {

// Any motion slot with a box (a motion, a hold or a shown value of its own),
// or an entry of the node in any per-node map, set or list of the engine.
bool motion_holds_anything(const MotionEngine& e, NodeKey node);
// Whether the engine has materialised a slot of the node.
bool motion_holds_node(const MotionEngine& e, NodeKey node);
// Re-reads the current values of the node's materialised and animated
// properties into the per-commit node map, replacing an earlier snapshot of
// the node in the same commit.
void motion_property_snapshot(MotionEngine& e, NodeKey node);
// The snapshot of (node, property) taken in this commit, if any.
std::optional<MotionValue> commit_snapshot(const MotionEngine& e, NodeKey node, AnimatedProperty p);
// Queues a held translation for the node; the next flush stores it.
void apply_motion_hold(MotionEngine& e, NodeKey node, const MotionValue& value);
// Applies the per-node entries in arrival order and empties the list. A held
// value that the engine refuses (not finite, wrong shape) is dropped.
void motion_flush(MotionEngine& e);

// The text a failed engine operation reports to the change application.
using EngineErrorText = std::string (*)(const EngineError&);

// Implements the change application's view of the engine over one engine.
class EngineChangeTarget final : public MotionChangeTarget, private MotionSink {
 public:
  EngineChangeTarget(MotionEngine& engine, EngineErrorText error_text) : e_(engine), error_text_(error_text) {}

  MotionSink& sink() override { return *this; }
  void set_applying(bool applying) override { e_.applying = applying; }
  bool holds_anything(NodeKey node) const override { return motion_holds_anything(e_, node); }
  bool holds_node(NodeKey node) const override { return motion_holds_node(e_, node); }
  void property_snapshot(NodeKey node) override { motion_property_snapshot(e_, node); }
  void remove_property_motion(NodeKey node, AnimatedProperty property) override;
  void apply_hold(NodeKey node, const MotionValue& value) override { apply_motion_hold(e_, node, value); }
  void flush() override { motion_flush(e_); }
  bool entry_list_empty() const override { return e_.node_entries.empty(); }
  bool in_entry_list(NodeKey node) const override;
  std::optional<TranslateSlotState> translate_slot(NodeKey node) const override;
  void drain_pending() override { e_.commit_nodes.clear(); }

 private:
  std::optional<std::string> refresh_entry(NodeKey node, const RefreshEntry& entry) override;
  std::optional<std::string> transition_list(NodeKey node, TransitionList list) override;
  std::optional<std::string> list_b(NodeKey node, const TransitionList& list) override;
  std::optional<std::string> list_d(NodeKey node, const AnimationList& list) override;
  void list_c(NodeKey node, const std::optional<std::string>& value) override;
  void begin(const MotionChanges& changes) override;
  void end() override;
  void list_e_mode(NodeKey node, std::uint8_t mode) override;
  void list_e_value(NodeKey node, const std::optional<TimelineBinding>& value,
                    std::pair<double, double> further) override;
  void list_f(NodeKey node, std::optional<PathList> list) override;
  void list_g(NodeKey node, std::optional<FilterList> list, bool further) override;
  void list_h(NodeKey node, std::uint8_t kind, const std::optional<ClipValue>& value, std::uint8_t flag) override;
  void list_i(NodeKey node, std::optional<TransformList> list, bool further) override;

  std::optional<std::string> text_of(const std::optional<EngineError>& error) const;

  MotionEngine& e_;
  EngineErrorText error_text_;
};

}  // namespace motion
