#pragma once
// The layout bridge's bookkeeping of buttons: the group index (for every
// node, the engine keys of the buttons at or below it), parked scopes, the
// raise-only dirty levels that ask a pass to measure a button again, and the
// button records with the measurements answered for them.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "kernel/arena/arena.h"
#include "kernel/arena/engine_glue.h"
#include "kernel/arena/layout_style.h"

namespace kernel::arena {

using EngineKey = std::uint64_t;

// What tells the group containers apart (menus, tablists, dialogs, ...).
struct GroupDescriptor {
  std::string semantic_tag, role, alert_part, navigation_key, toolbar_placement;
  bool popover = false, list_rows = false;
  friend bool operator==(const GroupDescriptor&, const GroupDescriptor&) = default;
};
GroupDescriptor group_descriptor_of(const Arena& arena, std::uint32_t slot);
bool is_button_group_container(const Arena& arena, std::uint32_t slot);

struct GroupIndexEntry {
  std::uint32_t slot = 0;
  std::optional<std::uint32_t> recorded_parent;
  GroupDescriptor descriptor;
  std::set<EngineKey> keys;
};

// One measurement request and its answer.
struct ButtonRequest {
  std::int32_t kind = 0;  // 2 an empty entry, -1 ends a list
  float value = 0;
  friend bool operator==(const ButtonRequest&, const ButtonRequest&) = default;
};
struct ButtonAnswer {
  float width = 0, height = 0;
  std::uint8_t flags = 0;  // ORed into the record's relayout byte
};
struct ButtonRecord {
  EngineKey key = 0;
  std::shared_ptr<const void> inputs;  // the measure inputs, the measure step's own
  std::vector<std::pair<ButtonRequest, ButtonAnswer>> requests;  // oldest first, at most 16
  std::int32_t request_kind = 0;
  float request_value = 0;
  std::uint8_t mounted = 0, overflowed = 0, relayout = 0, measured = 0;
};

// The host's measurement of a button; it may have no answer.
class ButtonMeasureHook {
 public:
  virtual ~ButtonMeasureHook() = default;
  virtual std::optional<ButtonAnswer> measure(const ButtonRecord& record, const ButtonRequest& request) = 0;
};

struct ButtonLayoutState {
  static constexpr std::uint32_t kNoRecord = 0xFFFFFFFFu;
  struct ParkedScope {
    EngineKey scope_key = 0;
    std::unordered_map<EngineKey, std::uint32_t> members;
  };
  std::vector<ButtonRecord> button_records;
  std::unordered_map<EngineKey, std::uint32_t> record_index;
  std::vector<ParkedScope> parked_scopes;
  std::unordered_map<EngineKey, std::uint32_t> scope_index;
  std::unordered_map<EngineKey, EngineKey> parked_members;
  std::unordered_map<std::uint32_t, GroupIndexEntry, FxHash> group_index;
  std::unordered_map<EngineKey, std::uint32_t> dirty_levels;
  std::unordered_set<EngineKey> new_record_keys;
  std::uint8_t relayout = 0;
  // Measure hints of the reader pass: slot to a first request.
  std::unordered_map<std::uint32_t, ButtonRequest, FxHash> measure_hints;

  void raise(EngineKey key, std::uint32_t level);
  std::uint32_t unpark_level(EngineKey key);
};

void register_button_key(ButtonLayoutState& state, const Arena& arena, std::uint32_t slot, EngineKey key);
void add_keys_up_chain(ButtonLayoutState& state, std::optional<std::uint32_t> start,
                       const std::set<EngineKey>& keys, const Arena& arena);
void remove_keys_up_chain(ButtonLayoutState& state, std::optional<std::uint32_t> start,
                          const std::set<EngineKey>& keys);
std::vector<EngineKey> collect_moved_keys(ButtonLayoutState& state, const Arena& arena, std::uint32_t slot);
std::pair<bool, std::uint32_t> unpark_member(ButtonLayoutState& state, EngineKey key);
void park_member(ButtonLayoutState& state, EngineKey scope, EngineKey key, std::uint32_t level);
void remove_parked_scope(ButtonLayoutState& state, EngineKey scope);
// The arena's children of the node are the new ones.
void note_children_changed(ButtonLayoutState& state, const Arena& arena, std::uint32_t slot);

inline constexpr std::string_view kBadMeasurement = "bad measurement";
struct BadMeasurement {
  std::uint32_t external_id = 0;
};
// Creates (position past the list) or refreshes a button's record and runs
// its measurements. The arena is held busy meanwhile: a hook that calls back
// into the kernel is refused.
std::expected<void, BadMeasurement> refresh_button_record(ButtonLayoutState& state, const Arena& arena,
                                                          ButtonMeasureHook& hook, EngineKey key,
                                                          std::uint32_t slot, std::size_t position,
                                                          std::shared_ptr<const void> inputs,
                                                          const std::function<void(EngineKey)>& mark_dirty);

// A grid container computed as a leaf places a default item by laying
// itself out in a throw-away engine tree. The tree is the layout engine's;
// the arena needs only these operations of it (the measure hooks are the
// tree's own).
struct ScratchLayout {
  float x = 0, y = 0;
  float further[2] = {0, 0};  // the two values after the position, handed on unchanged
};
class ScratchEngineTree {
 public:
  virtual ~ScratchEngineTree() = default;
  virtual EngineKey insert(std::shared_ptr<const LayoutStyle> style) = 0;
  virtual void set_children(EngineKey parent, const std::vector<EngineKey>& children) = 0;
  virtual void compute(EngineKey root, morle::SpaceLimit width, morle::SpaceLimit height) = 0;
  // None for a key the tree does not hold.
  virtual std::optional<ScratchLayout> layout_of(EngineKey key) const = 0;
};
struct ScratchPlacement {
  float x = 0, y = 0;  // inside the root's content box
  float further[2] = {0, 0};
  EngineNodeRecord root;
};
// The engine's fixed style of the default item.
const std::shared_ptr<const LayoutStyle>& default_item_style();
inline constexpr std::string_view kScratchStaleKey = "stale key in the scratch tree";
inline constexpr std::string_view kUnexpectedInsetForm = "a padding or border length of an unexpected form";
// Padding and border resolve against the available width (0 when it is not
// definite); a form other than a length, a percentage or a calculation is an
// internal fault, as is a key the scratch tree lost.
ScratchPlacement measure_leaf_in_scratch_tree(const std::shared_ptr<const LayoutStyle>& style, morle::SpaceLimit width,
                                              morle::SpaceLimit height, ScratchEngineTree& tree);

}  // namespace kernel::arena
