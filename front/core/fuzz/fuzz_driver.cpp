// A small stand-in for libFuzzer's driver: mutates sample replies (binary
// frames with every compact record kind, and JSON envelopes) with byte flips,
// inserted and removed runs, cut tails and boundary words, for the given
// number of seconds, and feeds each result to the fuzz target.
//
//   batch_decode_fuzz [seconds] [seed]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "front/core/batch_op.h"
#include "front/testing/batch_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::vector<std::uint8_t>> seeds() {
  using namespace front::core;
  Batch b;
  b.timers = true;
  b.clock = 12.5;
  b.error = "x";
  b.rides = {1, 2};
  b.timerWaits = {3};
  b.nativeTimers = std::vector<NativeTimerWake>{{1, 2, 3, 4, 5, true}};
  b.alerts = {"a"};
  b.windowState = StringMap{{"k", "v"}};
  b.routeInspectors = std::vector<RouteInspector>{{1, 2, 3, std::nullopt, 4.0}};
  for (const auto& info : op_kinds()) {
    BatchOp op(info.kind, 3);
    op.ids = {1, 2};
    op.props = {{"text", "hi"}};
    op.style = SharedMap(ValueMap{{"font_size", BatchValue(12.0)}, {"text_color", BatchValue(ValueList{1.0, 2.0, 3.0, 4.0})}});
    op.property = "opacity";
    op.contentRect = Rect{1, 2, 3, 4};
    op.contentPadding = std::vector<std::optional<double>>{1, std::nullopt, 2, std::nullopt};
    op.edited = true;
    op.title = "t";
    op.rank = 4;
    op.layoutBoxes = std::vector<LayoutBoxRecord>{{1, {0, 0, 1, 1}, 2, 3}};
    op.withdrawnIDs = std::vector<std::uint32_t>{1};
    op.layoutParent = 1;
    op.layoutFrame = Rect{0, 0, 1, 1};
    op.layoutChildren = std::vector<LayoutChildRecord>{{1, {0, 0, 1, 1}}};
    op.layoutKeep = std::vector<std::uint32_t>{1};
    op.sectionTables = std::vector<BatchValue>{BatchValue(1.0)};
    op.payload.set("op", BatchValue(std::string(info.wire)));
    op.payload.set("v", BatchValue(ValueList{1.0, BatchValue("s")}));
    b.ops.push_back(op);
  }
  std::vector<std::vector<std::uint8_t>> out;
  out.push_back(front::testing::frame(b));
  out.push_back(front::testing::frame(b, {true}));
  std::string json = front::testing::envelope_json(b);
  out.emplace_back(json.begin(), json.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
  const auto samples = seeds();
  std::mt19937 rng(seed);
  auto pick = [&](std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::size_t runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    std::vector<std::uint8_t> image = samples[pick(samples.size())];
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
          image.insert(image.begin() + static_cast<std::ptrdiff_t>(at), pick(9), static_cast<std::uint8_t>(pick(256)));
          break;
        }
        case 4:
          if (image.size() >= 4) {
            // A boundary value in a word: counts, lengths and offsets.
            const std::uint32_t values[] = {0, 1, 0x7fffffff, 0x80000000, 0xffffffff, 0x4000000, 0x4000001};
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
