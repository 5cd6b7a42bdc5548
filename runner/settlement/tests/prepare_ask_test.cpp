#include "runner/settlement/prepare_ask.h"

#include <gtest/gtest.h>

#include "plan/plan.h"
#include "plan/testing/builder.h"
#include "runner/conform/conform_cache.h"
#include "runner/resources/resource_table.h"
#include "runner/settlement/settle.h"

namespace runner {
namespace {

using plan::Value;

plan::Plan one_number_resource() {
  plan::testing::PlanBuilder b;
  plan::ResourceRow r{};
  r.name = b.str("upload");
  r.source = b.str("send");
  r.ty = b.number_type();
  b.add(r);
  return b.build();
}

TEST(PrepareAsk, UploadCellsDecideWithoutTheSource) {
  auto plan = one_number_resource();
  ConformCache cache;
  ResourceTable rows(std::vector<ResourceRow>(1));
  auto decide = [&](KeyCell cell) { return key_cell_outcome(plan, cache, rows, 0, cell); };

  EXPECT_FALSE(decide(KeyCell{}));
  EXPECT_FALSE(decide(KeyCell{KeyCell::Kind::Pending, {}, {}}));
  auto cut = decide(KeyCell{KeyCell::Kind::InterruptedUpload, {}, {}});
  EXPECT_EQ(std::get<AskFailure>(*cut),
            (AskFailure{"interrupted", 5, "the upload was cut off before its reply; it is not sent again at these "
                                          "arguments"}));
  auto fits = decide(KeyCell{KeyCell::Kind::AnsweredUpload, Value::number(2), {}});
  EXPECT_EQ(std::get<Value>(*fits).as_number(), 2);
  auto misfit = decide(KeyCell{KeyCell::Kind::AnsweredUpload, Value::boolean(true), {}});
  EXPECT_EQ(std::get<AskFailure>(*misfit).kind, 3);
  EXPECT_EQ(std::get<AskFailure>(*misfit).resource, "interrupted");
  auto sent = decide(KeyCell{KeyCell::Kind::SentUpload, {}, {}});
  EXPECT_EQ(std::get<AskFailure>(*sent),
            (AskFailure{"already-sent", 5,
                        "already sent: the upload went out at these arguments, and of a resource's uploads only the "
                        "newest 32 keep their answers; give new arguments to send it again"}));
  auto other = decide(KeyCell{KeyCell::Kind::Other, {}, AskOutcome{PendingAsk{4}}});
  EXPECT_EQ(std::get<PendingAsk>(*other), PendingAsk{4});
}

TEST(PrepareAsk, StampsAdvanceOnlyWhileInspectionIsOnAndTheFirstIsKept) {
  ResourceRow row;
  row.request_generation = 5;
  ResourceTable rows({row});
  std::uint64_t generation = 10;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> previous;
  stamp_request_generation(rows, 0, false, generation, previous);
  EXPECT_EQ(rows.row(0).request_generation, 5u);
  EXPECT_TRUE(previous.empty());
  stamp_request_generation(rows, 0, true, generation, previous);
  stamp_request_generation(rows, 0, true, generation, previous);
  EXPECT_EQ(rows.row(0).request_generation, 12u);
  EXPECT_EQ(previous, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{0, 5}}));
}

TEST(PrepareAsk, OnlyAReaskWithOtherArgumentsIsReported) {
  std::map<std::uint32_t, std::vector<Value>> last = {{1, {Value::number(1)}}};
  std::vector<Value> same = {Value::number(1)};
  std::vector<Value> other = {Value::number(2)};
  EXPECT_FALSE(reask_reported(last, 1, same, 0, {}));
  EXPECT_TRUE(reask_reported(last, 1, other, 0, {}));
  EXPECT_TRUE(reask_reported(last, 2, same, 0, {}));  // never asked before
  EXPECT_FALSE(reask_reported(last, 1, other, 2, {}));
  EXPECT_FALSE(reask_reported(last, 1, other, 0, {1}));
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

TEST(PrepareAsk, AMemberIsResetForANewRequest) {
  ResourceTable rows(std::vector<ResourceRow>(2));
  rows.row_for_change(1).second_placeholder_mark = true;
  rows.row_for_change(1).answer = ResourceAnswer{};
  auto work = SettlementWork::full(2, 2);
  work.asked_for_placeholder[1] = 1;
  std::vector<std::uint32_t> waiting{1, 0, 1};
  auto mark = rows.open_checkpoint();
  EXPECT_TRUE(reset_for_ask(rows, work, 1, 1, true, waiting));
  EXPECT_EQ(waiting, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(work.dirty[1], 1);
  EXPECT_EQ(work.asked_for_placeholder[1], 0);
  EXPECT_EQ(work.answered[1], 1);
  EXPECT_EQ(work.pending[1], 1);
  EXPECT_FALSE(rows.row(1).second_placeholder_mark);
  // The row was checkpointed first: a refused commit puts the mark back.
  rows.roll_back_resources(mark);
  EXPECT_TRUE(rows.row(1).second_placeholder_mark);
  EXPECT_TRUE(reset_for_ask(rows, work, 0, 0, false, waiting));
  EXPECT_FALSE(reset_for_ask(rows, work, 0, 0, false, waiting));
  EXPECT_TRUE(waiting.empty());
  EXPECT_EQ(work.dirty[0], 0);
  EXPECT_EQ(work.answered[0], 0);
}

}  // namespace
}  // namespace runner
