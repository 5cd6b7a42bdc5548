#include "runner/settlement/keyed_lists.h"

#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace runner {
namespace {

using plan::Value;
using Rows = std::vector<std::optional<std::uint32_t>>;

TEST(KeyedLists, KeyTextsKeepKindsApart) {
  EXPECT_EQ(key_text(Value::number(1)), "n:1");
  EXPECT_EQ(key_text(Value::inline_text("1")), "s:1");
  EXPECT_EQ(key_text(Value::boolean(true)), "b:true");
  EXPECT_EQ(key_text(Value::inline_text("true")), "s:true");
  EXPECT_EQ(key_text(Value::number(0.5)), "n:0.5");
  EXPECT_EQ(key_text(Value::number(1e21)), "n:1e+21");
  EXPECT_FALSE(key_text(Value::none()));
  EXPECT_FALSE(key_text(plan::list_value({})));
  EXPECT_FALSE(key_text(plan::record_value({Value::number(1)})));
}

std::vector<KeyedMember> members() {
  return {{7, "s:c", false, false}, {5, "s:a", false, false}, {6, "s:b", false, false}};
}

TEST(KeyedLists, ReorderingKeepsEveryRow) {
  auto m = match_keyed_members("items", members(), {"s:c", "s:a", "s:b"});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->rows, (Rows{7, 5, 6}));
  EXPECT_TRUE(m->dropped.empty());
  EXPECT_TRUE(m->taken_free.empty());
}

TEST(KeyedLists, RemovingOneDropsOnlyItsRowAndNewKeysTakeFreeRowsFirst) {
  auto all = members();
  all.push_back({9, "s:old", true, false});  // free
  all.push_back({8, "s:busy", true, true});  // dropped but in flight: not free
  auto m = match_keyed_members("items", all, {"s:a", "s:c", "s:new", "s:newer"});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->rows, (Rows{5, 7, 9, std::nullopt}));
  EXPECT_EQ(m->taken_free, (std::vector<std::uint32_t>{9}));
  EXPECT_EQ(m->dropped, (std::vector<std::uint32_t>{6}));
}

TEST(KeyedLists, TwoElementsWithOneKeyAreRefused) {
  auto m = match_keyed_members("items", members(), {"s:a", "n:1", "s:a"});
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().kind(), RunnerError::Kind::DuplicateKey);
  EXPECT_EQ(runner_error_text(m.error()), R"(DuplicateKey { resource: "items", key: "s:a" })");
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

using plan::Value;

// The family's rows live here: row -> (key, dropped); new rows are numbered
// from 20.
struct FamilyRows : KeyedServices {
  std::expected<Value, EvaluationFault> subject_value = plan::list_value({});
  std::map<std::uint32_t, std::pair<std::string, bool>> rows;
  std::vector<std::string> log;
  std::optional<RouteParameterRefusal> refusal;
  std::uint32_t next = 20;

  std::expected<Value, EvaluationFault> subject(std::uint32_t) override { return subject_value; }
  std::expected<Value, EvaluationFault> key(std::uint32_t, const Value& element) override {
    if (element.is_record()) return element.elements()[0];
    return element;
  }
  std::vector<KeyedMember> members(std::uint32_t) override {
    std::vector<KeyedMember> out;
    for (const auto& [row, m] : rows) out.push_back({row, m.first, m.second, false});
    return out;
  }
  void assign_row(std::uint32_t row, const std::string& key, const Value&) override {
    rows[row] = {key, false};
  }
  std::uint32_t new_row(std::uint32_t, const std::string& key, const Value&) override {
    log.push_back(fmt::format("new {} {}", next, key));
    rows[next] = {key, false};
    return next++;
  }
  void drop_row(std::uint32_t row) override {
    log.push_back(fmt::format("drop {}", row));
    rows[row].second = true;
  }
  void add_member(SettlementWork& work, std::uint32_t row) override { work.add_member(row); }
  std::optional<RouteParameterRefusal>& route_refusal() override { return refusal; }
  bool subject_moved = false;
  bool subject_changed(std::uint32_t) override { return subject_moved; }
};

Value texts(std::vector<std::string> keys) {
  std::vector<Value> out;
  for (auto& k : keys) out.push_back(Value::inline_text(k));
  return plan::list_value(std::move(out));
}

struct KeyedFixture {
  SettlementWork work = SettlementWork::full(3, 3);
  std::vector<std::uint32_t> asked;
  SettleCall call{work, asked};
  FamilyRows services;
  std::expected<KeyedStep, RunnerError> run(Value subject, const FamilyTable* table = nullptr) {
    services.subject_value = std::move(subject);
    return settle_keyed_family("items", 2, call, table, services);
  }
  std::vector<std::uint32_t> order() { return std::get<ListedFamily>(call.pass_state.families.at(2)).order; }
};

TEST(KeyedFamily, NewKeysMakeRowsAndReorderingKeepsThem) {
  KeyedFixture f;
  ASSERT_EQ(f.run(texts({"a", "b", "c"})), KeyedStep::Listed);
  EXPECT_EQ(f.order(), (std::vector<std::uint32_t>{20, 21, 22}));
  EXPECT_TRUE(f.work.has_member(21));
  f.services.log.clear();
  ASSERT_EQ(f.run(texts({"c", "a", "b"})), KeyedStep::Listed);
  EXPECT_EQ(f.order(), (std::vector<std::uint32_t>{22, 20, 21}));
  EXPECT_TRUE(f.services.log.empty());
  EXPECT_TRUE(f.call.dropped_rows.empty());
}

TEST(KeyedFamily, RemovingAnElementDropsOnlyItsRowAndANewKeyTakesItLater) {
  KeyedFixture f;
  ASSERT_TRUE(f.run(texts({"a", "b", "c"})));
  std::uint32_t p = *f.work.position_of(21);
  f.work.finished[p] = 1;
  f.work.records[p] = MemberRecord{};
  ASSERT_TRUE(f.run(texts({"a", "c"})));
  EXPECT_EQ(f.order(), (std::vector<std::uint32_t>{20, 22}));
  EXPECT_EQ(f.call.dropped_rows, (std::vector<std::uint32_t>{21}));
  EXPECT_FALSE(f.work.records[p]);
  EXPECT_EQ(f.work.finished[p], 0);
  f.services.log.clear();
  ASSERT_TRUE(f.run(texts({"a", "c", "d"})));
  EXPECT_EQ(f.order(), (std::vector<std::uint32_t>{20, 22, 21}));  // the free row is taken
  EXPECT_TRUE(f.services.log.empty());
}

TEST(KeyedFamily, APendingSubjectPostponesWithoutTouchingTheMembers) {
  KeyedFixture f;
  ASSERT_TRUE(f.run(texts({"a"})));
  f.services.log.clear();
  f.services.subject_value = std::unexpected(EvaluationFault{kPendingFault, 0});
  auto r = settle_keyed_family("items", 2, f.call, nullptr, f.services);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, KeyedStep::Postponed);
  EXPECT_TRUE(f.services.log.empty());
}

TEST(KeyedFamily, RefusedKeysAndFailedEachClauses) {
  KeyedFixture f;
  auto bad_key = f.run(plan::list_value({plan::record_value({Value::none()})}));
  ASSERT_FALSE(bad_key);
  EXPECT_EQ(runner_error_text(bad_key.error()), R"(ResourceKey { resource: "items" })");

  auto twice = f.run(texts({"a", "a"}));
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().kind(), RunnerError::Kind::DuplicateKey);
  EXPECT_TRUE(f.services.rows.empty());  // nothing was made before the refusal

  auto not_list = f.run(Value::number(3));
  ASSERT_FALSE(not_list);
  EXPECT_EQ(evaluation_message(not_list.error()), "resource items each subject: the subject is not a list");

  f.services.subject_value = std::unexpected(EvaluationFault{17, 0});
  auto failed = settle_keyed_family("items", 2, f.call, nullptr, f.services);
  ASSERT_FALSE(failed);
  EXPECT_EQ(evaluation_message(failed.error()), "resource items each subject: past the 65,536 list steps one evaluation may take");
}

TEST(KeyedFamily, NamedRowsBecomeTheIncrementalEntryOfASettledFamily) {
  KeyedFixture f;
  f.work.partial = true;
  f.call.named = {21, 5, 20};
  FamilyTable table;
  table[2].set_members({20, 21}, {"s:a", "s:b"});
  ASSERT_EQ(f.run(texts({"a", "b"}), &table), KeyedStep::Incremental);
  const auto& entry = std::get<IncrementalFamily>(f.call.pass_state.families.at(2));
  EXPECT_EQ(entry.changed, (std::vector<std::uint32_t>{21, 20}));
  EXPECT_FALSE(entry.ready);
  EXPECT_TRUE(f.call.sweep.progress);
  // When the subject may have changed, the keys are matched again.
  f.services.subject_moved = true;
  ASSERT_EQ(f.run(texts({"a", "b"}), &table), KeyedStep::Listed);
}

}  // namespace
}  // namespace runner
