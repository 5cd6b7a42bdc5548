#pragma once
// The first step of every batch's preparation: the presentation rewrites of
// its operations. Popover placement rewrites the position-area styles of
// create and style operations, and the SVG scene hook may rewrite the
// "scene" payload of svg operations. The operations stay where they are:
// the list keeps its order and its length whatever the hooks do.

#include <functional>
#include <vector>

#include "front/core/batch_op.h"
#include "front/core/batch_value.h"

namespace front::kit::presentation_preparation {

struct Hooks {
  // Called for each create or style operation whose style holds
  // "position_area"; it may rewrite the operation's style.
  std::function<void(core::BatchOp& op)> positionArea;
  // Called for each svg operation whose payload holds "scene"; it may
  // rewrite that value.
  std::function<void(core::BatchValue& scene)> svgScene;
  bool empty() const { return !positionArea && !svgScene; }
};

// Runs the hooks over the operations in order. A hook that adds or removes
// operations is a broken invariant, reported as an internal fault.
void prepare_for_presentation(std::vector<core::BatchOp>& ops, const Hooks& hooks);

}  // namespace front::kit::presentation_preparation
