#include "runner/cells/cells.h"

#include <gtest/gtest.h>

#include <cmath>

namespace runner {
namespace {

std::vector<std::string> names(const EventOutbox& box) {
  std::vector<std::string> out;
  for (const auto& e : box.entries)
    out.push_back(std::to_string(e.kind) + ":" + e.name);
  return out;
}

TEST(EventOutbox, StampsOnlyPendingEventMarks) {
  SessionCells cells;
  renew_outbox(cells, {OutboxEntry{1, "loram-event:", 0, 0}, OutboxEntry{1, "loram-event", 0, 0},
                       OutboxEntry{2, "loram-event:x", 0, 0}, OutboxEntry{1, "loram-event:a", 0, 0}});
  stamp_event_marks(cells, 50);
  stamp_event_marks(cells, 40);
  stamp_event_marks(cells, 45);
  EventOutbox box = outbox_snapshot(cells);
  EXPECT_EQ(box.entries[0].stamped, 1u);
  EXPECT_EQ(box.entries[0].time, 40);
  EXPECT_EQ(box.entries[1].stamped, 0u);  // 11 bytes: not an event mark
  EXPECT_EQ(box.entries[2].stamped, 0u);  // kind 2 is not stamped
  EXPECT_EQ(box.entries[3].time, 40);
  stamp_event_marks(cells, std::nan(""));
  EXPECT_EQ(outbox_snapshot(cells).entries[3].time, 40);
}

TEST(EventOutbox, RenewalKeepsOneOfEachNameAndOneMarker) {
  SessionCells cells;
  int wakes = 0;
  cells.outbox->waker = std::make_shared<const std::function<void()>>([&] {
    std::unique_lock lock(cells.outbox->mutex, std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock()) << "the waker runs with the outbox lock released";
    ++wakes;
  });
  renew_outbox(cells, {});
  outbox_add_mark(cells, "sync");
  outbox_add_mark(cells, "sync");
  outbox_add_mark(cells, "loram-wake:");
  outbox_add_mark(cells, "loram-wake:");
  EXPECT_EQ(names(outbox_snapshot(cells)), (std::vector<std::string>{"4:", "1:sync", "1:loram-wake:"}));
  renew_outbox(cells, {OutboxEntry{1, "sync", 0, 0}, OutboxEntry{3, "held", 0, 0}});
  EXPECT_EQ(names(outbox_snapshot(cells)),
            (std::vector<std::string>{"1:sync", "3:held", "4:", "1:loram-wake:"}));
  EXPECT_TRUE(cells.outbox->holds_kind3.load());
  renew_outbox(cells, {});  // every old entry is carried over, the held one too
  EXPECT_TRUE(cells.outbox->holds_kind3.load());
  EXPECT_EQ(outbox_snapshot(cells).entries.size(), 4u);
  EXPECT_EQ(wakes, 3);
}

TEST(EventOutbox, ReservedNamesRepeatUnlessLastAndCountedMarksAreBounded) {
  EventOutbox box;
  outbox_insert(box, "loram-choice:a", 0, 0);
  outbox_insert(box, "other", 0, 0);
  outbox_insert(box, "loram-choice:a", 0, 0);  // not the last pending one: added
  box.entries.push_back(OutboxEntry{4, {}, 0, 0});
  outbox_insert(box, "loram-choice:a", 0, 0);  // the last, passing over the marker: not added
  EXPECT_EQ(box.entries.size(), 4u);

  EventOutbox events;
  for (int i = 0; i < 300; ++i)
    outbox_insert(events, "loram-event:" + std::to_string(i), 0, 0);
  EXPECT_EQ(events.counted, 256u);
  EXPECT_EQ(events.dropped, 44u);
  EXPECT_EQ(events.entries.front().name, "loram-event:44");
  EXPECT_EQ(events.entries.back().name, "loram-event:299");
}

TEST(ClockCell, PublishesTimeAndUptimeWhenAsked) {
  SessionCells cells;
  publish_clock(cells, true, 12.5);
  EXPECT_EQ(cells.clock->now, 12.5);
  EXPECT_NE(cells.clock->uptime_nanos, ClockCell::kNoUptime);
  publish_clock(cells, false, 13);
  EXPECT_EQ(cells.clock->now, 13);
  EXPECT_EQ(cells.clock->uptime_nanos, ClockCell::kNoUptime);
}

TEST(ReplyCells, MeetOnceInEitherOrder) {
  std::vector<std::string> got;
  auto waiter = [&](RequestOutcome o) { got.push_back(outcome_summary(o)); };

  ReplyShare cell = std::make_shared<SharedReplyCell>();
  ReplyShare host_side = cell;
  complete_shared_once_release(host_side, StorageOutcome{"ab"});
  EXPECT_FALSE(host_side);
  EXPECT_TRUE(got.empty());  // parked
  await_shared_once_release(cell, CompletionSlot::once(waiter));
  EXPECT_EQ(got, std::vector<std::string>{"storage, 2 bytes"});

  got.clear();
  ReplyShare second = std::make_shared<SharedReplyCell>();
  ReplyShare replier = second;
  ReplyShare waiter_share = second;
  ReplyShare again = second;
  await_shared_once_release(waiter_share, CompletionSlot::once(waiter));
  await_shared_once_release(again, CompletionSlot::once(waiter));  // ends the first
  EXPECT_EQ(got, std::vector<std::string>{"aborted: the owner ended without a reply"});
  complete_shared_once_release(replier, StorageOutcome{"x"});
  EXPECT_EQ(got.back(), "storage, 1 bytes");
  EXPECT_EQ(got.size(), 2u);
  second.reset();
  EXPECT_EQ(got.size(), 2u);
}

TEST(ReplyCells, ContinuationsRunWithTheLockReleased) {
  ReplyShare cell = std::make_shared<SharedReplyCell>();
  ReplyShare keep = cell;
  bool ran = false;
  ReplyShare waiting = cell;
  await_shared_once_release(waiting, CompletionSlot::once([&](RequestOutcome) {
    // Re-entering the same cell from the continuation must not deadlock.
    std::unique_lock lock(keep->mutex, std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock());
    ran = true;
  }));
  complete_shared_once(*cell, StorageOutcome{"z"});
  EXPECT_TRUE(ran);

  // A waiter still parked when the last share goes is answered, not lost.
  int aborted = 0;
  {
    ReplyShare lone = std::make_shared<SharedReplyCell>();
    ReplyShare w = lone;
    await_shared_once_release(w, CompletionSlot::once([&](RequestOutcome o) {
      aborted += std::get<FailedOutcome>(o).kind == RequestFailureKind::Aborted;
    }));
  }
  EXPECT_EQ(aborted, 1);
}

}  // namespace
}  // namespace runner
