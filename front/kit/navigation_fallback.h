#pragma once
// What a window keeps doing when no navigation product is linked: it draws
// no navigation chrome, but input stays gated to the nodes the route state
// leaves live, painted popovers are placed again after a navigation change,
// and the sidebar's stale cover claims are withdrawn.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "front/core/batch_value.h"

namespace front::kit {

// The route entries of a navigation state and the node ids it names.
struct NavigationState {
  core::ValueList entries;
  std::set<std::uint32_t> nodes;
};

// What the navigation fallback needs of its presenter. Every member may be
// empty (the presenter has no such part).
struct NavigationPresenter {
  // Hands the state to the input gates, with no extra exceptions.
  std::function<void(const NavigationState&)> gateInput;
  std::function<bool()> applyingBatch;
  // Work to run once the batch being applied is done.
  std::function<void(std::function<void()>)> afterBatch;
  std::function<void()> placePopovers;
  // The runtime's one-location query; none when the owner was busy.
  std::function<std::optional<bool>()> oneLocation;
};

class NoNavigation : public std::enable_shared_from_this<NoNavigation> {
 public:
  static constexpr std::string_view kNoNavigationRoot = "its stack has no navigation root";

  static std::shared_ptr<NoNavigation> make(NavigationPresenter presenter);

  // Gates input by the state, then places the popovers again: after the
  // batch being applied (once however many states it brings), else at once.
  void apply(const NavigationState& state);
  void apply_empty() { apply(NavigationState{}); }
  // Whether the app has more than one location; true until the runtime
  // gives a definite answer, which is kept until forgotten.
  bool more_than_one_location();
  void forget_one_location() { oneLocationAsked_.reset(); }
  bool crossFading = false;

 private:
  explicit NoNavigation(NavigationPresenter presenter) : presenter_(std::move(presenter)) {}
  void place_popovers();

  NavigationPresenter presenter_;
  bool menusQueued_ = false;
  std::optional<bool> oneLocationAsked_;
};

// The sidebar fallback's one act: an empty claim list under "sidebar".
inline constexpr std::string_view kSidebarClaims = "sidebar";

}  // namespace front::kit
