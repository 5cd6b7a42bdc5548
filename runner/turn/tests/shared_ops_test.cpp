#include "runner/turn/shared_ops.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(SharedOps, TheDispatchContextIsRestoredOnEveryPath) {
  std::optional<DispatchContext> current = DispatchContext{"app", false};
  int sweeps = 0;
  int r = call_bound_member_in_context<int>(
      current, {"nfc", true},
      [&] {
        EXPECT_EQ(current->owner, "nfc");
        return 7;
      },
      [&] { ++sweeps; });
  EXPECT_EQ(r, 7);
  EXPECT_EQ(sweeps, 1);
  EXPECT_EQ(current->owner, "app");
  EXPECT_THROW(call_bound_member_in_context<int>(
                   current, {"nfc", true}, []() -> int { throw base::InternalFault("broken"); }, nullptr),
               base::InternalFault);
  EXPECT_EQ(current->owner, "app");
}

TEST(SharedOps, MeasuredEntriesMatchOnTextPresence) {
  MeasuredInputs<int> map;
  map[{1, std::nullopt}] = 10;
  map[{1, "a"}] = 11;
  EXPECT_EQ(*find_measured_entry(map, 1, std::nullopt), 10);
  EXPECT_EQ(*find_measured_entry(map, 1, std::string("a")), 11);
  EXPECT_FALSE(find_measured_entry(map, 1, std::string("b")));
  EXPECT_FALSE(find_measured_entry(map, 2, std::nullopt));
}

TEST(SharedOps, Removals) {
  struct Entry {
    int owner;
  };
  std::vector<Entry> entries{{1}, {2}, {1}};
  remove_owner_entries(entries, 1);
  ASSERT_EQ(entries.size(), 1u);
  struct Member {
    std::optional<std::string> record;
  };
  std::vector<Member> members{{"a"}, {std::nullopt}, {"b"}};
  remove_matching_members<Member, std::string>(members, [](const std::string& r) { return r.empty() || r == "a"; });
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].record, "b");
}

TEST(SharedOps, KeyCellsShareTheirValues) {
  plan::Value shared = plan::text_value("a text longer than fourteen bytes");
  KeyCell cell = shared;
  KeyCell copy = clone_key_cell(cell);
  EXPECT_EQ(std::get<plan::Value>(copy).as_text(), shared.as_text());
  SettledArguments args;
  args.answer.emplace(std::in_place_type<PendingReference>, PendingReference{4});
  args.trailing = {1, 2, 3};
  auto c = clone_settled_arguments(args);
  EXPECT_EQ(std::get<PendingReference>(*c.answer).request, 4u);
  EXPECT_EQ(c.trailing, args.trailing);
}

TEST(SharedOps, HeldRequestsAndGeometryFacts) {
  HeldWork held;
  held.fetches.push_back({3, nullptr, false, 0, "u", std::nullopt, 0});
  std::vector<PendingSlotView> pending{{true, 1, "feed", false, true}, {true, 2, "other", false, false},
                                       {true, 5, "done", true, true}};
  auto list = iterate_held_requests(pending, held, [](Ticket t) { return "r" + std::to_string(t); });
  EXPECT_EQ(list, (std::vector<std::pair<std::string, Ticket>>{{"feed", 1}, {"r3", 3}}));
  pending.push_back({false, 9, "", false, false});
  EXPECT_THROW(iterate_held_requests(pending, held, nullptr), base::InternalFault);

  std::map<std::uint64_t, std::vector<std::uint32_t>> facts{{1, {1, 2}}, {2, {3}}, {3, {}}};
  auto readers = [](const std::vector<std::uint32_t>& r) { return r; };
  auto ready = [](std::uint32_t r) { return r != 2; };
  auto first = next_geometry_fact<std::vector<std::uint32_t>>(facts, std::nullopt, readers, ready);
  EXPECT_EQ(first->first, 2u);
  EXPECT_EQ((next_geometry_fact<std::vector<std::uint32_t>>(facts, 2, readers, ready)->first), 3u);
}

}  // namespace
}  // namespace runner
