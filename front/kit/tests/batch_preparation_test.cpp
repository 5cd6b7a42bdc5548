#include "front/kit/batch_preparation.h"

#include <gtest/gtest.h>

#include "base/fault.h"
#include "front/core/owner.h"
#include "front/testing/fake_host.h"
#include "platform/dispatch/main_queue.h"

namespace front::kit {
namespace {

using core::Batch;
using core::BatchOp;
using core::OpKind;
using front::testing::FakeHost;

std::string text(const std::optional<core::Bytes>& b) { return b ? std::string(b->begin(), b->end()) : "<none>"; }

class Preparation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::dispatch::adopt_main_thread());
    host = &FakeHost::install();
  }
  // Runs the preparation on the owner thread, as the bridge does.
  void prepare(core::Runtime& rt, Batch& b) {
    core::Owner::shared().perform_void([&] { batch_preparation::prepare(rt, b); });
  }
  // The same through the hooks a session installs.
  void prepare_with(core::Runtime& rt, Batch& b) {
    core::Owner::shared().perform_void([&] { rt.hooks().prepareBatch(rt, b); });
  }
  FakeHost* host = nullptr;
};

BatchOp create_control(std::uint32_t id, std::string type) {
  BatchOp op(OpKind::create, id);
  op.kind = "control";
  op.props["type"] = std::move(type);
  return op;
}

TEST_F(Preparation, RouteStackOfTheLastRouter) {
  core::Runtime rt({});
  Batch b;
  BatchOp first(OpKind::router, 1), last(OpKind::router, 1);
  first.more().payload.set("top", core::BatchValue(1));
  last.more().payload.set("top", core::BatchValue(7));
  b.ops = {first, last};
  host->script("[\"inbox\"]");
  prepare(rt, b);
  ASSERT_TRUE(b.beneath);
  EXPECT_EQ(b.beneath->first, 7u);
  EXPECT_EQ(b.beneath->second, "[\"inbox\"]");
}

TEST_F(Preparation, ControlReadsCarryOnlyWhatChanged) {
  core::Runtime rt({});
  Batch b;
  b.ops = {create_control(3, "button"), create_control(4, "checkbox")};
  host->script(R"({"title":"OK"})");
  prepare(rt, b);
  ASSERT_TRUE(b.controlReads);
  ASSERT_EQ(b.controlReads->size(), 1u);
  EXPECT_EQ(text(b.controlReads->at(3).face), R"({"title":"OK"})");
  // The same face again is no change; a new one is.
  Batch again;
  again.controls = true;
  host->script(R"({"title":"OK"})");
  prepare(rt, again);
  EXPECT_TRUE(again.controlReads->empty());
  Batch changed;
  changed.controls = true;
  host->script(R"({"title":"Done"})");
  prepare(rt, changed);
  EXPECT_EQ(text(changed.controlReads->at(3).face), R"({"title":"Done"})");
  // A batch that touches nothing reads nothing and says so.
  Batch quiet;
  auto count = host->call_count();
  prepare(rt, quiet);
  EXPECT_TRUE(quiet.controlReads && quiet.controlReads->empty());
  EXPECT_FALSE(quiet.changesViews());
  EXPECT_EQ(host->call_count(), count);
  // Destroying the control forgets it.
  Batch gone;
  gone.ops = {BatchOp(OpKind::destroy, 3)};
  prepare(rt, gone);
  EXPECT_FALSE(rt.controlTypes.contains(3));
}

TEST_F(Preparation, SplitReads) {
  core::Runtime rt({});
  host->script("[1]");
  core::Owner::shared().perform_void([&] { rt.ask_split(9, 10, 20, 1); });
  Batch same;
  host->script("[1]");
  prepare(rt, same);
  ASSERT_TRUE(same.split);
  EXPECT_FALSE(same.splitChanged);
  Batch moved;
  host->script("[2]");
  prepare(rt, moved);
  EXPECT_TRUE(moved.splitChanged);
  EXPECT_EQ(text(moved.split->json), "[2]");
  rt.move_split_retained(9, 10, 30);
  core::Owner::shared().perform_void([] {});
  EXPECT_EQ(rt.splitAsked->retained, 30u);
  Batch unchanged;
  unchanged.unchanged = true;
  prepare(rt, unchanged);
  EXPECT_FALSE(unchanged.split);
}

TEST_F(Preparation, HooksDecodeAndPrepare) {
  core::Runtime rt(batch_preparation::hooks(nullptr));
  host->script(R"({"ops":[{"op":"create","id":5,"kind":"control","props":{"type":"select"}}]})");
  host->script(R"({"options":["a"],"chosen":0})");
  Batch b = rt.frame(1, std::nullopt, false);
  ASSERT_TRUE(b.controlReads);
  EXPECT_EQ(text(b.controlReads->at(5).select), R"({"options":["a"],"chosen":0})");
}

TEST_F(Preparation, PresentationRewritesRunFirstAndKeepTheList) {
  std::vector<std::uint32_t> placed;
  presentation_preparation::Hooks hooks;
  hooks.positionArea = [&](BatchOp& op) {
    placed.push_back(op.targetID());
    // What placement writes is seen by the reads that follow it.
    op.props["type"] = "select";
  };
  hooks.svgScene = [](core::BatchValue& scene) { scene = core::BatchValue("rewritten"); };
  core::Runtime rt(batch_preparation::hooks(nullptr, hooks));

  Batch b;
  BatchOp placedControl = create_control(1, "checkbox");
  placedControl.style = core::SharedMap(core::ValueMap{{"position_area", core::BatchValue("top")}});
  BatchOp plainStyle(OpKind::style, 2);
  plainStyle.style = core::SharedMap(core::ValueMap{{"opacity", core::BatchValue(0.5)}});
  BatchOp placedStyle(OpKind::style, 3);
  placedStyle.style = placedControl.style;
  BatchOp propsWithArea(OpKind::props, 4);  // not a create or style operation
  propsWithArea.style = placedControl.style;
  BatchOp svg(OpKind::svg, 5), svgWithout(OpKind::svg, 6);
  svg.more().payload.set("scene", core::BatchValue("original"));
  svgWithout.more().payload.set("other", core::BatchValue("kept"));
  b.ops = {placedControl, plainStyle, placedStyle, propsWithArea, svg, svgWithout};
  host->script(R"({"options":[]})");
  prepare_with(rt, b);

  EXPECT_EQ(placed, (std::vector<std::uint32_t>{1, 3}));
  ASSERT_EQ(b.ops.size(), 6u);
  EXPECT_EQ(*b.ops[4].more().payload.find("scene")->string(), "rewritten");
  EXPECT_EQ(*b.ops[5].more().payload.find("other")->string(), "kept");
  EXPECT_FALSE(b.ops[5].more().payload.contains("scene"));
  ASSERT_TRUE(b.controlReads);
  EXPECT_EQ(text(b.controlReads->at(1).select), R"({"options":[]})");
}

TEST_F(Preparation, PresentationHookThatDropsOperationsIsAFault) {
  std::vector<BatchOp>* list = nullptr;
  presentation_preparation::Hooks hooks;
  hooks.positionArea = [&](BatchOp&) { list->pop_back(); };
  Batch b;
  BatchOp style(OpKind::style, 1);
  style.style = core::SharedMap(core::ValueMap{{"position_area", core::BatchValue("top")}});
  b.ops = {style, BatchOp(OpKind::destroy, 2)};
  list = &b.ops;
  EXPECT_THROW(presentation_preparation::prepare_for_presentation(b.ops, hooks), base::InternalFault);
}

}  // namespace
}  // namespace front::kit
