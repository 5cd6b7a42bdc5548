#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "data/image/codec.h"
#include "data/image/compress.h"

namespace {

// A 12-megapixel JPEG (4000 × 3000) of smooth gradients, scaled to 2048 px.
const std::string& twelve_megapixels() {
  static const std::string jpeg = [] {
    data::image::Bitmap b{4000, 3000, std::vector<std::uint8_t>(4000ull * 3000 * 4)};
    for (std::uint32_t y = 0; y < b.height; ++y)
      for (std::uint32_t x = 0; x < b.width; ++x) {
        std::uint8_t* p = &b.rgba[(static_cast<std::size_t>(y) * b.width + x) * 4];
        p[0] = static_cast<std::uint8_t>(x * 255 / b.width);
        p[1] = static_cast<std::uint8_t>(y * 255 / b.height);
        p[2] = static_cast<std::uint8_t>((x + y) & 255);
        p[3] = 255;
      }
    return *data::image::encode_jpeg(b, 0.9, 1ull << 30);
  }();
  return jpeg;
}

void BM_Compress12MpTo2048(benchmark::State& state) {
  const std::string& source = twelve_megapixels();
  data::image::ImageJobRequest request;
  request.options_json = std::make_shared<const std::string>(R"({"quality":0.85})");
  request.max_dimension = 2048;
  for (auto _ : state) {
    auto out = data::image::run_compress(request, source, data::image::ImageTrial{});
    if (!out) state.SkipWithError(out.error().c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Compress12MpTo2048)->Unit(benchmark::kMillisecond)->UseRealTime();

extern "C" char** environ;

// The same work by the reference tool, as a process per image (its start-up
// included, as a user of the tool would pay it).
void BM_Vipsthumbnail12MpTo2048(benchmark::State& state) {
  std::string dir_pattern = (std::filesystem::temp_directory_path() / "vips-bench-XXXXXX").string();
  if (!::mkdtemp(dir_pattern.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::string in = dir_pattern + "/in.jpg", out = dir_pattern + "/out.jpg[Q=85]";
  std::ofstream(in, std::ios::binary) << twelve_megapixels();
  std::string tool = "vipsthumbnail", size_flag = "--size", size = "2048", out_flag = "-o";
  char* argv[] = {tool.data(), in.data(), size_flag.data(), size.data(), out_flag.data(), out.data(), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (::posix_spawnp(&pid, "vipsthumbnail", nullptr, nullptr, argv, environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("vipsthumbnail did not run (libvips-tools)");
      break;
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_pattern, ec);
}
BENCHMARK(BM_Vipsthumbnail12MpTo2048)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
