// A small stand-in for libFuzzer's driver: mutates WOFF2 fonts (byte flips,
// inserted and removed runs, cut tails, spliced boundary words) for the given
// number of seconds and feeds each result to the fuzz target. The seeds are
// the fonts named on the command line, or the test fonts of the build.
//
//   woff2_decode_fuzz [seconds] [seed] [font.woff2 ...]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
  std::vector<std::filesystem::path> paths;
  for (int i = 3; i < argc; ++i) paths.emplace_back(argv[i]);
  if (paths.empty()) {
    const std::filesystem::path dir = std::filesystem::path(ORV_BUILD_DIR) / "fonts";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
      if (e.path().extension() == ".woff2") paths.push_back(e.path());
  }
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "no seed fonts: build the tests first or name .woff2 files\n");
    return 1;
  }
  std::mt19937 rng(seed);
  auto pick = [&](std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::size_t runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    std::vector<std::uint8_t> font = seeds[pick(seeds.size())];
    const int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits; ++e) {
      // Most edits land in the header and directory, where the checks are.
      const std::size_t span = pick(2) ? std::min<std::size_t>(font.size(), 512) : font.size();
      switch (pick(5)) {
        case 0:
          if (span) font[pick(span)] ^= static_cast<std::uint8_t>(1 << pick(8));
          break;
        case 1:
          if (span) font[pick(span)] = static_cast<std::uint8_t>(pick(256));
          break;
        case 2:
          font.resize(pick(font.size() + 1));
          break;
        case 3: {
          const std::size_t at = pick(span + 1);
          font.insert(font.begin() + static_cast<std::ptrdiff_t>(at), pick(9), static_cast<std::uint8_t>(pick(256)));
          break;
        }
        case 4:
          if (span >= 4) {
            const std::uint32_t values[] = {0, 1, 0x7fffffff, 0x80000000, 0xffffffff, 0x01e00000, 0x01e00001};
            const std::uint32_t v = values[pick(std::size(values))];
            std::memcpy(font.data() + pick(span - 3), &v, 4);
          }
          break;
      }
    }
    LLVMFuzzerTestOneInput(font.data(), font.size());
    ++runs;
  }
  std::printf("%zu runs\n", runs);
  return 0;
}
