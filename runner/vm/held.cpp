#include "runner/vm/held.h"

#include "base/fault.h"
#include "runner/vm/program.h"

namespace runner {

void decode_held_value(HeldValue& held, const VmPlan& plan) {
  if (!held.value.is_absent()) return;
  if (const LazyList* list = held.lazy()) {
    held.value = plan::list_value(list->collect());
    return;
  }
  const auto* span = std::get_if<CompiledValueSpan>(&held.kept);
  base::check(span != nullptr, "only a compiled or lazy-list value is deferred");
  base::check(std::uint64_t{span->offset} + span->length <= plan.values.size(),
              "held value span inside the value bytes");
  base::check(static_cast<bool>(plan.decode_value), "the plan's value decoder");
  std::optional<plan::Value> v = plan.decode_value(plan.values.subspan(span->offset, span->length));
  base::check(v.has_value(), "a held value that decoded before decodes again");
  held.value = std::move(*v);
  held.forced = true;
}

}  // namespace runner
