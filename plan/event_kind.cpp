#include "plan/event_kind.h"

#include "base/fault.h"

namespace plan {

std::string_view event_name(EventKind kind) {
  const auto i = static_cast<std::uint8_t>(kind);
  base::check(i < kEventKindCount, "event kind out of range");
  return kEventNames[i];
}

}  // namespace plan
