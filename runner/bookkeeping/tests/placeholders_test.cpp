#include "runner/bookkeeping/placeholders.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

KeyedEntry waiting(std::string key, const RequestRef& r) {
  return KeyedEntry{std::move(key), "", {}, KeyCell{KeyCell::Pending{r}}};
}

KeyCell value_cell(double d) { return KeyCell{plan::Value::number(d)}; }

TEST(Placeholders, FillForAnUnknownRequestStillMakesTheListPrivate) {
  PlaceholderTable t;
  auto r = std::make_shared<const PendingRequest>();
  t.entries_for_change().push_back(waiting("k", r));
  auto shared = t.share();
  t.fill_request_placeholders(std::make_shared<const PendingRequest>(), value_cell(1));
  EXPECT_NE(t.share().get(), shared.get());
  EXPECT_FALSE(t.entries()[0].cell.filled());
}

TEST(Placeholders, AtMost32FilledCellsPerKeyEarliestLoseFirst) {
  PlaceholderTable t;
  auto r = std::make_shared<const PendingRequest>();
  auto other = std::make_shared<const PendingRequest>();
  for (int i = 0; i < 33; ++i) t.entries_for_change().push_back(waiting("k", r));
  t.entries_for_change().push_back(waiting("k", other));
  t.entries_for_change().push_back(waiting("j", r));
  t.fill_request_placeholders(r, value_cell(1));
  const auto& e = t.entries();
  EXPECT_TRUE(std::holds_alternative<KeyCell::Cleared>(e[0].cell.state));
  for (int i = 1; i < 33; ++i) EXPECT_TRUE(e[static_cast<std::size_t>(i)].cell.filled()) << i;
  EXPECT_TRUE(e[33].cell.waits_for(other));
  EXPECT_TRUE(e[34].cell.filled());
  t.fill_request_placeholders(other, KeyCell{KeyCell::Failure{"down", std::nullopt, 2}});
  EXPECT_TRUE(std::holds_alternative<KeyCell::Cleared>(t.entries()[1].cell.state));
  EXPECT_TRUE(t.entries()[33].cell.filled());
}

TEST(Placeholders, DropRemovesEveryOccurrenceAndCopiesOnlyWhenNeeded) {
  PlaceholderTable t;
  auto r = std::make_shared<const PendingRequest>();
  auto s = std::make_shared<const PendingRequest>();
  t.pending() = {r, s, r};
  t.entries_for_change().push_back(waiting("a", s));
  auto shared = t.share();
  t.drop_request_placeholders(r);
  EXPECT_EQ(t.pending(), (std::vector<RequestRef>{s}));
  EXPECT_EQ(t.share().get(), shared.get());
  t.drop_request_placeholders(s);
  EXPECT_TRUE(t.entries().empty());
  EXPECT_EQ(shared->size(), 1u);
}

TEST(RequestLookups, HandlesSortedAndUnique) {
  RequestTable table;
  table.slots[3] = 9;
  auto out = lookup_requests(table, {7, 3, 7});
  EXPECT_EQ(out, (std::vector<HandleLookup>{{3, true, 9}, {7, false, 0}}));
}

TEST(RequestLookups, InFlightTwin) {
  RequestTable table;
  table.slots[1] = 4;
  table.in_flight.push_back({1, 3, {plan::Value::number(1)}});
  table.in_flight.push_back({1, 4, {plan::Value::number(2)}});
  table.in_flight.push_back({1, 4, {plan::Value::number(1)}});
  EXPECT_EQ(find_in_flight_twin(table, 1, {plan::Value::number(1)}), (std::pair<bool, std::size_t>{true, 2}));
  EXPECT_EQ(find_in_flight_twin(table, 1, {plan::Value::number(5)}), (std::pair<bool, std::size_t>{false, 3}));
  EXPECT_EQ(find_in_flight_twin(table, 2, {}), (std::pair<bool, std::size_t>{false, 0}));
}

TEST(ReplyCells, OneShotOnceRepeatableAlways) {
  auto once = std::make_shared<ReplyCell>(ReplyCell::Mode::OneShot);
  EXPECT_TRUE(claim_reply_cell(once));
  EXPECT_FALSE(claim_reply_cell(once));
  auto again = std::make_shared<ReplyCell>(ReplyCell::Mode::Repeatable);
  EXPECT_TRUE(claim_reply_cell(again));
  EXPECT_TRUE(claim_reply_cell(again));
}

}  // namespace
}  // namespace runner
