#include "runner/settlement/family_refresh.h"

#include <map>

#include <gtest/gtest.h>

namespace runner {
namespace {

constexpr std::uint32_t kFamily = 2;

struct Services : FamilyRefreshServices {
  std::uint64_t counter = 0;
  std::vector<std::uint64_t> keys;
  DeriveInputs source = DeriveInputs::Unchanged;
  std::vector<DeriveInputs> arguments;
  Gate gate = Gate::None;
  Argument again = Argument::Unchanged;
  std::vector<std::uint32_t> reevaluated;  // argument numbers
  std::vector<std::uint32_t> added;

  std::uint64_t change_counter() override { return counter; }
  std::vector<std::uint64_t> changed_store_keys(std::uint64_t) override { return keys; }
  DeriveInputs source_inputs(std::uint32_t) override { return source; }
  std::uint32_t argument_records(std::uint32_t) override { return static_cast<std::uint32_t>(arguments.size()); }
  DeriveInputs argument_inputs(std::uint32_t, std::uint32_t k) override { return arguments[k]; }
  Gate evaluate_gate(std::uint32_t) override { return gate; }
  Argument reevaluate_argument(std::uint32_t, std::uint32_t first, std::uint32_t k) override {
    EXPECT_EQ(first, 10u);
    reevaluated.push_back(k);
    return again;
  }
  void add_member(SettlementWork& work, std::uint32_t row) override {
    added.push_back(row);
    work.add_member(row);
  }
};

struct Fixture {
  PassFamilyMap families;
  FamilyTable table;
  SettlementWork work = SettlementWork::partial_over(3, {});
  Services services;
  Fixture() {
    families[kFamily] = IncrementalFamily{};
    table[kFamily].set_members({10, 11, 12}, {"n:0", "n:1", "n:2"});
  }
  bool run(std::uint64_t pass_start = 0) {
    return refresh_families(families, &table, work, pass_start, services);
  }
  bool ready() const { return std::get<IncrementalFamily>(families.at(kFamily)).ready; }
  bool listed() const { return std::holds_alternative<ListedFamily>(families.at(kFamily)); }
};

TEST(FamilyRefresh, UnchangedInputsKeepTheSettledMembers) {
  Fixture f;
  EXPECT_TRUE(f.run());
  EXPECT_TRUE(f.ready());
  EXPECT_TRUE(f.services.added.empty());
}

TEST(FamilyRefresh, AForcedSourceRefreshesTheWholeFamily) {
  Fixture f;
  f.services.source = DeriveInputs::Forced;
  EXPECT_TRUE(f.run());
  ASSERT_TRUE(f.listed());
  EXPECT_EQ(std::get<ListedFamily>(f.families.at(kFamily)).order, (std::vector<std::uint32_t>{10, 11, 12}));
  EXPECT_EQ(f.services.added, (std::vector<std::uint32_t>{10, 11, 12}));
}

TEST(FamilyRefresh, AChangedSourceWithAnOpenGateAddsNoMember) {
  for (auto gate : {FamilyRefreshServices::Gate::None, FamilyRefreshServices::Gate::Open}) {
    Fixture f;
    f.services.source = DeriveInputs::Changed;
    f.services.gate = gate;
    EXPECT_TRUE(f.run());
    EXPECT_TRUE(f.ready());
    EXPECT_TRUE(f.services.added.empty());
  }
}

TEST(FamilyRefresh, AClosedGateRefreshesWholeAndAPendingOneWaits) {
  Fixture closed;
  closed.services.source = DeriveInputs::Changed;
  closed.services.gate = FamilyRefreshServices::Gate::Closed;
  closed.run();
  EXPECT_TRUE(closed.listed());

  Fixture pending;
  pending.services.source = DeriveInputs::Changed;
  pending.services.gate = FamilyRefreshServices::Gate::Pending;
  EXPECT_FALSE(pending.run());
  EXPECT_FALSE(pending.ready());
}

TEST(FamilyRefresh, AChangedArgumentIsEvaluatedAgainForTheFirstMemberOnly) {
  using A = FamilyRefreshServices::Argument;
  Fixture f;
  f.services.arguments = {DeriveInputs::Unchanged, DeriveInputs::Changed};
  f.services.again = A::Changed;
  f.run();
  EXPECT_EQ(f.services.reevaluated, (std::vector<std::uint32_t>{1}));
  EXPECT_TRUE(f.listed());

  Fixture pending;
  pending.services.arguments = {DeriveInputs::Changed};
  pending.services.again = A::Pending;
  EXPECT_FALSE(pending.run());
  EXPECT_FALSE(pending.ready());
  EXPECT_FALSE(pending.listed());
}

TEST(FamilyRefresh, MembersReadingAChangedStoreKeyJoinTheWork) {
  Fixture f;
  SettledFamily& family = f.table[kFamily];
  family.readers.assign(4, PositionSet(3));
  family.readers[1].set(2, true);
  family.readers[3].set(0, true);
  family.readers[3].set(2, true);
  f.services.counter = 5;
  f.services.keys = {3, 1, 9};  // 9 lies past the list
  EXPECT_TRUE(f.run(4));
  EXPECT_EQ(f.services.added, (std::vector<std::uint32_t>{10, 12}));
  EXPECT_EQ(std::get<IncrementalFamily>(f.families.at(kFamily)).changed, (std::vector<std::uint32_t>{10, 12}));
  EXPECT_TRUE(f.ready());
}

TEST(FamilyRefresh, AWatchedFamilyIsRefreshedWholeOnceRowsChanged) {
  Fixture f;
  f.table[kFamily].watched = PositionSet(3);
  f.table[kFamily].watched.set(1, true);
  f.run();  // nothing changed in the pass
  EXPECT_TRUE(f.ready());
  Fixture moved;
  moved.table[kFamily].watched = PositionSet(3);
  moved.table[kFamily].watched.set(1, true);
  moved.services.counter = 1;
  moved.run();
  EXPECT_TRUE(moved.listed());
}

}  // namespace
}  // namespace runner
