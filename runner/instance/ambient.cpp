// The ambient context an element hands its children: the ambient colours it
// resolved for itself or binds with theme tokens, its theme variant, and
// whether the children must refresh in full.

#include <utility>

#include "base/fault.h"
#include "runner/instance/registry.h"
#include "runner/instance/sites.h"

namespace runner {

AmbientContext enter_ambient_context(InstanceRunner& runner, Instance& instance,
                                     std::uint32_t given_variant) {
  const plan::Plan& plan = runner.plan();
  if (plan.theme.empty()) return runner.walk.ambient;
  base::check(instance.node_row < plan.nodes.size(), "validated row id");
  const plan::RowRange bindings = plan.nodes[instance.node_row].bindings;
  const std::vector<std::uint8_t>* applied_bytes =
      instance.flag_overflow ? &instance.flag_overflow->applied : nullptr;
  const AmbientCells* own =
      instance.side && instance.side->ambient ? &*instance.side->ambient : nullptr;
  AmbientContext next;
  for (std::size_t k = 0; k < kAmbientProperties.size(); ++k) {
    if (auto i = find_style_binding(plan, bindings, instance.applied, applied_bytes,
                                    kAmbientProperties[k])) {
      // A bound colour reaches the children only when it reads theme tokens:
      // they resolve it again under their own variant.
      if (binding_token_dependent(instance, *i)) {
        next.cells[k] = binding_value(instance, runner, *i);
      }
    } else if (own && (*own)[k]) {
      next.cells[k] = (*own)[k];
    } else {
      next.cells[k] = runner.walk.ambient.cells[k];
    }
  }
  next.variant = instance.theme_variant;
  next.changed = instance.theme_variant != given_variant || instance.has_ambient_binding ||
                 runner.walk.ambient.changed;
  instance.has_ambient_binding = false;
  return std::exchange(runner.walk.ambient, std::move(next));
}

}  // namespace runner
