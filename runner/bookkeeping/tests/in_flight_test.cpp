#include "runner/bookkeeping/in_flight.h"

#include <gtest/gtest.h>

#include "base/fault.h"

namespace runner {
namespace {

InFlightRequest request(Ticket t, RequestTarget target, std::uint8_t socket = socket_state::kNone) {
  InFlightRequest r;
  r.ticket = t;
  r.target = target;
  r.socket = socket;
  r.label = "fetch " + std::to_string(t);
  return r;
}

std::vector<Ticket> order(const InFlightTable& table) {
  std::vector<Ticket> out;
  for (const auto* r : table.pending()) out.push_back(r->ticket);
  return out;
}

TEST(InFlightTable, RemovingTheOnlyRequestStartsSlotsAgainAtZero) {
  InFlightTable table;
  table.push_in_flight(request(1, RequestTarget::resource(0)));
  table.push_in_flight(request(2, RequestTarget::resource(1)));
  EXPECT_EQ(table.slot_of(2), 1u);
  table.remove_request_index(1);
  table.remove_request_index(2);
  table.push_in_flight(request(3, RequestTarget::resource(0)));
  EXPECT_EQ(table.slot_of(3), 0u);
  table.check_invariants();
}

TEST(InFlightTable, MiddleRemovalReusesTheSlotButLinksAtTheTail) {
  InFlightTable table;
  for (Ticket t = 1; t <= 3; ++t) table.push_in_flight(request(t, RequestTarget::resource(t)));
  ASSERT_TRUE(table.remove_request_index(2));
  EXPECT_EQ(order(table), (std::vector<Ticket>{1, 3}));
  table.push_in_flight(request(4, RequestTarget::resource(4)));
  EXPECT_EQ(table.slot_of(4), 1u);
  EXPECT_EQ(order(table), (std::vector<Ticket>{1, 3, 4}));
  EXPECT_EQ(table.retired_tickets(), (std::vector<Ticket>{2}));
  table.check_invariants();
}

TEST(InFlightTable, RekeyedRequestIsFoundOnlyByItsNewTicket) {
  InFlightTable table;
  table.push_in_flight(request(5, RequestTarget::resource(0)));
  InFlightRequest* r = table.rekey_ticket(5, 9);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->ticket, 9u);
  EXPECT_EQ(table.in_flight_index_of(5), nullptr);
  EXPECT_FALSE(table.remove_request_index(5));
  ASSERT_NE(table.in_flight_index_of(9), nullptr);
  EXPECT_EQ(table.rekey_ticket(5, 10), nullptr);
  table.check_invariants();
}

TEST(InFlightTable, TargetEntryGoesInlineListAndBack) {
  InFlightTable table;
  auto target = RequestTarget::other(7, 8);
  table.push_in_flight(request(1, target));
  EXPECT_TRUE(std::holds_alternative<std::size_t>(*table.resource_key_lookup(target)));
  table.push_in_flight(request(2, target));
  EXPECT_TRUE(std::holds_alternative<std::vector<std::size_t>>(*table.resource_key_lookup(target)));
  auto both = table.slots_for_target(target);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0]->ticket, 1u);
  EXPECT_EQ(both[1]->ticket, 2u);
  // Other words are another target.
  EXPECT_FALSE(table.resource_key_contains(RequestTarget::other(7, 9)));
  auto first = table.remove_target_slot(target);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->ticket, 1u);
  EXPECT_TRUE(std::holds_alternative<std::size_t>(*table.resource_key_lookup(target)));
  table.remove_request_index(2);
  EXPECT_FALSE(table.resource_key_contains(target));
  EXPECT_FALSE(table.remove_target_slot(target));
  table.check_invariants();
}

TEST(InFlightTable, CancelCellsAreCountedOncePerCell) {
  InFlightTable table;
  auto cell = std::make_shared<CancelCell>();
  auto a = request(1, RequestTarget::send(0));
  auto b = request(2, RequestTarget::send(1));
  a.cancel = b.cancel = cell;
  table.push_in_flight(a);
  table.push_in_flight(b);
  ASSERT_EQ(table.cancel_cells().size(), 1u);
  EXPECT_EQ(table.cancel_cells()[0].live, 2u);
  EXPECT_TRUE(cell->set("stopped"));
  EXPECT_FALSE(cell->set("again"));
  EXPECT_EQ(cell->text(), "stopped");
  table.remove_request_index(1);
  EXPECT_EQ(table.cancel_cells()[0].live, 1u);
  table.remove_request_index(2);
  EXPECT_TRUE(table.cancel_cells().empty());
}

// Pushes sockets, plain requests, shared targets and a cancel cell, so that
// every list of the table has something to restore.
void fill(InFlightTable& table) {
  auto cell = std::make_shared<CancelCell>();
  table.push_in_flight(request(1, RequestTarget::resource(3), socket_state::kOpen));
  table.push_in_flight(request(2, RequestTarget::resource(3)));
  auto r3 = request(3, RequestTarget::send(1), socket_state::kConnecting);
  r3.cancel = cell;
  table.push_in_flight(r3);
  auto r4 = request(4, RequestTarget::resource(3));
  r4.cancel = cell;
  table.push_in_flight(r4);
  table.push_in_flight(request(5, RequestTarget::other(1, 2), socket_state::kOpen));
}

TEST(InFlightTable, RollbackRestoresOrderTicketsSocketsAndTargets) {
  InFlightTable table;
  fill(table);
  std::string before;
  table.dump(before);
  std::size_t mark = table.begin_in_flight_journal();
  table.push_in_flight(request(6, RequestTarget::resource(3), socket_state::kOpen));
  table.in_flight_slot(2)->label = "changed";
  table.rekey_ticket(4, 7)->arguments.push_back(plan::Value::number(1));
  table.remove_request_index(3);
  table.remove_request_index(1);
  table.remove_target_slot(RequestTarget::resource(3));  // ticket 2, first of its target
  table.push_in_flight(request(8, RequestTarget::send(1)));
  std::string changed;
  table.dump(changed);
  EXPECT_NE(changed, before);
  table.rollback_in_flight_journal(mark);
  std::string after;
  table.dump(after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(table.socket_tickets(), (std::vector<Ticket>{1, 3, 5}));
  EXPECT_TRUE(table.retired_tickets().empty());
  EXPECT_TRUE(table.all_retired());
  EXPECT_EQ(table.journal_depth(), 0u);
  table.check_invariants();
}

TEST(InFlightTable, ClearUnderACheckpointRollsBackInTheOldOrder) {
  InFlightTable table;
  fill(table);
  table.remove_request_index(2);
  table.push_in_flight(request(9, RequestTarget::resource(3)));  // reuses slot 1
  std::string before;
  table.dump(before);
  std::size_t mark = table.begin_in_flight_journal();
  table.clear_in_flight();
  EXPECT_EQ(table.live_count(), 0u);
  table.rollback_in_flight_journal(mark);
  std::string after;
  table.dump(after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(order(table), (std::vector<Ticket>{1, 3, 4, 5, 9}));
  table.check_invariants();
}

TEST(InFlightTable, InnerCommitKeepsEntriesUntilTheOutermostCommits) {
  InFlightTable table;
  std::size_t outer = table.begin_in_flight_journal();
  table.push_in_flight(request(1, RequestTarget::resource(0)));
  table.begin_in_flight_journal();
  table.push_in_flight(request(2, RequestTarget::resource(0)));
  table.commit_in_flight_journal();
  EXPECT_EQ(table.journal_length(), 2u);
  table.rollback_in_flight_journal(outer);
  EXPECT_EQ(table.live_count(), 0u);

  table.begin_in_flight_journal();
  table.push_in_flight(request(3, RequestTarget::resource(0)));
  table.commit_in_flight_journal();
  EXPECT_EQ(table.journal_length(), 0u);
  EXPECT_EQ(table.live_count(), 1u);
}

TEST(InFlightTable, NoJournalWithoutACheckpoint) {
  InFlightTable table;
  table.push_in_flight(request(1, RequestTarget::resource(0)));
  table.in_flight_slot(1);
  table.remove_request_index(1);
  EXPECT_EQ(table.journal_length(), 0u);
  EXPECT_EQ(table.retired_tickets(), (std::vector<Ticket>{1}));
  auto [retired, all] = table.take_retired();
  EXPECT_EQ(retired, (std::vector<Ticket>{1}));
  EXPECT_FALSE(all);
  EXPECT_TRUE(table.retired_tickets().empty());
}

TEST(InFlightTable, UnknownTicketsChangeNothing) {
  InFlightTable table;
  table.push_in_flight(request(1, RequestTarget::resource(0)));
  EXPECT_FALSE(table.remove_request_index(2));
  EXPECT_EQ(table.in_flight_slot(2), nullptr);
  EXPECT_EQ(table.target_slot_mut(RequestTarget::send(0)), nullptr);
  EXPECT_EQ(table.live_count(), 1u);
  EXPECT_THROW(table.commit_in_flight_journal(), base::InternalFault);
}

}  // namespace
}  // namespace runner
