#pragma once
// The layout engine's tree of a document as the kernel keeps it: one engine
// node per laid-out arena node (its shared engine style, layout class, role,
// measure flag, parent and cache entry), the per-node sets and maps that
// restyles keep up to date, the pending measurements, and the store of
// shared engine styles. The engine's own rules (a node's layout role, when
// a style needs its measure function, the main axis, the default style,
// table facts) come through `EngineRules`.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/arena/arena.h"
#include "kernel/arena/buttons.h"
#include "kernel/arena/engine_glue.h"
#include "kernel/arena/layout_style.h"
#include "kernel/chrome/shared_styles.h"

namespace kernel::layout {

using arena::EngineKey;
using StyleRef = std::shared_ptr<const arena::LayoutStyle>;

// Index in the low half, generation in the high half.
inline constexpr EngineKey make_engine_key(std::uint32_t index, std::uint32_t generation) {
  return (EngineKey{generation} << 32) | index;
}
inline constexpr std::uint32_t key_index(EngineKey k) { return static_cast<std::uint32_t>(k); }
inline constexpr std::uint32_t key_generation(EngineKey k) { return static_cast<std::uint32_t>(k >> 32); }

// A node's cached size, valid for the generation it was stored under.
struct EngineCacheEntry {
  float sizes[2] = {0, 0};
  bool valid = false;
  std::uint32_t generation = 0;
};

struct EngineNode {
  std::uint32_t generation = 0;  // odd while the node lives
  StyleRef style;
  std::uint8_t layout_class = 0;
  bool needs_measure = false;
  std::uint8_t role = 0, role_flags = 0;
  std::optional<EngineKey> parent;
  EngineCacheEntry cache;
  bool dirty = false;
};

// A measurement the engine waits for: state 2 is waiting, with no result.
struct PendingMeasure {
  std::uint8_t state = 2;
  std::optional<arena::HostMeasure> result;
  std::uint32_t generation = 0;
};

// Folds the fields that decide most differences; equal styles fold alike.
struct EngineStyleHash {
  void operator()(const arena::LayoutStyle& s, chrome::StyleHasher& h) const;
};
struct EngineStyleEqual {
  bool operator()(const arena::LayoutStyle& a, const arena::LayoutStyle& b) const {
    return arena::layout_style_equal(a, b);
  }
};
using EngineStyleStore = chrome::SharedStyleStore<arena::LayoutStyle, EngineStyleHash, EngineStyleEqual>;

class EngineTree;

// The engine's rules for its tree.
class EngineRules {
 public:
  virtual ~EngineRules() = default;
  // The node's current layout role, given the role flags its engine node
  // stored.
  virtual std::uint8_t layout_role_of(const arena::Arena& arena, std::uint32_t slot,
                                      std::uint8_t role_flags) const = 0;
  // Whether the engine must call the node's measure function under `style`.
  virtual bool needs_measure(const arena::LayoutStyle& style) const = 0;
  // The axis along which a parent with this style lays out its children:
  // 0 horizontal, 1 vertical.
  virtual std::size_t main_axis(const arena::LayoutStyle& parent) const = 0;
  // The engine's built-in default style.
  virtual StyleRef default_style() const = 0;
  // The slot of the table whose table layout must be rebuilt because the
  // node's table facts changed (or it entered or left table layout); none
  // when nothing changed or the node's parent is no table part the tree
  // knows.
  virtual std::optional<std::uint32_t> table_changed_by(const EngineTree& tree, const arena::Arena& arena,
                                                        std::uint32_t slot, EngineKey key) const = 0;
};

inline constexpr std::string_view kInvalidEngineKey = arena::kInvalidSlotMapKey;

class EngineTree {
 public:
  explicit EngineTree(std::shared_ptr<const EngineRules> rules) : rules_(std::move(rules)) {}
  const EngineRules& rules() const { return *rules_; }

  // A new node with the interned style, for the arena node `slot`.
  EngineKey insert(StyleRef style, std::uint32_t slot, std::optional<EngineKey> parent = std::nullopt);
  // A key names a live node when its index is in the table and the node's
  // generation equals the key's with its lowest bit set.
  bool valid(EngineKey key) const;
  // The node of a valid key; any other key is an internal fault.
  EngineNode& node(EngineKey key);
  const EngineNode& node(EngineKey key) const;
  std::optional<std::uint32_t> slot_of(EngineKey key) const;

  // Marks the node and its ancestors dirty.
  void mark_dirty(EngineKey key);

  StyleRef intern_style(arena::LayoutStyle style) { return styles_.intern(std::move(style)); }

  // Native leaves (tag 2: a native text input), nodes whose display is
  // contents-like, nodes whose parent must be laid out again and those
  // parents, nodes whose style changed, nodes whose measured size may be
  // kept, text leaves, and nodes that take the default style (by slot).
  std::unordered_map<EngineKey, std::uint8_t, arena::FxHash> native_leaves;
  std::unordered_set<EngineKey, arena::FxHash> display_contents, parent_relayout, relayout_parents;
  std::unordered_map<EngineKey, std::uint8_t, arena::FxHash> style_changed;
  std::unordered_set<EngineKey, arena::FxHash> measured_sizes, text_leaves;
  std::unordered_map<std::uint32_t, EngineKey, arena::FxHash> default_style_nodes;
  std::unordered_map<EngineKey, PendingMeasure, arena::FxHash> pending_measure;
  // Tables whose table layout must be rebuilt, by slot.
  std::set<std::uint32_t> table_upkeep;
  bool structure_changed = false;

 private:
  std::shared_ptr<const EngineRules> rules_;
  std::vector<EngineNode> nodes_;
  std::unordered_map<EngineKey, std::uint32_t, arena::FxHash> node_slots_;
  EngineStyleStore styles_;
};

}  // namespace kernel::layout
