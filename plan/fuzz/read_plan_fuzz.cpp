// Fuzz target for read_plan: any bytes must give a plan or an error, never a
// crash. Both storage modes read the same bytes and must agree; an accepted
// image must write back to the same bytes.
//
// The entry point is libFuzzer's. Where the compiler has no libFuzzer (g++),
// fuzz_driver.cpp supplies a main that mutates the sample plan's image.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "plan/plan.h"
#include "plan/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  auto owned = plan::read_plan(*bytes, "sample");
  auto borrowed = plan::read_plan(plan::PlanBacking::shared(bytes), "sample");
  if (owned.has_value() != borrowed.has_value()) std::abort();
  if (owned) {
    if (plan::write_plan(*owned) != *bytes) std::abort();
    if (plan::write_plan(*borrowed) != *bytes) std::abort();
  } else if (!(owned.error() == borrowed.error())) {
    std::abort();
  }
  return 0;
}
