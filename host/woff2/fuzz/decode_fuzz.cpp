// Fuzz target for the WOFF2 decoder: any bytes must give a font or a failure
// sentence, never a crash, and the host call must deliver exactly once.
//
// The entry point is libFuzzer's. Where the compiler has no libFuzzer (g++),
// fuzz_driver.cpp supplies a main that mutates real fonts.

#include <cstdint>
#include <cstdlib>

#include "host/woff2/woff2.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int calls = 0;
  auto deliver = [](void* ctx, const std::uint8_t*, std::uint64_t) { ++*static_cast<int*>(ctx); };
  const auto ok = loram_woff2_decode(size ? data : reinterpret_cast<const std::uint8_t*>(""), size, &calls, deliver);
  if (calls != 1) std::abort();
  const auto again = woff2::decode({data, size});
  if (static_cast<bool>(ok) != again.has_value()) std::abort();
  if (again && (again->size() % 4 != 0 || again->size() > woff2::kMaxDecodedBytes)) std::abort();
  return 0;
}
