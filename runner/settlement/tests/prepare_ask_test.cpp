#include "runner/settlement/prepare_ask.h"

#include <gtest/gtest.h>

#include "plan/plan.h"
#include "plan/testing/builder.h"
#include "runner/conform/conform_cache.h"
#include "runner/resources/resource_table.h"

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
