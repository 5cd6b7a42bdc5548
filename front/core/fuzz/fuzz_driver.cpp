// The batch decoders' fuzz driver: mutates sample replies (binary frames with
// every compact record kind, and JSON envelopes).
//
//   batch_decode_fuzz [seconds] [seed]

#include "base/fuzz/mutation_driver.h"
#include "front/core/batch_op.h"
#include "front/testing/batch_encoder.h"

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
    op.more().contentRect = Rect{1, 2, 3, 4};
    op.more().contentPadding = std::vector<std::optional<double>>{1, std::nullopt, 2, std::nullopt};
    op.more().edited = true;
    op.more().title = "t";
    op.more().rank = 4;
    op.more().layoutBoxes = std::vector<LayoutBoxRecord>{{1, {0, 0, 1, 1}, 2, 3}};
    op.more().withdrawnIDs = std::vector<std::uint32_t>{1};
    op.more().layoutParent = 1;
    op.more().layoutFrame = Rect{0, 0, 1, 1};
    op.more().layoutChildren = std::vector<LayoutChildRecord>{{1, {0, 0, 1, 1}}};
    op.more().layoutKeep = std::vector<std::uint32_t>{1};
    op.more().sectionTables = std::vector<BatchValue>{BatchValue(1.0)};
    op.more().payload.set("op", BatchValue(std::string(info.wire)));
    op.more().payload.set("v", BatchValue(ValueList{1.0, BatchValue("s")}));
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
  return base::fuzz::run_mutation_driver(argc, argv, seeds());
}
