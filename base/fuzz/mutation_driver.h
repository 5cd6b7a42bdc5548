// A small stand-in for libFuzzer's driver, shared by the fuzz targets: for the
// given number of seconds it takes one of the sample inputs, mutates it (byte
// flips, inserted and removed runs, cut tails, boundary words) and feeds the
// result to the target's LLVMFuzzerTestOneInput. Header-only, so a fuzz
// target needs nothing beyond its own libraries.
//
//   <target> [seconds] [seed]

#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace base::fuzz {

// Runs the mutation loop over `samples` (at least one); returns main's exit code.
// With a single sample no draw is spent choosing it, so a seed replays the
// same inputs whatever the number of samples was when it was recorded.
inline int run_mutation_driver(int argc, char** argv, const std::vector<std::vector<std::uint8_t>>& samples) {
  if (samples.empty()) {
    std::fprintf(stderr, "no sample inputs to mutate\n");
    return 1;
  }
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
  std::mt19937 rng(seed);
  auto pick = [&](std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::size_t runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    std::vector<std::uint8_t> image = samples.size() == 1 ? samples.front() : samples[pick(samples.size())];
    const int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits; ++e) {
      switch (pick(5)) {
        case 0:
          if (!image.empty()) image[pick(image.size())] ^= static_cast<std::uint8_t>(1 << pick(8));
          break;
        case 1:
          if (!image.empty()) image[pick(image.size())] = static_cast<std::uint8_t>(pick(256));
          break;
        case 2:
          image.resize(pick(image.size() + 1));
          break;
        case 3: {
          const std::size_t at = pick(image.size() + 1);
          image.insert(image.begin() + static_cast<std::ptrdiff_t>(at), pick(9),
                       static_cast<std::uint8_t>(pick(256)));
          break;
        }
        case 4:
          if (image.size() >= 4) {
            // A boundary value in a word: counts, lengths, offsets and indices.
            const std::uint32_t values[] = {0,          1,         0x7fffffff, 0x80000000,
                                            0xffffffff, 0x4000000, 0x4000001};
            const std::uint32_t v = values[pick(std::size(values))];
            std::memcpy(image.data() + pick(image.size() - 3), &v, 4);
          }
          break;
      }
    }
    LLVMFuzzerTestOneInput(image.data(), image.size());
    ++runs;
  }
  std::printf("%zu runs\n", runs);
  return 0;
}

}  // namespace base::fuzz
