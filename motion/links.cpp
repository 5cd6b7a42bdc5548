#include "motion/links.h"

#include <atomic>

namespace motion {
namespace {

std::atomic<const AnimationLinks*> g_animation_links{nullptr};
std::atomic<const TransitionLinks*> g_transition_links{nullptr};

constexpr AnimationLinks kAnimationLinks{parse_animation_list, parse_keyframes, check_animation_list,
                                         check_exit_animations};
constexpr TransitionLinks kTransitionLinks{parse_transition_list, check_transition_list};

template <typename T>
bool fill(std::atomic<const T*>& cell, const T* table) {
  const T* empty = nullptr;
  return cell.compare_exchange_strong(empty, table, std::memory_order_acq_rel);
}

std::unexpected<MotionParseError> unlinked(const char* message) {
  return std::unexpected(MotionParseError{MotionParseError::Kind::Message, message, ""});
}

}  // namespace

bool register_animation_links() { return fill(g_animation_links, &kAnimationLinks); }
bool register_transition_links() { return fill(g_transition_links, &kTransitionLinks); }

std::expected<AnimationList, MotionParseError> parse_animation_value(std::string_view text) {
  const auto* links = g_animation_links.load(std::memory_order_acquire);
  if (links == nullptr) return unlinked(kAnimationsUnlinked);
  return links->parse_animation_list(text);
}

std::expected<KeyframeList, MotionParseError> parse_keyframes_value(std::string_view text) {
  const auto* links = g_animation_links.load(std::memory_order_acquire);
  if (links == nullptr) return unlinked(kAnimationsUnlinked);
  return links->parse_keyframes(text);
}

std::expected<TransitionList, MotionParseError> parse_transition_value(std::string_view text) {
  const auto* links = g_transition_links.load(std::memory_order_acquire);
  if (links == nullptr) return unlinked(kTransitionsUnlinked);
  return links->parse_transition_list(text);
}

}  // namespace motion
