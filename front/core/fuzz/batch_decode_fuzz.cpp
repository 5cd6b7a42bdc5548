// Fuzz target for the batch decoders: any bytes must decode to a batch or to
// the "unreadable batch" refusal, never a crash or a read past the end (run
// it in the sanitizer build). The bytes are given to the decoder in a buffer
// of exactly their size, so a read past the end is caught.
//
// The entry point is libFuzzer's. Where the compiler has no libFuzzer (g++),
// fuzz_driver.cpp supplies a main that mutates sample frames and envelopes.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "front/core/batch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto copy = std::make_unique<std::uint8_t[]>(size ? size : 1);
  for (std::size_t i = 0; i < size; ++i) copy[i] = data[i];
  auto batch = front::core::Batch::decode({copy.get(), size});
  // A refusal keeps nothing of the reply.
  if (batch.error == front::core::kUnreadableBatch && (!batch.ops.empty() || batch.timers)) std::abort();
  return 0;
}
