#include "plan/embedded.h"

// Defined by the linker when some object of the program has a `__loram_plan`
// section; weak, so a program without one still links and sees null.
extern "C" {
extern const std::uint8_t __start___loram_plan[] __attribute__((weak));
extern const std::uint8_t __stop___loram_plan[] __attribute__((weak));
}

namespace plan {

std::optional<PlanBacking> embedded_plan_section() {
  const std::uint8_t* start = __start___loram_plan;
  const std::uint8_t* stop = __stop___loram_plan;
  if (start == nullptr || stop == nullptr || stop <= start) return std::nullopt;
  return PlanBacking(Bytes(start, static_cast<std::size_t>(stop - start)), nullptr);
}

}  // namespace plan
