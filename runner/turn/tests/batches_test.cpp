#include "runner/turn/batches.h"

#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace runner {
namespace {

struct RecordingSink : BatchSink {
  std::map<std::string, std::string> refuse;  // operation kind -> refusal
  std::vector<SendBatch> queued;
  int person_required_calls = 0;
  std::optional<std::string> check_child_operation(std::string_view kind) override {
    auto it = refuse.find(std::string(kind));
    if (it == refuse.end()) return std::nullopt;
    return it->second;
  }
  void queue_batch(SendBatch b) override { queued.push_back(std::move(b)); }
  void person_required() override { ++person_required_calls; }
};

struct BatchesTest : ::testing::Test {
  RecordingSink sink;
  std::unique_ptr<Runtime> rt = std::move(*create_runtime(RunnerSetup{}, nullptr));
  void TearDown() override { drop_runtime(std::move(rt)); }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rt->runner->logs.timed.size(); ++i) out.push_back(rt->runner->logs.timed.line(i));
    return out;
  }
};

SendBatch batch_of(std::initializer_list<std::string_view> kinds) {
  SendBatch b;
  b.name = "proc";
  for (auto k : kinds) b.operations.push_back({std::string(k), "", 0, ""});
  return b;
}

TEST_F(BatchesTest, RefusedChildOperationsAreDroppedAndTheRestGoes) {
  sink.refuse = {{"child.kill", "person-required: confirm"}, {"child.write", "person-required: too"}};
  drop_refused_batch_ops(*rt, sink, batch_of({"child.kill"}));
  EXPECT_TRUE(sink.queued.empty());
  drop_refused_batch_ops(*rt, sink, batch_of({"child.write", "net.open", "child.kill", "child.end"}));
  ASSERT_EQ(sink.queued.size(), 1u);
  ASSERT_EQ(sink.queued[0].operations.size(), 2u);
  EXPECT_EQ(sink.queued[0].operations[0].kind, "net.open");
  EXPECT_EQ(sink.queued[0].operations[1].kind, "child.end");
  EXPECT_EQ(sink.person_required_calls, 2);  // once per batch
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "t=0 send proc: person-required: confirm; dropped, the batch's other operations go",
                         "t=0 send proc: person-required: too; dropped, the batch's other operations go",
                         "t=0 send proc: person-required: confirm; dropped, the batch's other operations go"}));
  sink.refuse = {{"child.end", "not under this provenance"}};
  drop_refused_batch_ops(*rt, sink, batch_of({"child.end"}));
  EXPECT_EQ(sink.person_required_calls, 2);
}

TEST_F(BatchesTest, MapperSendsGoOnlyOnTheirOwnOpenSocket) {
  MapperRequest req{false, 1, true, 7, 42, "chat"};
  std::vector<MapperSend> pending{{7, "a"}, {8, "b"}};
  EXPECT_EQ(flush_mapper_sends(*rt, sink, pending, req), std::string(kForeignSocketText));
  pending = {{7, "a"}, {7, "b"}};
  req.socket_open = false;
  EXPECT_EQ(flush_mapper_sends(*rt, sink, pending, req), std::string(kSocketNotOpenText));
  req.socket_open = true;
  req.kind_code = 254;
  EXPECT_EQ(flush_mapper_sends(*rt, sink, pending, req), std::string(kSocketNotOpenText));
  EXPECT_EQ(pending.size(), 2u);
  req.kind_code = 1;
  EXPECT_EQ(flush_mapper_sends(*rt, sink, pending, req), std::nullopt);
  EXPECT_TRUE(pending.empty());
  ASSERT_EQ(sink.queued.size(), 1u);
  EXPECT_EQ(sink.queued[0].name, "chat");
  EXPECT_EQ(sink.queued[0].operations[1].bytes, "b");
  EXPECT_EQ(sink.queued[0].operations[1].handle, 42u);
}

TEST_F(BatchesTest, ShareSinkDeliversWhatWasQueuedInOrder) {
  ShareAcks acks;
  acks.acknowledge(1, "x");
  acks.acknowledge(2, "y");
  std::vector<std::string> got;
  install_share_sink(acks, [&](std::uint64_t id, const std::string& b) { got.push_back(fmt::format("{}{}", id, b)); });
  acks.acknowledge(3, "z");
  EXPECT_EQ(got, (std::vector<std::string>{"1x", "2y", "3z"}));
  EXPECT_TRUE(acks.queued.empty());
}

struct OneTimer : TurnWork {
  TurnResult run_timer(Runtime& rt, const OwnedTimer&) override {
    rt.runner->turn.clock = 12.5;
    seen_mark = rt.clock.turn_mark;
    return std::optional<TurnOutput>{};
  }
  TurnResult deliver_clock_waiter(Runtime&, std::string_view) override { return std::optional<TurnOutput>{}; }
  std::optional<double> seen_mark;
};

TEST_F(BatchesTest, TimerAtWritesItsLineOnlyWhileMeasuring) {
  auto work = std::make_shared<OneTimer>();
  rt->work = work;
  run_timer_at(*rt, OwnedTimer{}, {3, 1, 10, 20}, 10);
  EXPECT_EQ(rt->runner->logs.timed.size(), 0u);
  EXPECT_FALSE(work->seen_mark);  // no host clock source
  rt->runner->inspection.measured_nodes = 1;
  struct Src : HostClockSource {
    double now() override { return 0; }
  };
  rt->clock.source = std::make_shared<Src>();
  run_timer_at(*rt, OwnedTimer{}, {3, 1, 10, 20}, 10);
  EXPECT_EQ(work->seen_mark, 10);
  EXPECT_FALSE(rt->clock.turn_mark);
  EXPECT_EQ(rt->runner->logs.timed.line(0), "t=12.5 timer row=3 kind=1 nominal_ms=10 cutoff_ms=20 commit_ms=12.5");
  EXPECT_EQ(rt->runner->logs.recent.lines().size(), 0u);
}

}  // namespace
}  // namespace runner
