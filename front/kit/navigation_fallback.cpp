#include "front/kit/navigation_fallback.h"

#include <utility>

namespace front::kit {

std::shared_ptr<NoNavigation> NoNavigation::make(NavigationPresenter presenter) {
  return std::shared_ptr<NoNavigation>(new NoNavigation(std::move(presenter)));
}

void NoNavigation::apply(const NavigationState& state) {
  if (presenter_.gateInput) presenter_.gateInput(state);
  if (menusQueued_) return;
  menusQueued_ = true;
  if (presenter_.applyingBatch && presenter_.applyingBatch() && presenter_.afterBatch) {
    // Held weakly: a fallback freed before the batch ends does nothing.
    std::weak_ptr<NoNavigation> weak = weak_from_this();
    presenter_.afterBatch([weak] {
      if (auto self = weak.lock()) self->place_popovers();
    });
  } else {
    place_popovers();
  }
}

void NoNavigation::place_popovers() {
  menusQueued_ = false;
  if (presenter_.placePopovers) presenter_.placePopovers();
}

bool NoNavigation::more_than_one_location() {
  if (!oneLocationAsked_ && presenter_.oneLocation) oneLocationAsked_ = presenter_.oneLocation();
  return !oneLocationAsked_.value_or(false);
}

}  // namespace front::kit
