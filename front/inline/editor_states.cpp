#include "front/inline/editor_states.h"

namespace front::inline_text {

void EditorMeasureStates::attach(std::uint32_t node, const void* owner) {
  std::lock_guard guard(lock_);
  states_[node].owner = owner;
}

void EditorMeasureStates::detach(std::uint32_t node, const void* owner) {
  std::lock_guard guard(lock_);
  auto it = states_.find(node);
  if (it != states_.end() && it->second.owner != nullptr && it->second.owner == owner) states_.erase(it);
}

void EditorMeasureStates::set_reveal(std::uint32_t node, const void* owner,
                                     std::optional<platform::text::TextRange> reveal) {
  std::lock_guard guard(lock_);
  auto& s = states_[node];
  s.owner = owner;
  s.reveal = reveal;
}

bool EditorMeasureStates::update(std::uint32_t node, const void* owner, std::optional<platform::text::TextRange> reveal,
                                 std::optional<bool> force) {
  std::lock_guard guard(lock_);
  EditorMeasureState& s = states_[node];
  const EditorMeasureState before = s;
  s.owner = owner;
  s.reveal = reveal;
  if (!before.has_measured || !before.stamp) return false;
  const bool changed = reveal != before.measured_reveal;
  if (!force) return changed;
  if (*force) return true;
  return before.owner != owner || before.owner == nullptr ? changed : false;
}

std::optional<std::optional<platform::text::TextRange>> EditorMeasureStates::take_reveal(std::uint32_t node,
                                                                                        EditorStamp stamp) {
  if (node == 0) return std::nullopt;
  std::lock_guard guard(lock_);
  EditorMeasureState& s = states_[node];
  s.measured_reveal = s.reveal;
  s.has_measured = true;
  s.stamp = stamp;
  return s.reveal;
}

std::optional<EditorStamp> EditorMeasureStates::stamp(std::uint32_t node) const {
  std::lock_guard guard(lock_);
  auto it = states_.find(node);
  if (it == states_.end()) return std::nullopt;
  return it->second.stamp;
}

void EditorMeasureStates::clear() {
  std::lock_guard guard(lock_);
  states_.clear();
}

std::optional<EditorMeasureState> EditorMeasureStates::state(std::uint32_t node) const {
  std::lock_guard guard(lock_);
  auto it = states_.find(node);
  if (it == states_.end()) return std::nullopt;
  return it->second;
}

}  // namespace front::inline_text
