#include "runner/cells/cells.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/fault.h"

namespace runner {
namespace {

constexpr std::array<std::string_view, 8> kReservedPrefixes{
    "loram-event:",        "loram-wake:",   "loram-wake-expired:",       "loram-choice:",
    "loram-hydrate:",      "loram-state:",  "loram-foreground-service:", "loram-sequence:"};

bool is_reserved(std::string_view name) {
  return std::ranges::any_of(kReservedPrefixes, [&](std::string_view p) { return name.starts_with(p); });
}

bool is_counted(const OutboxEntry& e) {
  return (e.kind == 1 || e.kind == 2) && std::string_view(e.name).starts_with(kEventMarkPrefix);
}

bool is_pending_named(const OutboxEntry& e) { return e.kind == 1 || e.kind == 2; }

std::uint64_t count_entries(const std::vector<OutboxEntry>& entries) {
  return static_cast<std::uint64_t>(std::ranges::count_if(entries, is_counted));
}

}  // namespace

void outbox_insert(EventOutbox& outbox, std::string_view name, std::uint32_t stamped, double time) {
  if (is_reserved(name)) {
    // A runtime name repeats only when it is the last pending one.
    for (auto it = outbox.entries.rbegin(); it != outbox.entries.rend(); ++it) {
      if (it->kind == 4) continue;
      if (is_pending_named(*it) && it->name == name) return;
      break;
    }
  } else if (std::ranges::any_of(outbox.entries,
                                 [&](const OutboxEntry& e) { return is_pending_named(e) && e.name == name; })) {
    return;
  }
  OutboxEntry entry{1, std::string(name), stamped, time};
  if (is_counted(entry)) {
    if (outbox.counted >= kCountedOutboxLimit) {
      auto oldest = std::ranges::find_if(outbox.entries, is_counted);
      base::check(oldest != outbox.entries.end(), "the batch counts each emitted event");
      outbox.entries.erase(oldest);
      --outbox.counted;
      if (outbox.dropped != std::numeric_limits<std::uint64_t>::max()) ++outbox.dropped;
    }
    ++outbox.counted;
  }
  outbox.entries.push_back(std::move(entry));
}

void outbox_add_mark(SessionCells& cells, std::string_view name) {
  std::lock_guard lock(cells.outbox->mutex);
  outbox_insert(cells.outbox->outbox, name, 0, 0);
}

void stamp_event_marks(SessionCells& cells, double now) {
  std::lock_guard lock(cells.outbox->mutex);
  for (OutboxEntry& e : cells.outbox->outbox.entries) {
    if (e.kind != 1 || !std::string_view(e.name).starts_with(kEventMarkPrefix)) continue;
    if (e.stamped == 0 || std::isnan(e.time)) e.time = now;
    else if (!std::isnan(now)) e.time = std::min(e.time, now);
    e.stamped = 1;
  }
}

void renew_outbox(SessionCells& cells, std::vector<OutboxEntry> batch) {
  std::shared_ptr<const std::function<void()>> waker;
  {
    std::lock_guard lock(cells.outbox->mutex);
    EventOutbox& box = cells.outbox->outbox;
    std::vector<OutboxEntry> old = std::move(box.entries);
    box.entries = std::move(batch);
    box.counted = count_entries(box.entries);
    for (OutboxEntry& e : old) {
      if (e.kind == 1) {
        outbox_insert(box, e.name, e.stamped, e.time);
      } else {
        if (is_counted(e)) ++box.counted;
        box.entries.push_back(std::move(e));
      }
    }
    if (std::ranges::none_of(box.entries, [](const OutboxEntry& e) { return e.kind == 4; }))
      box.entries.push_back(OutboxEntry{4, {}, 0, 0});
    bool kind3 = std::ranges::any_of(box.entries, [](const OutboxEntry& e) { return e.kind == 3; });
    cells.outbox->holds_kind3.store(kind3, std::memory_order_seq_cst);
    waker = cells.outbox->waker;
  }
  if (waker && *waker) (*waker)();
}

void publish_clock(SessionCells& cells, bool with_uptime, double now) {
  std::uint64_t seconds = 0;
  std::uint32_t nanos = ClockCell::kNoUptime;
  if (with_uptime) {
    timespec ts{};
    // The monotonic clock does not advance while the system sleeps.
    if (::clock_gettime(CLOCK_MONOTONIC, &ts) == 0) {
      seconds = static_cast<std::uint64_t>(ts.tv_sec);
      nanos = static_cast<std::uint32_t>(ts.tv_nsec);
    }
  }
  std::lock_guard lock(cells.clock->mutex);
  cells.clock->now = now;
  cells.clock->uptime_seconds = seconds;
  cells.clock->uptime_nanos = nanos;
}

EventOutbox outbox_snapshot(SessionCells& cells) {
  std::lock_guard lock(cells.outbox->mutex);
  return cells.outbox->outbox;
}

void complete_shared_once(SharedReplyCell& cell, RequestOutcome reply) {
  CompletionSlot waiter;
  {
    std::lock_guard lock(cell.mutex);
    if (cell.waiter.mode() == CompletionSlot::Mode::Spent) {
      cell.parked = std::move(reply);
      return;
    }
    waiter = std::move(cell.waiter);
  }
  fire_once_callback(waiter, std::move(reply));
}

void complete_shared_once_release(ReplyShare& share, RequestOutcome reply) {
  complete_shared_once(*share, std::move(reply));
  share.reset();
}

void await_shared_once_release(ReplyShare& share, CompletionSlot continuation) {
  std::optional<RequestOutcome> parked;
  CompletionSlot earlier;
  {
    std::lock_guard lock(share->mutex);
    if (share->parked) {
      parked = std::move(share->parked);
      share->parked.reset();
    } else {
      earlier = std::move(share->waiter);
      share->waiter = std::move(continuation);
    }
  }
  if (parked) fire_once_callback(continuation, std::move(*parked));
  end_unanswered(earlier);
  share.reset();
}

}  // namespace runner
