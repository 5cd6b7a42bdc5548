#pragma once
// A settled answer kept undecoded: a compiled value that stays in the plan's
// encoded bytes until somebody reads it, or a lazy list. The decoded value is
// kept with it, so later reads do not decode again.

#include <cstdint>
#include <memory>
#include <variant>

#include "plan/value.h"
#include "runner/vm/lazy_list.h"

namespace runner {

struct VmPlan;

struct CompiledValueSpan {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

struct HeldValue {
  // Nothing when `value` was given decoded.
  std::variant<std::monostate, LazyList, CompiledValueSpan> kept;
  plan::Value value = plan::Value::absent();
  bool forced = false;  // a compiled value was decoded for a reader

  const LazyList* lazy() const { return std::get_if<LazyList>(&kept); }
};

using HeldRef = std::shared_ptr<HeldValue>;

// Fills the held value's `value` when it is still absent. A compiled value must
// decode from its whole span (it did when it settled); a lazy list is
// collected into a list value.
void decode_held_value(HeldValue& held, const VmPlan& plan);

}  // namespace runner
