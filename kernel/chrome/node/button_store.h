// The button store of the layout engine's tree: one record per button and
// one scope entry per grouping ancestor, kept in step with restyles and
// removals — which buttons and scopes must be laid out again, and how a
// button leaves the store. The button records themselves and their
// measurement are the arena's button layout (kernel/arena/buttons.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/arena/buttons.h"

namespace kernel::chrome {

using arena::EngineKey;

// An engine node id as the store's 64-bit key: index low, generation high.
inline EngineKey engine_key_word(const morle::EngineNodeId& id) {
  return (static_cast<EngineKey>(id.version) << 32) | id.index;
}

// The facts of a node that decide how the buttons under it are grouped.
struct ButtonScope {
  std::uint8_t element_kind = 0;  // header 1, popover 2, dialog 3, nav 4
  std::uint8_t role = 0;          // menu 1, tablist 2, radiogroup 3, alertdialog 4
  std::uint8_t part = 0;          // message 1, actions 2
  bool bar_placement = false;     // navigation, bottom or window
  bool has_popover = false, list_rows = false, has_navigation_key = false;
  bool in_bar_set = false;
  bool declared_appearance = false;
  bool owner_entry = false;
  std::int32_t owner_value = 0;
  std::uint8_t appearance = 0, display = 0, flex_direction = 0;
  friend bool operator==(const ButtonScope&, const ButtonScope&) = default;
};
ButtonScope button_scope_of(const arena::Arena& arena, std::uint32_t slot);
bool is_button_scope(const arena::Arena& arena, std::uint32_t slot);

struct ButtonScopeEntry {
  ButtonScope scope;
  std::set<EngineKey> members;
};

struct ButtonStore {
  // Button records, the record index and the re-layout levels.
  arena::ButtonLayoutState layout;
  std::unordered_map<std::uint32_t, ButtonScopeEntry, arena::FxHash> scopes;
  // Slots of nodes that stopped being buttons, for the engine to clear.
  std::vector<std::uint32_t> removed_nodes;
  std::unordered_set<EngineKey> pending_measure, pending_place, pending_report, waiting;
  bool tracks_hidden = false;
  bool has_buttons() const { return !layout.record_index.empty(); }
};

// The engine tree's side: its button-key map, its dirty marks and
// placements, and what it hears of hidden buttons that left.
class ButtonTree {
 public:
  virtual ~ButtonTree() = default;
  virtual std::optional<std::uint32_t> slot_of_button_key(EngineKey key) const = 0;
  virtual void mark_dirty(EngineKey key) = 0;
  virtual bool tracks_placements() const { return false; }
  virtual void forget_placement(EngineKey) {}
  virtual void forget_hidden_button(EngineKey) {}

  // Created on first use; dropped when its last button and removed node
  // are gone.
  std::optional<ButtonStore> store;
  ButtonStore& button_store() {
    if (!store) store.emplace();
    return *store;
  }
};

inline constexpr std::string_view kButtonRecordIndex = "button record has an index";

// A button joins the scope entry of its nearest enclosing button scope
// (created when missing); a button with no such ancestor joins none.
void join_button_scope(ButtonStore& store, const arena::Arena& arena, std::uint32_t slot, EngineKey key);
// Inserts the key in the re-layout map or raises its level.
void mark_button_for_layout(ButtonStore& store, EngineKey key, std::uint32_t level);
// From the node to the root: recorded buttons, and the members of scopes.
void mark_enclosing_buttons(ButtonStore& store, const arena::Arena& arena, std::uint32_t slot);
void refresh_button_scope(ButtonStore& store, const arena::Arena& arena, std::uint32_t slot);
// Whether the store still exists afterwards.
bool remove_button(ButtonTree& tree, EngineKey key);
// A Control of type button is added or refreshed through `refresh`; a node
// that was a button and no longer is leaves the store.
void update_button_store(ButtonTree& tree, const arena::Arena& arena, std::uint32_t slot, EngineKey key,
                         const std::function<void(ButtonStore&, std::uint32_t, EngineKey)>& refresh);

}  // namespace kernel::chrome
