#include "front/kit/presentation_preparation.h"

#include "base/fault.h"

namespace front::kit::presentation_preparation {

void prepare_for_presentation(std::vector<core::BatchOp>& ops, const Hooks& hooks) {
  if (hooks.empty()) return;
  const std::size_t count = ops.size();
  for (std::size_t i = 0; i < count; ++i) {
    core::BatchOp& op = ops[i];
    if (hooks.positionArea && (op.op == core::OpKind::create || op.op == core::OpKind::style) &&
        op.style->contains("position_area")) {
      hooks.positionArea(op);
    }
    if (hooks.svgScene && op.op == core::OpKind::svg && op.has_more()) {
      for (auto& [key, value] : op.more().payload)
        if (key == "scene") hooks.svgScene(value);
    }
    base::check(ops.size() == count, "presentation preparation changed the operation list");
  }
}

}  // namespace front::kit::presentation_preparation
