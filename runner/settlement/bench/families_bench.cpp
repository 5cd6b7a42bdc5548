// Family settlement of a family of N members of which one changed: the cost
// follows the changed member (its path in the list), not the family's size.

#include <benchmark/benchmark.h>

#include "runner/settlement/families.h"

namespace runner {
namespace {

std::shared_ptr<const SharedAnswer> answer(double v) {
  auto a = std::make_shared<SharedAnswer>();
  a->value = plan::Value::number(v);
  return a;
}

void BM_IncrementalFamilyOneChanged(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  SettlementWork work = SettlementWork::full(0, 0);
  ListedFamily listed;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t row = 10 + i;
    work.add_member(row);
    std::uint32_t p = *work.position_of(row);
    work.finished[p] = 1;
    work.records[p] = MemberRecord{};
    work.records[p]->answer = work.shared[p] = answer(i);
    listed.order.push_back(row);
    listed.rows.insert(row);
    listed.keys.push_back(std::to_string(i));
  }
  auto facts = [](std::uint32_t) { return FamilyRowFacts{}; };
  FamilyTable table;
  settle_listed_family(table, 0, listed, work, facts);
  table.at(0).answer = table.at(0).shown;
  const std::uint32_t changed = 10 + n / 2;
  const std::uint32_t p = *work.position_of(changed);
  IncrementalFamily entry{true, {changed}};
  double v = 0;
  for (auto _ : state) {
    work.records[p]->answer = work.shared[p] = answer(v += 1);
    benchmark::DoNotOptimize(settle_incremental_family(&table, 0, entry, work, facts));
  }
}
BENCHMARK(BM_IncrementalFamilyOneChanged)->Arg(1'000)->Arg(100'000);

void BM_ListedFamilyRebuilt(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  SettlementWork work = SettlementWork::full(0, 0);
  ListedFamily listed;
  for (std::uint32_t i = 0; i < n; ++i) {
    work.add_member(10 + i);
    std::uint32_t p = *work.position_of(10 + i);
    work.finished[p] = 1;
    work.records[p] = MemberRecord{};
    work.records[p]->answer = work.shared[p] = answer(i);
    listed.order.push_back(10 + i);
  }
  auto facts = [](std::uint32_t) { return FamilyRowFacts{}; };
  FamilyTable table;
  for (auto _ : state) benchmark::DoNotOptimize(settle_listed_family(table, 0, listed, work, facts));
}
BENCHMARK(BM_ListedFamilyRebuilt)->Arg(1'000);

}  // namespace
}  // namespace runner
